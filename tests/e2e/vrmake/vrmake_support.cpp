/*
 * Runs vrexport, ffprobe and ffmpeg as child processes and turns their output into values the
 * tests can compare. Failures of the reading helpers are recorded with EXPECT, so they still
 * return something, possibly empty, and callers check sizes before indexing. Make is the
 * exception: it hands back the exit status, because some tests want it to fail.
 */
#include "vrmake_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/run.h"

namespace vrmake_test {

using testing_support::Run;
using testing_support::RunVrexport;

int Make(const std::vector<std::string>& args, std::string* err) {
  std::vector<std::string> all{"make"};
  all.insert(all.end(), args.begin(), args.end());
  auto r = RunVrexport(all);
  if (err) *err = r.err;
  return r.status;
}

Json Info(const std::string& path) {
  auto r = RunVrexport({"info", "--json", path});
  Json j;
  // ASSERT macros need a void function, so a failed run or parse is recorded and j is returned as
  // it stands.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ParseJson(r.out, &j)) << r.out;
  return j;
}

std::vector<ProbedStream> ProbeStreams(const std::string& path) {
  auto r = Run({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                "stream=codec_type,codec_tag_string,nb_read_frames", "-of", "csv=p=0", path});
  std::vector<ProbedStream> streams;
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) f.push_back(cell);
    // Blank lines carry no stream.
    if (f.size() < 2) continue;
    ProbedStream s;
    s.type = f[0];
    s.tag = f[1];
    // A line such as video,jpeg,8 gives 8 frames; without a count the default of -1 stays.
    if (f.size() > 2 && f[2] != "N/A" && !f[2].empty()) s.frames = std::stoll(f[2]);
    streams.push_back(s);
  }
  return streams;
}

std::vector<std::vector<std::uint8_t>> DecodeRgbFrames(const std::string& path, int videoIndex,
                                                       int width, int height,
                                                       const std::string& filter) {
  std::vector<std::string> args{"ffmpeg", "-v", "error", "-nostdin",
                                "-i",     path, "-map",  "0:v:" + std::to_string(videoIndex)};
  if (!filter.empty()) args.insert(args.end(), {"-vf", filter});
  // Raw output has no headers: frames follow one another on standard output, three bytes per
  // pixel.
  args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  auto r = Run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::vector<std::uint8_t>> frames;
  const std::size_t frameSize = std::size_t(width) * std::size_t(height) * 3;
  // Cuts the output by the caller's size, so a wrong width or height shows as a wrong number of
  // frames. A trailing partial frame is dropped, and the test of frameSize prevents an endless
  // loop at zero.
  for (std::size_t at = 0; frameSize && at + frameSize <= r.out.size(); at += frameSize)
    frames.emplace_back(r.out.begin() + std::ptrdiff_t(at),
                        r.out.begin() + std::ptrdiff_t(at + frameSize));
  return frames;
}

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Zero is below the floors the tests use, so mismatched or empty frames fail them.
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  const double mse = sum / double(a.size());
  // Identical frames would divide by zero, so 99 stands for them. A mean squared error of 65.025
  // gives 30 dB.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  // A file that cannot be opened yields an empty vector.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace vrmake_test
