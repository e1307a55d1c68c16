// Running programs from tests: vrexport, ffprobe, ffmpeg.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs a program with arguments (no shell) and collects its output.
RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// Runs the built vrexport with these arguments.
RunResult RunVrexport(const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {});

}  // namespace testing_support
