// Our own filters of 32-bit pictures: the exact area average of a shrink and
// the cubic convolution of an enlargement, held against plain computations
// of both, at the sizes previews and tiles use and at the smallest ones;
// which scales they take, and that they touch nothing beside the pixels.
#include "codecs/argb_resampling.h"

#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <random>
#include <vector>

#include "codec_fixtures.h"
#include "reference_filters.h"

namespace {

using lumora::platform::codecs::ArgbFilter;
using lumora::platform::codecs::OwnArgbFilter;
using lumora::platform::codecs::Picture;
using lumora::platform::codecs::ResampleArgb;
using lumora::platform::codecs::ResampleArgbPart;

constexpr int kPad = 12;  // bytes after each row that must stay as they are
constexpr std::uint8_t kGuard = 0xA5;

// Rows of width x 4 bytes and kPad guard bytes; random pixels when asked.
struct Rows {
  int width, height;
  std::vector<std::uint8_t> bytes;
  Rows(int w, int h, unsigned seed = 0)
      : width(w), height(h), bytes(std::size_t(w * 4 + kPad) * h, kGuard) {
    if (!seed) return;
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
      for (int i = 0; i < w * 4; ++i) bytes[std::size_t(y) * stride() + i] = std::uint8_t(random());
  }
  int stride() const { return width * 4 + kPad; }
  Picture picture() {
    Picture p;
    p.data[0] = bytes.data();
    p.linesize[0] = stride();
    p.width = width;
    p.height = height;
    p.format = AV_PIX_FMT_ARGB;
    return p;
  }
  bool GuardsIntact() const {
    for (int y = 0; y < height; ++y)
      for (int i = width * 4; i < stride(); ++i)
        if (bytes[std::size_t(y) * stride() + i] != kGuard) return false;
    return true;
  }
};

struct SizeCase {
  int fromWidth, fromHeight, toWidth, toHeight;
  int flags;
  const char* name;
};

class OwnFilters : public ::testing::TestWithParam<SizeCase> {};

TEST_P(OwnFilters, GiveThePixelsOfTheirDefinitionAndNothingElse) {
  const SizeCase& c = GetParam();
  Rows from(c.fromWidth, c.fromHeight, 7), to(c.toWidth, c.toHeight);
  const ArgbFilter filter = OwnArgbFilter(from.picture(), to.picture(), c.flags);
  ASSERT_EQ(filter, c.flags == SWS_AREA ? ArgbFilter::kArea : ArgbFilter::kCubic);
  ASSERT_EQ(ResampleArgb(from.picture(), to.picture(), filter), 0);
  const auto expected =
      c.flags == SWS_AREA
          ? codec_tests::ReferenceAreaAverage(from.bytes.data(), from.stride(), c.fromWidth,
                                              c.fromHeight, c.toWidth, c.toHeight)
          : codec_tests::ReferenceCubic(from.bytes.data(), from.stride(), c.fromWidth, c.fromHeight,
                                        c.toWidth, c.toHeight);
  // The area average is exact; the cubic one may round the other way.
  EXPECT_LE(codec_tests::MaxDifference(expected.data(), c.toWidth * 4, to.bytes.data(), to.stride(),
                                       c.toWidth, c.toHeight),
            c.flags == SWS_AREA ? 0 : 1);
  EXPECT_TRUE(to.GuardsIntact());
  // The same pixels every time (the tiles drawn ahead rely on it).
  Rows again(c.toWidth, c.toHeight);
  ASSERT_EQ(ResampleArgb(from.picture(), again.picture(), filter), 0);
  EXPECT_EQ(codec_tests::MaxDifference(again.bytes.data(), again.stride(), to.bytes.data(),
                                       to.stride(), c.toWidth, c.toHeight),
            0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, OwnFilters,
    ::testing::Values(SizeCase{100, 310, 25, 78, SWS_AREA, "tile_to_78"},
                      SizeCase{100, 310, 25, 77, SWS_AREA, "tile_to_77"},
                      // A cylinder's tiles lie on their side: a whole factor
                      // down and an uneven one across.
                      SizeCase{310, 100, 78, 25, SWS_AREA, "wide_tile_to_78"},
                      SizeCase{310, 100, 77, 25, SWS_AREA, "wide_tile_to_77"},
                      SizeCase{7, 256, 3, 2, SWS_AREA, "down_by_128"},
                      SizeCase{7, 258, 3, 2, SWS_AREA, "down_by_129"},
                      SizeCase{1000, 310, 500, 155, SWS_AREA, "preview_halved"},
                      SizeCase{7, 5, 3, 2, SWS_AREA, "uneven_cuts"},
                      SizeCase{5, 3, 1, 1, SWS_AREA, "to_one_pixel"},
                      SizeCase{13, 1, 4, 1, SWS_AREA, "one_row"},
                      SizeCase{15, 4, 5, 2, SWS_AREA, "whole_factor_three"},
                      SizeCase{600, 3, 2, 1, SWS_AREA, "whole_factor_300"},
                      SizeCase{9, 40, 9, 3, SWS_AREA, "down_only"},
                      SizeCase{500, 155, 1000, 310, SWS_BICUBIC, "preview_doubled"},
                      SizeCase{3, 2, 7, 5, SWS_BICUBIC, "tiny_enlarged"},
                      SizeCase{1, 1, 5, 3, SWS_BICUBIC, "one_pixel_enlarged"},
                      SizeCase{2, 9, 11, 9, SWS_BICUBIC, "across_only"}),
    [](const auto& info) { return std::string(info.param.name); });

// A part of a result (what shows of a picture drawn larger than its port) has
// exactly the pixels the whole result has there, and nothing else is written.
struct PartCase {
  SizeCase size;
  int left, top, width, height;
};

class OwnFilterParts : public ::testing::TestWithParam<PartCase> {};

TEST_P(OwnFilterParts, AreThoseOfTheWholeResult) {
  const PartCase& c = GetParam();
  Rows from(c.size.fromWidth, c.size.fromHeight, 11), whole(c.size.toWidth, c.size.toHeight);
  const ArgbFilter filter = OwnArgbFilter(from.picture(), whole.picture(), c.size.flags);
  ASSERT_NE(filter, ArgbFilter::kNone);
  ASSERT_EQ(ResampleArgb(from.picture(), whole.picture(), filter), 0);
  Rows part(c.width, c.height);
  ASSERT_EQ(
      ResampleArgbPart(from.picture(), whole.picture(), part.picture(), c.left, c.top, filter), 0);
  EXPECT_EQ(codec_tests::MaxDifference(
                whole.bytes.data() + std::ptrdiff_t{c.top} * whole.stride() + c.left * 4,
                whole.stride(), part.bytes.data(), part.stride(), c.width, c.height),
            0);
  EXPECT_TRUE(part.GuardsIntact());
  // A part that does not lie inside the result is refused.
  EXPECT_NE(ResampleArgbPart(from.picture(), whole.picture(), part.picture(),
                             c.size.toWidth - c.width + 1, c.top, filter),
            0);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, OwnFilterParts,
    ::testing::Values(PartCase{{100, 310, 25, 78, SWS_AREA, ""}, 7, 30, 11, 20},
                      PartCase{{310, 100, 77, 25, SWS_AREA, ""}, 30, 7, 20, 11},
                      PartCase{{3, 2, 700, 500, SWS_BICUBIC, ""}, 650, 0, 50, 500},
                      PartCase{{2, 2, 4000, 3000, SWS_BICUBIC, ""}, 1990, 1400, 28, 26},
                      PartCase{{1000, 310, 500, 155, SWS_AREA, ""}, 0, 0, 500, 155}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(OwnFilterChoice, OnlyOneDirectionAtTheHighestAccuraciesOf32BitPictures) {
  struct Choice {
    int fromWidth, fromHeight, toWidth, toHeight, flags;
    ArgbFilter expected;
  };
  const Choice choices[] = {
      {100, 100, 50, 50, SWS_AREA, ArgbFilter::kArea},
      {100, 100, 200, 50, SWS_AREA, ArgbFilter::kNone},   // grows across
      {100, 100, 200, 200, SWS_AREA, ArgbFilter::kNone},  // libswscale's area enlarges
      {100, 100, 200, 200, SWS_BICUBIC, ArgbFilter::kCubic},
      {100, 100, 50, 200, SWS_BICUBIC, ArgbFilter::kNone},   // shrinks across
      {100, 100, 100, 100, SWS_BICUBIC, ArgbFilter::kNone},  // a copy
      {100, 100, 50, 50, SWS_BILINEAR, ArgbFilter::kNone},
      {100, 100, 50, 50, SWS_AREA | SWS_ACCURATE_RND, ArgbFilter::kNone},
  };
  for (const Choice& c : choices) {
    Rows from(c.fromWidth, c.fromHeight), to(c.toWidth, c.toHeight);
    EXPECT_EQ(OwnArgbFilter(from.picture(), to.picture(), c.flags), c.expected)
        << c.fromWidth << "x" << c.fromHeight << " to " << c.toWidth << "x" << c.toHeight
        << " flags " << c.flags;
  }
  // Sums of pictures so large they could pass 32 bits stay with libswscale,
  // and so do other formats.
  Picture huge, small;
  huge.width = 8192, huge.height = 4096, huge.linesize[0] = 8192 * 4;
  small.width = 64, small.height = 64, small.linesize[0] = 64 * 4;
  huge.format = small.format = AV_PIX_FMT_ARGB;
  EXPECT_EQ(OwnArgbFilter(huge, small, SWS_AREA), ArgbFilter::kNone);
  small.format = AV_PIX_FMT_RGB24;
  small.linesize[0] = 64 * 3;
  huge.width = 128, huge.height = 128;
  EXPECT_EQ(OwnArgbFilter(huge, small, SWS_AREA), ArgbFilter::kNone);
}

TEST(OwnFilterValues, ExtremesSurviveTheSums) {
  // All 255 through the largest sums an area shrink allows, and a hard edge
  // through the cubic filter (whose lobes overshoot and must clamp).
  Rows white(4000, 4000), small(3, 3);
  std::fill(white.bytes.begin(), white.bytes.end(), 0xFF);
  ASSERT_EQ(OwnArgbFilter(white.picture(), small.picture(), SWS_AREA), ArgbFilter::kArea);
  ASSERT_EQ(ResampleArgb(white.picture(), small.picture(), ArgbFilter::kArea), 0);
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < 12; ++i) EXPECT_EQ(small.bytes[std::size_t(y) * small.stride() + i], 0xFF);

  // The largest whole factors whose sums are added as 16-bit lanes, across
  // and (with an uneven factor across) down.
  Rows wideWhite(512, 1), two(2, 1);
  std::fill(wideWhite.bytes.begin(), wideWhite.bytes.end(), 0xFF);
  ASSERT_EQ(ResampleArgb(wideWhite.picture(), two.picture(), ArgbFilter::kArea), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(two.bytes[std::size_t(i)], 0xFF);
  Rows tallWhite(7, 128), three(3, 1);
  std::fill(tallWhite.bytes.begin(), tallWhite.bytes.end(), 0xFF);
  ASSERT_EQ(ResampleArgb(tallWhite.picture(), three.picture(), ArgbFilter::kArea), 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(three.bytes[std::size_t(i)], 0xFF);

  Rows edge(8, 1), wide(32, 1);
  for (int i = 0; i < 32; ++i) edge.bytes[std::size_t(i)] = i < 16 ? 0 : 0xFF;
  ASSERT_EQ(ResampleArgb(edge.picture(), wide.picture(), ArgbFilter::kCubic), 0);
  const auto expected = codec_tests::ReferenceCubic(edge.bytes.data(), edge.stride(), 8, 1, 32, 1);
  EXPECT_LE(
      codec_tests::MaxDifference(expected.data(), 128, wide.bytes.data(), wide.stride(), 32, 1), 1);
  EXPECT_TRUE(wide.GuardsIntact());
}

}  // namespace
