// Our baseline JPEG coder, read back by ffmpeg: every size (edge blocks,
// odd chroma, large pictures coded in bands), the whole quantizer range,
// and pictures whose symbols make long Huffman codes.
#include "codecs/jpeg_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codecs/pixels.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace {

using lumora::platform::codecs::EncodeBaselineJpeg;
using lumora::platform::codecs::OwnedPicture;

enum class Pattern { kSmooth, kNoise };

OwnedPicture MakePicture(int width, int height, Pattern pattern) {
  OwnedPicture p;
  EXPECT_TRUE(p.Allocate(width, height, AV_PIX_FMT_YUVJ420P));
  std::mt19937 random(7);
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  for (int plane = 0; plane < 3; ++plane) {
    const int w = plane == 0 ? width : cw, h = plane == 0 ? height : ch;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t v = 0;
        if (pattern == Pattern::kNoise)
          v = std::uint8_t(random());
        else
          v = std::uint8_t(128 + 100 * std::sin((x + 2 * y) / (7.0 + plane)) +
                           ((x / 8 + y / 8) % 2 ? 20 : -20));
        p.picture.data[plane][std::ptrdiff_t{y} * p.picture.linesize[plane] + x] = v;
      }
  }
  return p;
}

// The picture as ffmpeg decodes the file: its three planes, one after the other.
std::string FfmpegPlanes(const std::string& path) {
  const auto r = testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f",
                                       "rawvideo", "-pix_fmt", "yuvj420p", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

std::string FfprobeStream(const std::string& path) {
  const auto r =
      testing_support::Run({"ffprobe", "-v", "error", "-show_entries",
                            "stream=codec_name,pix_fmt,width,height", "-of", "csv=p=0", path});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// PSNR of every plane's bytes against ffmpeg's decode.
double PlanesPsnr(const OwnedPicture& p, const std::string& decoded) {
  const int width = p.picture.width, height = p.picture.height;
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  double squares = 0;
  std::size_t count = 0, at = 0;
  for (int plane = 0; plane < 3; ++plane) {
    const int w = plane == 0 ? width : cw, h = plane == 0 ? height : ch;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x, ++at) {
        if (at >= decoded.size()) return 0;
        const double d =
            double(p.picture.data[plane][std::ptrdiff_t{y} * p.picture.linesize[plane] + x]) -
            double(std::uint8_t(decoded[at]));
        squares += d * d;
        ++count;
      }
  }
  EXPECT_EQ(at, decoded.size());
  if (squares == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * double(count) / squares);
}

std::vector<std::uint8_t> WriteJpeg(const OwnedPicture& p, double quantizer,
                                    const std::string& path) {
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(EncodeBaselineJpeg(p.picture, quantizer, &bytes), 0);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

struct SizeCase {
  int width, height;
};

class JpegSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(JpegSizes, FfmpegReadsThePictureAtEveryQuantizer) {
  const auto [width, height] = GetParam();
  testing_support::TempDir dir;
  const OwnedPicture p = MakePicture(width, height, Pattern::kSmooth);
  std::size_t lastSize = SIZE_MAX;
  double lastPsnr = 100;
  for (double q : {1.0, 4.0, 16.0, 31.0}) {
    SCOPED_TRACE("quantizer " + std::to_string(q));
    const std::string path = dir / ("q" + std::to_string(int(q)) + ".jpg");
    const auto bytes = WriteJpeg(p, q, path);
    EXPECT_EQ(FfprobeStream(path),
              "mjpeg," + std::to_string(width) + "," + std::to_string(height) + ",yuvj420p\n");
    const double psnr = PlanesPsnr(p, FfmpegPlanes(path));
    // Coarser steps give fewer bytes and a worse picture, never a broken one.
    EXPECT_LE(bytes.size(), lastSize);
    EXPECT_LE(psnr, lastPsnr + 0.5);
    EXPECT_GT(psnr, q == 1.0 ? 40.0 : 24.0);
    lastSize = bytes.size();
    lastPsnr = psnr;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, JpegSizes,
                         ::testing::Values(SizeCase{1, 1}, SizeCase{7, 5}, SizeCase{17, 9},
                                           SizeCase{64, 48}, SizeCase{333, 77},
                                           // coded in bands, each a restart
                                           // interval; the last one shorter
                                           SizeCase{1000, 310}, SizeCase{777, 333}));

// Noise at the finest steps uses nearly every symbol, with values of every
// size: the code lengths must be cut to 16 bits and still decode.
TEST(JpegEncoder, NoiseAtTheFinestStepsDecodes) {
  testing_support::TempDir dir;
  const OwnedPicture p = MakePicture(640, 400, Pattern::kNoise);
  const std::string path = dir / "noise.jpg";
  WriteJpeg(p, 1.0, path);
  EXPECT_GT(PlanesPsnr(p, FfmpegPlanes(path)), 30.0);
}

}  // namespace
