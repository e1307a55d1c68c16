// The ARGB to full-range 4:2:0 conversion JPEG compression starts with, held
// against the JFIF equations computed in doubles: luma per pixel, chroma of
// each 2 x 2 block's mean colour (the last column and row repeated at odd
// sizes), within one step.
#include "codecs/yuv_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using lumora::platform::codecs::ArgbToFullRangeYuv420;
using lumora::platform::codecs::IsOwnYuvConversion;
using lumora::platform::codecs::OwnedPicture;
using lumora::platform::codecs::Picture;

struct Size {
  int width, height;
};

class YuvConversion : public ::testing::TestWithParam<Size> {};

TEST_P(YuvConversion, FollowsTheJfifEquations) {
  const auto [width, height] = GetParam();
  // Eight bytes more than the pixels need, so code that takes the row length to be width * 4 goes
  // wrong from the second row on.
  const int stride = width * 4 + 8;
  std::vector<std::uint8_t> argb(std::size_t(stride) * height);
  // The seed comes from the size, so a failure repeats exactly on the next run. The row padding is
  // filled with random bytes too, so reading it as pixels would show.
  std::mt19937 random(width * 31 + height);
  for (auto& b : argb) b = std::uint8_t(random());
  Picture source;
  source.data[0] = argb.data();
  source.linesize[0] = stride;
  source.width = width;
  source.height = height;
  source.format = AV_PIX_FMT_ARGB;
  OwnedPicture yuv;
  ASSERT_TRUE(yuv.Allocate(width, height, AV_PIX_FMT_YUVJ420P));
  // ArgbToFullRangeYuv420 is called only for pairs this accepts, so the test stops here if the
  // pair is refused.
  ASSERT_TRUE(IsOwnYuvConversion(source, yuv.picture));
  ArgbToFullRangeYuv420(source, yuv.picture);

  // Clamping the coordinates is what repeats the last column and row: at width 7, asking for x = 7
  // gives x = 6. The + 1 steps over alpha, leaving c as 0 red, 1 green, 2 blue.
  const auto channel = [&](int x, int y, int c) {
    x = std::min(x, width - 1), y = std::min(y, height - 1);
    return double(argb[std::size_t(y) * stride + x * 4 + 1 + c]);
  };
  // Rounds to nearest and clips. Pure blue gives a cb of 255.5, which rounds to 256 and must
  // become 255.
  const auto byte = [](double v) { return int(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); };
  int worst = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double luma =
          0.299 * channel(x, y, 0) + 0.587 * channel(x, y, 1) + 0.114 * channel(x, y, 2);
      worst = std::max(worst,
                       std::abs(byte(luma) - yuv.picture.data[0][y * yuv.picture.linesize[0] + x]));
    }
  // Chroma sizes round up, so a 7 x 5 image has 4 x 3 chroma samples, the last ones taken from
  // partly repeated blocks.
  for (int y = 0; y < (height + 1) / 2; ++y)
    for (int x = 0; x < (width + 1) / 2; ++x) {
      double mean[3];
      for (int c = 0; c < 3; ++c)
        mean[c] = (channel(2 * x, 2 * y, c) + channel(2 * x + 1, 2 * y, c) +
                   channel(2 * x, 2 * y + 1, c) + channel(2 * x + 1, 2 * y + 1, c)) /
                  4;
      const double cb = 128 - 0.168736 * mean[0] - 0.331264 * mean[1] + 0.5 * mean[2];
      const double cr = 128 + 0.5 * mean[0] - 0.418688 * mean[1] - 0.081312 * mean[2];
      worst = std::max(worst,
                       std::abs(byte(cb) - yuv.picture.data[1][y * yuv.picture.linesize[1] + x]));
      worst = std::max(worst,
                       std::abs(byte(cr) - yuv.picture.data[2][y * yuv.picture.linesize[2] + x]));
    }
  // worst covers all three planes. One step is allowed because the reference rounds only once, at
  // the very end.
  EXPECT_LE(worst, 1);
}

// The sizes mix even and odd in both directions. At 1 x 1 the only chroma block is one pixel
// counted four times.
INSTANTIATE_TEST_SUITE_P(Sizes, YuvConversion,
                         ::testing::Values(Size{1000, 310}, Size{513, 301}, Size{7, 5}, Size{1, 1},
                                           Size{2, 3}, Size{33, 2}));

// Each refused pair breaks one condition: limited range, another width, or a source that isn't
// ARGB.
TEST(YuvConversionChoice, OnlyArgbIntoFullRange420OfTheSameSize) {
  OwnedPicture argb, full, limited, smaller;
  ASSERT_TRUE(argb.Allocate(16, 8, AV_PIX_FMT_ARGB));
  ASSERT_TRUE(full.Allocate(16, 8, AV_PIX_FMT_YUVJ420P));
  ASSERT_TRUE(limited.Allocate(16, 8, AV_PIX_FMT_YUV420P));
  ASSERT_TRUE(smaller.Allocate(8, 8, AV_PIX_FMT_YUVJ420P));
  EXPECT_TRUE(IsOwnYuvConversion(argb.picture, full.picture));
  EXPECT_FALSE(IsOwnYuvConversion(argb.picture, limited.picture));
  EXPECT_FALSE(IsOwnYuvConversion(argb.picture, smaller.picture));
  EXPECT_FALSE(IsOwnYuvConversion(full.picture, full.picture));
}

}  // namespace
