// Sequences begun one after the other, as each movie's preview blur begins
// its own: a later sequence may scale with the libswscale context, and draw
// in the picture bytes, an ended one left behind, and must still give
// exactly libswscale's pixels for its own pictures and sizes. The rounds use
// the normal accuracy (bilinear), which libswscale draws at every size; the
// highest accuracies have filters of our own that keep no contexts.
#include <gtest/gtest.h>
#include <lumora/image_compression.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <vector>

#include "codec_fixtures.h"
#include "core/ops.h"

namespace ops = lumora::platform::ops;
using namespace codec_tests;

namespace {

// Paints the port's pixels with a pattern of the seed.
void Paint(const OffscreenPort& port, int seed) {
  for (int y = 0; y < port.height; ++y)
    for (int x = 0; x < port.width; ++x) {
      std::uint8_t* p = port.pixels() + std::size_t(y) * port.rowBytes() + x * 4;
      p[0] = 0xFF;
      p[1] = std::uint8_t(x * seed + y);
      p[2] = std::uint8_t((x ^ (y + seed)) * 3);
      p[3] = std::uint8_t(y * 5 + (x >> 3) + seed);
    }
}

int DifferenceFromLibswscale(const OffscreenPort& from, const OffscreenPort& to, int flags) {
  const std::vector<std::uint8_t> expected = LibswscaleScaled(from, to, flags);
  if (expected.empty()) return -1;
  return MaxDifference(expected.data(), to.width * 4, to.pixels(), to.rowBytes(), to.width,
                       to.height);
}

struct Round {
  int fromWidth, fromHeight, toWidth, toHeight, flags;
};

TEST(KeptContexts, EachLaterSequenceGivesThePixelsOfItsOwnPictureAndSize) {
  // Large halvings (slice threads) and small tile draws, each setup twice
  // with other pixels, and sizes that differ from the kept ones by one.
  const Round rounds[] = {
      {1000, 310, 500, 155, SWS_BILINEAR},
      {1000, 310, 500, 155, SWS_BILINEAR},
      {500, 155, 1000, 310, SWS_BILINEAR},
      {1000, 311, 500, 155, SWS_BILINEAR},
      {100, 310, 25, 77, SWS_BILINEAR},
      {100, 310, 25, 78, SWS_BILINEAR},
      {100, 310, 25, 77, SWS_BILINEAR},
      {500, 155, 1000, 310, SWS_BILINEAR},
      // Large results of other sizes, drawn in the bytes a larger or smaller
      // one left behind.
      {500, 155, 1100, 330, SWS_BILINEAR},
      {500, 155, 1000, 300, SWS_BILINEAR},
      {500, 155, 1200, 340, SWS_BILINEAR},
  };
  int seed = 3;
  for (const Round& r : rounds) {
    SCOPED_TRACE(testing::Message() << r.fromWidth << "x" << r.fromHeight << " to " << r.toWidth
                                    << "x" << r.toHeight << " seed " << seed);
    OffscreenPort from(r.fromWidth, r.fromHeight), to(r.toWidth, r.toHeight);
    Paint(from, seed);
    seed += 4;
    DrawBySequence(from, to, 0x200);
    EXPECT_EQ(DifferenceFromLibswscale(from, to, r.flags), 0);
  }
}

}  // namespace
