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

// Paints the port's pixels with a pattern.
void Paint(const OffscreenPort& port) {
  for (int y = 0; y < port.height; ++y)
    for (int x = 0; x < port.width; ++x) {
      std::uint8_t* p = port.pixels() + std::size_t(y) * port.rowBytes() + x * 4;
      p[0] = 0xFF;
      p[1] = std::uint8_t(x * 7 + y);
      p[2] = std::uint8_t((x ^ y) * 3);
      p[3] = std::uint8_t(y * 5 + (x >> 3));
    }
}

struct LargeCase {
  int fromWidth, fromHeight, toWidth, toHeight;
  std::uint32_t accuracy;
  int flags;  // the filter that accuracy stands for in that direction
  const char* name;
};

class LargeScaling : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargeScaling, GivesThePixelsOfItsFilterOverTheWholePicture) {
  const LargeCase& c = GetParam();
  OffscreenPort from(c.fromWidth, c.fromHeight), to(c.toWidth, c.toHeight);
  Paint(from);
  DrawBySequence(from, to, c.accuracy);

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
  const std::vector<std::uint8_t> expected = LibswscaleScaled(from, to, c.flags);
  ASSERT_FALSE(expected.empty());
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
