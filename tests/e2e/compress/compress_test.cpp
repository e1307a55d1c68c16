// vrexport compress end to end: object movies made by `vrexport make
// object`, compressed, and held against ffprobe and ffmpeg's decoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Run;
using testing_support::RunResult;
using testing_support::RunVrexport;
using testing_support::TempDir;
namespace fs = std::filesystem;

// Lowest PSNR (dB) of the frame ffmpeg shows at a view's track time against
// the source view, at the default quality: SVQ1 gives 28 to 36 dB on the
// made views; the wrong view or a drifting difference frame falls below 15.
constexpr double kPsnrFloor = 26.0;
constexpr int kViewDuration = 60;  // vrexport make's default, at time scale 600
constexpr int kWidth = 240, kHeight = 180;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Make(const std::string& path, const std::vector<std::string>& options) {
  std::vector<std::string> args{"make", "object", path};
  args.insert(args.end(), options.begin(), options.end());
  const RunResult r = RunVrexport(args);
  ASSERT_EQ(r.status, 0) << r.err;
}

// Only the named files are in the folder: no partial or temporary output.
std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct DecodedFrame {
  long pts;
  std::string rgb;
};

// Every frame ffmpeg decodes from the movie's first video stream, with its
// presentation time (movie time units).
std::vector<DecodedFrame> FfmpegFrames(const std::string& movie, const std::string& raw) {
  std::vector<DecodedFrame> frames;
  const RunResult decode =
      Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", movie, "-map", "0:v:0", "-fps_mode",
           "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
  EXPECT_EQ(decode.status, 0) << decode.err;
  const RunResult probe = Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                               "frame=pts", "-of", "csv=p=0", movie});
  EXPECT_EQ(probe.status, 0) << probe.err;
  const std::string bytes = ReadFile(raw);
  const std::size_t size = std::size_t(kWidth) * kHeight * 3;
  std::istringstream lines(probe.out);
  std::string line;
  for (std::size_t i = 0; std::getline(lines, line); ++i) {
    if (line.empty()) continue;
    if ((i + 1) * size > bytes.size()) break;
    frames.push_back({std::stol(line), bytes.substr(i * size, size)});
  }
  return frames;
}

double Psnr(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = double(std::uint8_t(a[i])) - double(std::uint8_t(b[i]));
    sum += d * d;
  }
  const double mse = sum / double(a.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::string Probe(const std::string& movie, const std::string& entries) {
  return Run({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "csv=p=0", movie}).out;
}

struct Case {
  const char* name;
  std::vector<std::string> make;
  int views;
  bool hotspots;
  int viewDuration = kViewDuration;
};

class CompressMovie : public ::testing::TestWithParam<Case> {};

TEST_P(CompressMovie, ViewsTracksAndLayoutAsReadersSeeThem) {
  const Case& c = GetParam();
  TempDir dir;
  const std::string in = dir / "in.mov", out = dir / "out.mov";
  Make(in, c.make);
  const RunResult r = RunVrexport({"compress", in, out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("compressed from"), std::string::npos) << r.out;

  // The export writes 00 00 00 08 'wide' 00 00 00 00 'mdat' before the
  // frames; storing the movie settles the 'mdat' size, which must then reach
  // exactly to the movie atom after the frames.
  const std::string file = ReadFile(out);
  ASSERT_GT(file.size(), 24u);
  EXPECT_EQ(file.substr(0, 8), std::string("\0\0\0\x08wide", 8));
  EXPECT_EQ(file.substr(12, 4), "mdat");
  const std::uint32_t mdatSize =
      (std::uint32_t(std::uint8_t(file[8])) << 24) | (std::uint32_t(std::uint8_t(file[9])) << 16) |
      (std::uint32_t(std::uint8_t(file[10])) << 8) | std::uint32_t(std::uint8_t(file[11]));
  ASSERT_LE(8 + std::size_t(mdatSize) + 8, file.size());
  EXPECT_EQ(file.substr(8 + mdatSize + 4, 4), "moov");

  // ffprobe reads it: an SVQ1 image track of the right size, each view a run
  // of one to three samples (5 x 5 blocks).
  const std::string stream = Probe(out, "stream=codec_name,width,height,nb_frames");
  std::istringstream first(stream.substr(0, stream.find('\n')));
  std::string codec, width, height, frames;
  std::getline(first, codec, ',');
  std::getline(first, width, ',');
  std::getline(first, height, ',');
  std::getline(first, frames, ',');
  EXPECT_EQ(codec, "svq1");
  EXPECT_EQ(width, std::to_string(kWidth));
  EXPECT_EQ(height, std::to_string(kHeight));
  EXPECT_GE(std::stoi(frames), c.views);
  EXPECT_LE(std::stoi(frames), 3 * c.views);

  // The frame ffmpeg shows at each view's track time is that view.
  const std::vector<DecodedFrame> source = FfmpegFrames(in, dir / "in.rgb");
  const std::vector<DecodedFrame> shown = FfmpegFrames(out, dir / "out.rgb");
  ASSERT_EQ(int(source.size()), c.views);
  for (int v = 0; v < c.views; ++v) {
    const DecodedFrame* at = nullptr;
    for (const DecodedFrame& f : shown)
      if (f.pts <= long(v) * c.viewDuration) at = &f;
    ASSERT_NE(at, nullptr) << "view " << v;
    const double own = Psnr(source[std::size_t(v)].rgb, at->rgb);
    EXPECT_GE(own, kPsnrFloor) << "view " << v;
    // Neighbouring views look alike; the frame shown must still be nearer to
    // its own view than to either neighbour.
    for (const int n : {v - 1, v + 1})
      if (n >= 0 && n < c.views) {
        EXPECT_GT(own, Psnr(source[std::size_t(n)].rgb, at->rgb)) << "view " << v << " vs " << n;
      }
  }

  // The VR structure is all there: our own reader's account of the file.
  const RunResult info = RunVrexport({"info", out});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("VR movie kind 'vro2'"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("user data 'ctyp'"), std::string::npos) << info.out;
  EXPECT_TRUE(std::regex_search(info.out, std::regex("'orvi', enabled[^\n]*\n(  [^\n]*\n)*  "
                                                     "references 'obje': 3")))
      << info.out;
  EXPECT_TRUE(std::regex_search(info.out, std::regex("references 'imgt': 1\n"))) << info.out;
  EXPECT_EQ(info.out.find("'hott'") != std::string::npos, c.hotspots) << info.out;
  if (c.hotspots) {
    EXPECT_TRUE(std::regex_search(info.out, std::regex("hotspot track 4 "))) << info.out;
  }
  EXPECT_EQ(FilesIn(dir.path()),
            (std::vector<std::string>{"in.mov", "in.rgb", "out.mov", "out.rgb"}));
}

INSTANTIATE_TEST_SUITE_P(
    ObjectMovies, CompressMovie,
    ::testing::Values(
        Case{"views36x1", {"--columns", "36"}, 36, false},
        Case{"views12x5", {"--columns", "12", "--rows", "5"}, 60, false},
        Case{"views10x10", {"--columns", "10", "--rows", "10"}, 100, false},
        Case{"twoStates12x3", {"--columns", "12", "--rows", "3", "--states", "2"}, 72, false},
        Case{"hotspots8x4", {"--columns", "8", "--rows", "4", "--hotspots", "3"}, 32, true},
        // 3 does not divide 50: views must not drift off their track times.
        Case{"views12x1Duration50", {"--columns", "12", "--view-duration", "50"}, 12, false, 50}),
    [](const auto& info) { return std::string(info.param.name); });

// The settings file with 'bsiz' replaced by `blockIndex` (big-endian).
void WriteSettingsWithBlockIndex(const std::string& from, const std::string& to,
                                 std::uint32_t blockIndex) {
  std::string bytes = ReadFile(from);
  const std::size_t type = bytes.find("bsiz");
  ASSERT_NE(type, std::string::npos);
  const std::size_t data = type - 4 + 20;  // after the 20-byte atom header
  ASSERT_LE(data + 4, bytes.size());
  for (int i = 0; i < 4; ++i) bytes[data + std::size_t(i)] = char(blockIndex >> (24 - 8 * i));
  std::ofstream(to, std::ios::binary) << bytes;
}

TEST(CompressRefusals, ClearMessagesAndNoOutput) {
  TempDir dir;
  const std::string object = dir / "object.mov", pano = dir / "pano.mov", out = dir / "out.mov";
  Make(object, {"--columns", "12"});
  ASSERT_EQ(RunVrexport({"make", "pano", pano}).status, 0);

  RunResult r = RunVrexport({"compress", pano, out});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(pano + ": not a VR object movie"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));

  r = RunVrexport(
      {"compress", object, out, "--save-settings", dir / "good.set", "--cancel-after", "3"});
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find(out + ": cancelled; nothing was written"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));

  for (std::uint32_t blockIndex : {0u, 5u}) {
    WriteSettingsWithBlockIndex(dir / "good.set", dir / "bad.set", blockIndex);
    r = RunVrexport({"compress", object, out, "--settings", dir / "bad.set"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("block size 'bsiz' is " + std::to_string(blockIndex) + ", not 1 to 4"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("bad argument (kParamErr, -50)"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
  fs::remove(dir / "bad.set");
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"good.set", "object.mov", "pano.mov"}));

  r = RunVrexport({"compress", object, out, "--block", "4"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--block needs a block edge of 1, 3, 5 or 7"), std::string::npos) << r.err;
}

TEST(CompressRefusals, AFailedExportKeepsTheFileThatWasThere) {
  TempDir dir;
  const std::string pano = dir / "pano.mov", out = dir / "out.mov";
  ASSERT_EQ(RunVrexport({"make", "pano", pano}).status, 0);
  std::ofstream(out) << "keep me";
  EXPECT_EQ(RunVrexport({"compress", pano, out}).status, 1);
  EXPECT_EQ(ReadFile(out), "keep me");
}

}  // namespace

namespace {

// With SVQ1 at the default settings the output comes within 15% of the target
// for targets from a quarter of the source's media size to all of it: the
// size of the file written against the target asked for.
class CompressTargetSize : public ::testing::TestWithParam<Case> {};

TEST_P(CompressTargetSize, WithinFifteenPercentFromAQuarterToAllOfTheMedia) {
  TempDir dir;
  const std::string in = dir / "in.mov", out = dir / "out.mov";
  Make(in, GetParam().make);
  RunResult r = RunVrexport({"compress", in, out});
  ASSERT_EQ(r.status, 0) << r.err;
  const double media = std::stod(r.out.substr(r.out.find("(target ") + 8));
  for (double share : {0.25, 0.5, 0.75, 1.0}) {
    const double target = media * share;
    r = RunVrexport({"compress", "--quiet", in, out, "--target-kb", std::to_string(target)});
    ASSERT_EQ(r.status, 0) << r.err;
    const double size = double(fs::file_size(out)) / 1000.0;
    RecordProperty("size_per_target_" + std::to_string(int(share * 100)),
                   std::to_string(size / target));
    EXPECT_NEAR(size / target, 1.0, 0.15)
        << share << " of the media: " << size << " KB for " << target << " KB";
  }
}

INSTANTIATE_TEST_SUITE_P(
    ObjectMovies, CompressTargetSize,
    ::testing::Values(Case{"views36x1", {"--columns", "36"}, 36, false},
                      Case{"views12x5", {"--columns", "12", "--rows", "5"}, 60, false},
                      Case{"views10x10", {"--columns", "10", "--rows", "10"}, 100, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A target below what the codec reaches is named, and the movie still written.
TEST(CompressUnreachableTarget, IsNamedWithTheSizeReached) {
  TempDir dir;
  const std::string in = dir / "in.mov", out = dir / "out.mov";
  Make(in, {"--columns", "12"});
  RunResult r = RunVrexport({"compress", "--quiet", in, out, "--target-kb", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(out));
  EXPECT_NE(r.err.find(out + " is "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("above the target 1.000 KB: the target is below what 'SVQ1' reaches"),
            std::string::npos)
      << r.err;
  r = RunVrexport({"compress", "--quiet", in, out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
