// Movies made by `vrexport make` in a test's folder and opened through the
// platform for the plug-in's code.
#pragma once

#include <lumora/types.h>

#include <string>
#include <vector>

namespace flatobj_test {

// Runs `vrexport make ARGS`; false (with a test failure) when it fails.
bool MakeMovie(const std::vector<std::string>& args);

lumora::FileSpec SpecFor(const std::string& path);

class OpenedMovie {
 public:
  explicit OpenedMovie(const std::string& path);
  ~OpenedMovie();
  OpenedMovie(const OpenedMovie&) = delete;
  OpenedMovie& operator=(const OpenedMovie&) = delete;
  lumora::Movie movie = nullptr;

 private:
  std::int16_t ref_ = 0;
};

}  // namespace flatobj_test
