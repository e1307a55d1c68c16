// Decompression sequences through a matrix: halving and doubling give the
// pixels of the filter that the accuracy stands for (libswscale's below the
// highest accuracies; there the exact area average or the cubic
// convolution, held against plain computations of them); translation and
// clipping put the pixels where the matrix says.
#include <gtest/gtest.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>
#include <vector>

#include "codec_fixtures.h"
#include "core/ops.h"
#include "reference_filters.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
using namespace codec_tests;

namespace {

// Both sides are even, so halving gives exactly 256 x 128 and doubling 1024 x 512, with no
// fraction to round.
constexpr int kWidth = 512;
constexpr int kHeight = 256;

// The scales sit on the diagonal and the translation in the bottom row, all in 16.16 fixed point.
// The last element has 30 fraction bits instead, so 1 << 30 is its 1.0.
lumora::MatrixRecord ScaleAndMove(lumora::Fixed sx, lumora::Fixed sy, lumora::Fixed tx = 0,
                                  lumora::Fixed ty = 0) {
  lumora::MatrixRecord m{};
  m.matrix[0][0] = sx;
  m.matrix[1][1] = sy;
  m.matrix[2][0] = tx;
  m.matrix[2][1] = ty;
  m.matrix[2][2] = 1 << 30;
  return m;
}

// Owns a 32-bit offscreen world for the length of a test; the pixel map is taken from the world
// and goes with it. The constructor checks with EXPECT because gtest's ASSERT macros return from
// the function, which a constructor does not allow.
struct Offscreen {
  lumora::GWorldPtr world = nullptr;
  lumora::PixMapHandle pm = nullptr;
  Offscreen(int width, int height) {
    // Rect holds 16-bit edges in the order top, left, bottom, right, so height comes before width
    // here.
    const lumora::Rect r{0, 0, std::int16_t(height), std::int16_t(width)};
    EXPECT_EQ(ops::NewOffscreenImage(&world, 32, &r, nullptr, nullptr, 0), 0);
    pm = ops::GetOffscreenPixelMap(world);
  }
  ~Offscreen() { ops::DisposeOffscreen(world); }
  std::uint8_t* pixels() const { return reinterpret_cast<std::uint8_t*>((*pm)->baseAddr); }
  int rowBytes() const { return lumora::RowBytesOf(**pm); }
};

// What libswscale itself makes of the ARGB picture at that size and filter.
std::vector<std::uint8_t> SwscaleReference(const TestImage& src, int width, int height, int flags) {
  std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
  SwsContext* c = sws_getContext(src.width(), src.height(), AV_PIX_FMT_ARGB, width, height,
                                 AV_PIX_FMT_ARGB, flags, nullptr, nullptr, nullptr);
  const std::uint8_t* in[4] = {src.pixels()};
  // The source rows may be padded, so their real length is passed on; the output rows are packed.
  const int inStride[4] = {src.rowBytes()};
  std::uint8_t* dst[4] = {out.data()};
  const int dstStride[4] = {width * 4};
  sws_scale(c, in, inStride, 0, src.height(), dst, dstStride);
  sws_freeContext(c);
  return out;
}

// One accuracy and direction with the filter expected of it. A scale of 0x8000 is one half and
// 0x20000 is two.
struct ScaleCase {
  std::uint32_t accuracy;
  lumora::Fixed scale;  // 16.16
  int expectedFlags;    // the documented filter of that accuracy and direction
  const char* name;
};

class MatrixScaling : public ::testing::TestWithParam<ScaleCase> {};

// Describes the source's own pixels as a raw image, plays them through a sequence whose matrix
// only scales, and compares the screen with a reference for the expected filter.
TEST_P(MatrixScaling, GivesTheFilterOfTheAccuracy) {
  const ScaleCase& c = GetParam();
  TestImage source(kWidth, kHeight, 64);  // padded rows: the description must carry them
  source.Paint(3);
  OwnedHandle desc(ops::NewHandleBlock(0));
  ASSERT_EQ(ops::DescribePixelMapImage(source.handle(), desc.h), 0);
  const auto* head = reinterpret_cast<const lumora::ImageDescription*>(*desc.h);
  EXPECT_EQ(head->cType, lumora::FourCharCode("raw "));
  // The size counts the padding, so it is more than width times four per row would give if the
  // rows are padded.
  EXPECT_EQ(head->dataSize, source.rowBytes() * kHeight);

  // The product is 16.16, and the shift drops its fraction: 512 * 0x8000 >> 16 is 256. The screen
  // gets exactly the scaled size, so the result fills it.
  const int w = int(std::int64_t{kWidth} * c.scale >> 16),
            h = int(std::int64_t{kHeight} * c.scale >> 16);
  Offscreen screen(w, h);
  const lumora::MatrixRecord m = ScaleAndMove(c.scale, c.scale);
  lumora::Word seq = 0;
  ASSERT_EQ(ops::BeginDecompressionSequence(&seq, desc.h, screen.world, nullptr, &m, 0, nullptr, 0,
                                            c.accuracy, nullptr),
            0);
  ASSERT_EQ(ops::DecompressSequenceFrameData(seq, reinterpret_cast<lumora::Ptr>(source.pixels()),
                                             head->dataSize, 0),
            0);
  EXPECT_EQ(ops::EndDecompressionSequence(seq), 0);
  if (c.expectedFlags == SWS_AREA || c.expectedFlags == SWS_BICUBIC) {
    // Our own filters: within one step of the exact values (their sums are
    // integers or 14-bit weights, rounded once or twice).
    const auto expected =
        c.expectedFlags == SWS_AREA
            ? ReferenceAreaAverage(source.pixels(), source.rowBytes(), kWidth, kHeight, w, h)
            : ReferenceCubic(source.pixels(), source.rowBytes(), kWidth, kHeight, w, h);
    EXPECT_LE(MaxDifference(expected.data(), w * 4, screen.pixels(), screen.rowBytes(), w, h), 1);
  } else {
    const auto expected = SwscaleReference(source, w, h, c.expectedFlags);
    EXPECT_EQ(MaxDifference(expected.data(), w * 4, screen.pixels(), screen.rowBytes(), w, h), 0);
  }
  // Another filter would give other pixels, so the accuracy is really chosen.
  const int other = c.expectedFlags == SWS_POINT ? SWS_BICUBIC : SWS_POINT;
  const auto different = SwscaleReference(source, w, h, other);
  EXPECT_GT(MaxDifference(different.data(), w * 4, screen.pixels(), screen.rowBytes(), w, h), 1);
}

// From 0x300 up the filter depends on direction: area average when halving, cubic when doubling.
// Below that, one filter serves both ways.
INSTANTIATE_TEST_SUITE_P(HalveAndDouble, MatrixScaling,
                         ::testing::Values(ScaleCase{0x000, 0x8000, SWS_POINT, "min_half"},
                                           ScaleCase{0x100, 0x8000, SWS_FAST_BILINEAR, "low_half"},
                                           ScaleCase{0x200, 0x8000, SWS_BILINEAR, "normal_half"},
                                           ScaleCase{0x300, 0x8000, SWS_AREA, "high_half"},
                                           ScaleCase{0x3FF, 0x8000, SWS_AREA, "max_half"},
                                           ScaleCase{0x000, 0x20000, SWS_POINT, "min_double"},
                                           ScaleCase{0x100, 0x20000, SWS_FAST_BILINEAR,
                                                     "low_double"},
                                           ScaleCase{0x200, 0x20000, SWS_BILINEAR, "normal_double"},
                                           ScaleCase{0x300, 0x20000, SWS_BICUBIC, "high_double"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MatrixPlacement, TranslationMovesTheImageAndClipsAtTheEdges) {
  TestImage source(64, 32);
  source.Paint();
  OwnedHandle desc(ops::NewHandleBlock(0));
  ASSERT_EQ(ops::DescribePixelMapImage(source.handle(), desc.h), 0);
  Offscreen screen(80, 40);
  // A known fill makes it visible where nothing was drawn.
  std::memset(screen.pixels(), 0x11, std::size_t(screen.rowBytes()) * 40);
  // Moved by (30, 20): the lower right part falls outside and is cut off.
  const lumora::MatrixRecord m = ScaleAndMove(0x10000, 0x10000, 30 << 16, 20 << 16);
  lumora::Word seq = 0;
  ASSERT_EQ(ops::BeginDecompressionSequence(&seq, desc.h, screen.world, nullptr, &m, 0, nullptr, 0,
                                            0x200, nullptr),
            0);
  ASSERT_EQ(ops::DecompressSequenceFrameData(seq, reinterpret_cast<lumora::Ptr>(source.pixels()),
                                             source.rowBytes() * 32, 0),
            0);
  ops::EndDecompressionSequence(seq);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x) {
      const std::uint8_t* got = screen.pixels() + std::size_t(y) * screen.rowBytes() + x * 4;
      // Screen pixel (30, 20) must be source pixel (0, 0). Of the 64 x 32 source, the upper left
      // 50 x 20 stay on the 80 x 40 screen.
      if (x >= 30 && y >= 20) {
        const std::uint8_t* want =
            source.pixels() + std::size_t(y - 20) * source.rowBytes() + (x - 30) * 4;
        ASSERT_EQ(std::memcmp(got, want, 4), 0) << x << "," << y;
      } else {
        ASSERT_EQ(got[1], 0x11) << x << "," << y;
      }
    }
}

TEST(MatrixPlacement, SourceRectangleDrawsOnlyThatPart) {
  TestImage source(64, 32);
  source.Paint();
  OwnedHandle desc(ops::NewHandleBlock(0));
  ASSERT_EQ(ops::DescribePixelMapImage(source.handle(), desc.h), 0);
  TestImage target(16, 8);
  const lumora::Rect part{4, 8, 12, 24};  // 16 x 8 from (8, 4)
  // With no destination rectangle the part goes to the whole target. Both are 16 x 8, so nothing
  // is scaled and the bytes can be compared directly.
  ASSERT_EQ(ops::DecompressImageInto(reinterpret_cast<lumora::Ptr>(source.pixels()), desc.h,
                                     target.handle(), &part, nullptr, 0, nullptr),
            0);
  // Target row y comes from source row y + 4, starting 8 pixels in.
  for (int y = 0; y < 8; ++y)
    EXPECT_EQ(std::memcmp(target.pixels() + y * target.rowBytes(),
                          source.pixels() + (y + 4) * source.rowBytes() + 8 * 4, 16 * 4),
              0)
        << "row " << y;
}

TEST(MatrixPlacement, DrawingLeavesEveryPixelOutsideTheRectangleAlone) {
  // 16-bit pixels of an odd width are where libswscale writes past its rows.
  TestImage source(47, 20);
  source.Paint();
  OwnedHandle desc(ops::NewHandleBlock(0));
  std::vector<char> data(1 << 16);
  ASSERT_EQ(
      ops::CompressImageInto(source.handle(), nullptr, 16, 0x200, lumora::FourCharCode("raw "),
                             nullptr, nullptr, 0, 0, nullptr, nullptr, desc.h, data.data()),
      0);
  TestImage target(64, 32);
  target.Clear(0x11111111);
  // The rectangle is 47 wide and 20 high, the size of the source, so the picture is placed without
  // scaling.
  const lumora::Rect where{4, 3, 24, 50};
  ASSERT_EQ(
      ops::DecompressImageInto(data.data(), desc.h, target.handle(), nullptr, &where, 0, nullptr),
      0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool inside = y >= 4 && y < 24 && x >= 3 && x < 50;
      const std::uint8_t* p = target.pixels() + y * target.rowBytes() + x * 4;
      if (inside) {
        // The 16-bit copy cannot hold the full colours, so inside only the first byte is checked:
        // 0xFF shows the pixel was drawn over the 0x11 fill.
        ASSERT_EQ(p[0], 0xFF) << x << "," << y;
      } else {
        // OR and AND together prove that all four bytes are 0x11. Bytes 11 11 10 11 would pass the
        // OR but give 0x10 in the AND.
        ASSERT_EQ(p[0] | p[1] | p[2] | p[3], 0x11) << x << "," << y;
        ASSERT_EQ(p[0] & p[1] & p[2] & p[3], 0x11) << x << "," << y;
      }
    }
}

TEST(MatrixPlacement, AnImageScaledIntoItsOwnMapIsReadAsItWas) {
  // The pixels of a map halved into the map itself, at the highest
  // accuracy, are those halved from a copy.
  for (const lumora::Rect where : {lumora::Rect{0, 0, 32, 64}, lumora::Rect{16, 32, 48, 96}}) {
    // The second rectangle is the hard one. Its row 16 is drawn over source row 16, which row 24
    // of the result still needs, since that row is halved from source rows 16 and 17.
    TestImage image(128, 64), copy(128, 64), expected(128, 64);
    image.Paint(2);
    std::memcpy(copy.pixels(), image.pixels(), std::size_t(image.rowBytes()) * 64);
    // The expected map starts with the same picture, so the comparison at the end also covers the
    // pixels outside the rectangle.
    std::memcpy(expected.pixels(), image.pixels(), std::size_t(image.rowBytes()) * 64);
    OwnedHandle desc(ops::NewHandleBlock(0));
    ASSERT_EQ(ops::DescribePixelMapImage(image.handle(), desc.h), 0);
    const auto size = reinterpret_cast<const lumora::ImageDescription*>(*desc.h)->dataSize;
    ASSERT_EQ(ops::DecompressImageInto(reinterpret_cast<lumora::Ptr>(image.pixels()), desc.h,
                                       image.handle(), nullptr, &where, 0, nullptr),
              0);
    // The description made for the first map fits the copy as well, since both have the same size
    // and row length.
    ASSERT_EQ(ops::DecompressImageInto(reinterpret_cast<lumora::Ptr>(copy.pixels()), desc.h,
                                       expected.handle(), nullptr, &where, 0, nullptr),
              0);
    EXPECT_GT(size, 0);
    EXPECT_EQ(MaxDifference(expected.pixels(), expected.rowBytes(), image.pixels(),
                            image.rowBytes(), 128, 64),
              0);
  }
}

TEST(MatrixPlacement, IndexedMapsGetTheNearestColoursOfTheirTable) {
  TestImage source(32, 16);
  // Four stripes, each 8 pixels wide, in colours written as 0xAARRGGBB. The shifts below store the
  // highest byte first, which gives ARGB in memory.
  const std::uint32_t colours[] = {0xFFFF0000, 0xFFFFFFFF, 0xFF336699, 0xFF000000};
  for (int i = 0; i < 4; ++i)
    for (int y = 0; y < 16; ++y)
      for (int x = i * 8; x < i * 8 + 8; ++x) {
        std::uint8_t* p = source.pixels() + y * source.rowBytes() + x * 4;
        for (int k = 0; k < 4; ++k) p[k] = std::uint8_t(colours[i] >> (24 - 8 * k));
      }
  OwnedHandle desc(ops::NewHandleBlock(0));
  ASSERT_EQ(ops::DescribePixelMapImage(source.handle(), desc.h), 0);
  lumora::GWorldPtr world = nullptr;
  const lumora::Rect r{0, 0, 16, 32};
  ASSERT_EQ(ops::NewOffscreenImage(&world, 8, &r, nullptr, nullptr, 0), 0);
  lumora::PixMapHandle pm = ops::GetOffscreenPixelMap(world);
  ASSERT_EQ(ops::DecompressImageInto(reinterpret_cast<lumora::Ptr>(source.pixels()), desc.h, pm,
                                     nullptr, nullptr, 0, nullptr),
            0);
  const auto* table = reinterpret_cast<const lumora::ColorTable*>(*(*pm)->pmTable);
  // Samples row 5 at the fourth pixel of each stripe, column 19 for the third, well away from the
  // borders between colours. The comparison is exact, so the map's table must hold all four
  // colours.
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t index =
        reinterpret_cast<std::uint8_t*>((*pm)->baseAddr)[5 * lumora::RowBytesOf(**pm) + i * 8 + 3];
    // Table colours have 16 bits a channel; the high byte is the one to compare.
    const lumora::RGBColor& c = table->ctTable[index].rgb;
    EXPECT_EQ(c.red >> 8, int((colours[i] >> 16) & 0xFF)) << i;
    EXPECT_EQ(c.green >> 8, int((colours[i] >> 8) & 0xFF)) << i;
    EXPECT_EQ(c.blue >> 8, int(colours[i] & 0xFF)) << i;
  }
  ops::DisposeOffscreen(world);
}

TEST(MatrixPlacement, JpegHalvedAgreesWithFfmpegScaleFilter) {
  TestImage source(256, 256);
  source.Paint(1);
  OwnedHandle desc(ops::NewHandleBlock(0));
  std::int32_t bound = 0;
  ASSERT_EQ(ops::MaxCompressedSizeFor(source.handle(), nullptr, 0, 0x200,
                                      lumora::FourCharCode("jpeg"), nullptr, &bound),
            0);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(bound));
  ASSERT_EQ(ops::CompressImageInto(source.handle(), nullptr, 0, 0x200, lumora::FourCharCode("jpeg"),
                                   nullptr, nullptr, 0, 0, nullptr, nullptr, desc.h,
                                   reinterpret_cast<lumora::Ptr>(data.data())),
            0);
  // The buffer was sized by the upper bound. It is cut to the real length because both the
  // sequence and the movie take their frame size from the vector.
  data.resize(std::size_t(reinterpret_cast<lumora::ImageDescription*>(*desc.h)->dataSize));
  Offscreen screen(128, 128);
  const lumora::MatrixRecord m = ScaleAndMove(0x8000, 0x8000);
  lumora::Word seq = 0;
  // Accuracy 0x200 stands for the bilinear filter, the same one ffmpeg is told to use below.
  ASSERT_EQ(ops::BeginDecompressionSequence(&seq, desc.h, screen.world, nullptr, &m, 0, nullptr, 0,
                                            0x200, nullptr),
            0);
  ASSERT_EQ(ops::DecompressSequenceFrameData(seq, reinterpret_cast<lumora::Ptr>(data.data()),
                                             std::int32_t(data.size()), 0),
            0);
  ops::EndDecompressionSequence(seq);
  testing_support::TempDir dir;
  // The same compressed bytes and description go into a movie, so ffmpeg decodes and halves the
  // very data the sequence drew.
  WriteMovie(dir / "tile.mov", DescriptionBytes(desc.h), {data});
  const auto frames =
      FfmpegDecodeArgb(dir / "tile.mov", 128, 128, {"-vf", "scale=128:128:flags=bilinear"});
  ASSERT_EQ(frames.size(), 1u);
  // No difference is allowed, so the JPEG decoding and the colour conversion must agree with
  // ffmpeg as well as the scaling.
  EXPECT_EQ(MaxDifference(frames[0].data(), 128 * 4, screen.pixels(), screen.rowBytes(), 128, 128),
            0);
}

}  // namespace
