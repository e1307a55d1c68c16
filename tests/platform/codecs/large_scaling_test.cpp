// Large pictures in a port's pixels, as a preview's blur resamples them.
// Below the highest accuracy the decompression sequence scales them with
// libswscale's slice threads, which must give exactly the pixels of one
// libswscale context over the whole picture; at the highest, our own area
// average and cubic filters must give the pixels of plain computations of
// those filters.
#include <gtest/gtest.h>
#include <lumora/image_compression.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>
#include <vector>

#include "codec_fixtures.h"
#include "core/ops.h"
#include "reference_filters.h"

namespace ops = lumora::platform::ops;
using namespace codec_tests;

namespace {

// A 32-bit off-screen image, its rows painted with a pattern when asked.
struct Port {
  lumora::GWorldPtr world = nullptr;
  lumora::PixMapHandle pm = nullptr;
  int width, height;
  Port(int w, int h) : width(w), height(h) {
    const lumora::Rect r{0, 0, std::int16_t(h), std::int16_t(w)};
    EXPECT_EQ(ops::NewOffscreenImage(&world, 32, &r, nullptr, nullptr, 0), 0);
    pm = ops::GetOffscreenPixelMap(world);
  }
  ~Port() { ops::DisposeOffscreen(world); }
  std::uint8_t* pixels() const { return reinterpret_cast<std::uint8_t*>((*pm)->baseAddr); }
  int rowBytes() const { return lumora::RowBytesOf(**pm); }
  void Paint() {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = pixels() + std::size_t(y) * rowBytes() + x * 4;
        p[0] = 0xFF;
        p[1] = std::uint8_t(x * 7 + y);
        p[2] = std::uint8_t((x ^ y) * 3);
        p[3] = std::uint8_t(y * 5 + (x >> 3));
      }
  }
};

struct LargeCase {
  int fromWidth, fromHeight, toWidth, toHeight;
  std::uint32_t accuracy;
  int flags;  // the filter that accuracy stands for in that direction
  const char* name;
};

class LargeScaling : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargeScaling, GivesThePixelsOfItsFilterOverTheWholePicture) {
  const LargeCase& c = GetParam();
  Port from(c.fromWidth, c.fromHeight), to(c.toWidth, c.toHeight);
  from.Paint();
  OwnedHandle desc(ops::NewHandleBlock(0));
  ASSERT_EQ(ops::DescribePixelMapImage(from.pm, desc.h), 0);
  lumora::MatrixRecord m{};
  const lumora::Rect fromBounds{0, 0, std::int16_t(c.fromHeight), std::int16_t(c.fromWidth)};
  const lumora::Rect toBounds{0, 0, std::int16_t(c.toHeight), std::int16_t(c.toWidth)};
  ASSERT_EQ(ops::MapRectangleMatrix(&fromBounds, &toBounds, &m), 0);
  lumora::Word seq = 0;
  ASSERT_EQ(ops::BeginDecompressionSequence(&seq, desc.h, to.world, nullptr, &m, 0, nullptr, 0,
                                            c.accuracy, nullptr),
            0);
  ASSERT_EQ(ops::DecompressSequenceFrameData(seq, reinterpret_cast<lumora::Ptr>(from.pixels()),
                                             from.rowBytes() * c.fromHeight, 0),
            0);
  ops::EndDecompressionSequence(seq);

  if (c.flags == SWS_AREA || c.flags == SWS_BICUBIC) {
    const auto reference = c.flags == SWS_AREA
                               ? ReferenceAreaAverage(from.pixels(), from.rowBytes(), c.fromWidth,
                                                      c.fromHeight, c.toWidth, c.toHeight)
                               : ReferenceCubic(from.pixels(), from.rowBytes(), c.fromWidth,
                                                c.fromHeight, c.toWidth, c.toHeight);
    EXPECT_LE(MaxDifference(reference.data(), c.toWidth * 4, to.pixels(), to.rowBytes(), c.toWidth,
                            c.toHeight),
              1);
    return;
  }
  std::vector<std::uint8_t> expected(std::size_t(c.toWidth) * c.toHeight * 4);
  SwsContext* sws = sws_getContext(c.fromWidth, c.fromHeight, AV_PIX_FMT_ARGB, c.toWidth,
                                   c.toHeight, AV_PIX_FMT_ARGB, c.flags, nullptr, nullptr, nullptr);
  ASSERT_NE(sws, nullptr);
  const std::uint8_t* in[4] = {from.pixels()};
  const int inStride[4] = {from.rowBytes()};
  std::uint8_t* out[4] = {expected.data()};
  const int outStride[4] = {c.toWidth * 4};
  sws_scale(sws, in, inStride, 0, c.fromHeight, out, outStride);
  sws_freeContext(sws);
  EXPECT_EQ(MaxDifference(expected.data(), c.toWidth * 4, to.pixels(), to.rowBytes(), c.toWidth,
                          c.toHeight),
            0);
}

// Halving and doubling a picture of a preview's size, odd heights included.
INSTANTIATE_TEST_SUITE_P(
    Blur, LargeScaling,
    ::testing::Values(LargeCase{1000, 781, 500, 391, 0x3FF, SWS_AREA, "halve"},
                      LargeCase{500, 391, 1000, 781, 0x3FF, SWS_BICUBIC, "double"},
                      LargeCase{1024, 512, 700, 300, 0x200, SWS_BILINEAR, "shrink_bilinear"},
                      LargeCase{500, 391, 1000, 781, 0x200, SWS_BILINEAR, "double_bilinear"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
