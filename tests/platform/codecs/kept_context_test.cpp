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
  void Paint(int seed) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = pixels() + std::size_t(y) * rowBytes() + x * 4;
        p[0] = 0xFF;
        p[1] = std::uint8_t(x * seed + y);
        p[2] = std::uint8_t((x ^ (y + seed)) * 3);
        p[3] = std::uint8_t(y * 5 + (x >> 3) + seed);
      }
  }
};

// One whole sequence: begun, one frame, ended.
void ScaleBySequence(const Port& from, const Port& to, std::uint32_t accuracy) {
  OwnedHandle desc(ops::NewHandleBlock(0));
  ASSERT_EQ(ops::DescribePixelMapImage(from.pm, desc.h), 0);
  lumora::MatrixRecord m{};
  const lumora::Rect fromBounds{0, 0, std::int16_t(from.height), std::int16_t(from.width)};
  const lumora::Rect toBounds{0, 0, std::int16_t(to.height), std::int16_t(to.width)};
  ASSERT_EQ(ops::MapRectangleMatrix(&fromBounds, &toBounds, &m), 0);
  lumora::Word seq = 0;
  ASSERT_EQ(ops::BeginDecompressionSequence(&seq, desc.h, to.world, nullptr, &m, 0, nullptr, 0,
                                            accuracy, nullptr),
            0);
  EXPECT_EQ(ops::DecompressSequenceFrameData(seq, reinterpret_cast<lumora::Ptr>(from.pixels()),
                                             from.rowBytes() * from.height, 0),
            0);
  ops::EndDecompressionSequence(seq);
}

int DifferenceFromLibswscale(const Port& from, const Port& to, int flags) {
  std::vector<std::uint8_t> expected(std::size_t(to.width) * to.height * 4);
  SwsContext* sws = sws_getContext(from.width, from.height, AV_PIX_FMT_ARGB, to.width, to.height,
                                   AV_PIX_FMT_ARGB, flags, nullptr, nullptr, nullptr);
  if (!sws) return -1;
  const std::uint8_t* in[4] = {from.pixels()};
  const int inStride[4] = {from.rowBytes()};
  std::uint8_t* out[4] = {expected.data()};
  const int outStride[4] = {to.width * 4};
  sws_scale(sws, in, inStride, 0, from.height, out, outStride);
  sws_freeContext(sws);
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
    Port from(r.fromWidth, r.fromHeight), to(r.toWidth, r.toHeight);
    from.Paint(seed);
    seed += 4;
    ScaleBySequence(from, to, 0x200);
    EXPECT_EQ(DifferenceFromLibswscale(from, to, r.flags), 0);
  }
}

}  // namespace
