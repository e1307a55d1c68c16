/*
 * Checks the blur filter against a slow, direct computation of the same result. MakeImage fills a
 * buffer with seeded random bytes, Image::Map describes that buffer to BlurPixels, and Reference
 * works out the expected bytes from an untouched copy, so both can be compared byte for byte.
 * Further tests cover flat colour, row edges, a row length that is too small and a failed
 * allocation. The last one uses an offscreen port, whose pixels live in host memory.
 */
#include "model/blur_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <random>
#include <vector>

#include "host/host_ops.h"

namespace vrx::model {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An image buffer with the layout of a pixel map: `pad` spare bytes after
// each row and the pixels starting `left` pixels into the row.
struct Image {
  // `left` counts pixels but `pad` counts bytes. With width 5, left 2, pad 8 and 32 bits, a row
  // has (2 + 5) * 4 + 8 = 36 bytes and its first pixel begins at byte 8.
  std::int32_t width, height, pixelSize, left, pad;
  Bytes bytes;

  std::int32_t Bpp() const { return pixelSize / 8; }
  std::int32_t RowBytes() const { return (left + width) * Bpp() + pad; }
  // The bounds run top, left, bottom, right. The top is 3 although row 0 sits at the start of the
  // buffer, so a filter that used the top as a row offset would fail the comparisons.
  lumora::PixMap Map() const {
    lumora::PixMap m{};
    m.rowBytes = std::uint16_t(lumora::kPixMapRowBytesFlag | RowBytes());
    m.bounds = {3, std::int16_t(left), std::int16_t(3 + height), std::int16_t(left + width)};
    m.pixelSize = std::int16_t(pixelSize);
    return m;
  }
  std::uint8_t& At(std::int32_t x, std::int32_t y, std::int32_t c) {
    return bytes[std::size_t(y * RowBytes() + (left + x) * Bpp() + c)];
  }
  std::uint8_t At(std::int32_t x, std::int32_t y, std::int32_t c) const {
    return bytes[std::size_t(y * RowBytes() + (left + x) * Bpp() + c)];
  }
};

Image MakeImage(std::int32_t w, std::int32_t h, std::int32_t pixelSize, std::int32_t left,
                std::int32_t pad, unsigned seed) {
  Image img{w, h, pixelSize, left, pad, {}};
  // Padding, left margin and alpha get random values too, so that a stray write there can be
  // noticed. A negative height gives an empty buffer.
  img.bytes.resize(std::size_t(img.RowBytes() * std::max(h, 0)));
  std::mt19937 rng(seed);
  for (auto& b : img.bytes) b = std::uint8_t(rng());
  return img;
}

// The filter as a plain computation: each row from its unfiltered
// neighbours, wrapping at the top, except that the last row's lower
// neighbour is the already filtered first row.
Image Reference(const Image& in) {
  Image out = in;
  // A single row must return here, as it has no row 1 to use as lower neighbour.
  if (in.height < 2 || (in.pixelSize != 8 && in.pixelSize != 32)) return out;
  Image src = in;
  const std::int32_t first = in.Bpp() == 4 ? 1 : 0;
  auto filterRow = [&](std::int32_t y, Image& up, std::int32_t uy, Image& mid, std::int32_t my,
                       Image& low, std::int32_t ly) {
    for (std::int32_t c = first; c < in.Bpp(); ++c) {
      for (std::int32_t x = 0; x < in.width; ++x) {
        std::int32_t v;
        // Tested before the right edge so that a one-pixel row keeps its value instead of reading
        // x - 1. With two pixels, the second becomes the first.
        if (x == 0) {
          v = mid.At(0, my, c);
        } else if (x == in.width - 1) {
          v = mid.At(x - 1, my, c);
        } else {
          // The weights add up to 39, so the result stays within a byte: 255 everywhere gives 9945
          // / 39 = 255. The division drops the fraction, so a sum of 77 gives 1.
          const std::int32_t s =
              3 * up.At(x - 1, uy, c) + 5 * up.At(x, uy, c) + 3 * up.At(x + 1, uy, c) +
              5 * mid.At(x - 1, my, c) + 7 * mid.At(x, my, c) + 5 * mid.At(x + 1, my, c) +
              3 * low.At(x - 1, ly, c) + 5 * low.At(x, ly, c) + 3 * low.At(x + 1, ly, c);
          v = s / 39;
        }
        out.At(x, y, c) = std::uint8_t(v);
      }
    }
  };
  const std::int32_t h = in.height;
  filterRow(0, src, h - 1, src, 0, src, 1);
  for (std::int32_t y = 1; y <= h - 2; ++y) filterRow(y, src, y - 1, src, y, src, y + 1);
  // Reads row 0 of `out`, which must be finished by now. With two rows the loop above does not
  // run, and row 1 has the original row 0 above it and the filtered one below.
  filterRow(h - 1, src, h - 2, src, h - 1, out, 0);
  return out;
}

struct BlurCase {
  friend void PrintTo(const BlurCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::int32_t width, height, pixelSize, left, pad;
  bool changes;  // whether the image is filtered at all
};

class BlurTest : public ::testing::TestWithParam<BlurCase> {};

TEST_P(BlurTest, MatchesPlainComputation) {
  const BlurCase& c = GetParam();
  Image img = MakeImage(c.width, c.height, c.pixelSize, c.left, c.pad, 7);
  const Image original = img;
  const Image expected = Reference(img);
  BlurPixels(img.Map(), reinterpret_cast<lumora::Ptr>(img.bytes.data()));
  EXPECT_EQ(img.bytes, expected.bytes);
  // Without this, the comparison above would also pass if both computations left the image alone.
  EXPECT_EQ(img.bytes != original.bytes, c.changes);
  // Alpha, the bytes left of the pixels and the spare bytes stay.
  Image check = img;
  for (std::int32_t y = 0; y < c.height; ++y) {
    for (std::int32_t b = 0; b < check.RowBytes(); ++b) {
      // In the LeftOffset case bytes 0 to 7 give negative values, 8 to 27 are pixels with alpha at
      // 8, 12, 16, 20 and 24, and 28 to 35 are spare.
      const std::int32_t inPixels = b - c.left * check.Bpp();
      const bool pixelByte = inPixels >= 0 && inPixels < c.width * check.Bpp();
      const bool alpha = check.Bpp() == 4 && inPixels % 4 == 0;
      if (!pixelByte || alpha) {
        const std::size_t at = std::size_t(y * check.RowBytes() + b);
        EXPECT_EQ(img.bytes[at], original.bytes[at]) << "row " << y << " byte " << b;
      }
    }
  }
}

// One column stays as it is because its pixel counts as the left edge, while two columns already
// change. The names become test name suffixes and must be unique.
INSTANTIATE_TEST_SUITE_P(Images, BlurTest,
                         ::testing::Values(BlurCase{"OneByOne", 1, 1, 32, 0, 0, false},
                                           BlurCase{"OneRow", 9, 1, 32, 0, 0, false},
                                           BlurCase{"OneRow8", 9, 1, 8, 0, 0, false},
                                           BlurCase{"TwoRows", 6, 2, 32, 0, 0, true},
                                           BlurCase{"ThreeByThree", 3, 3, 32, 0, 0, true},
                                           BlurCase{"OddWidth", 7, 5, 32, 0, 4, true},
                                           BlurCase{"OneColumn", 1, 4, 32, 0, 0, false},
                                           BlurCase{"TwoColumns", 2, 4, 32, 0, 0, true},
                                           BlurCase{"EightBit", 11, 6, 8, 0, 3, true},
                                           BlurCase{"EightBitTwoRows", 5, 2, 8, 0, 0, true},
                                           BlurCase{"LeftOffset", 5, 4, 32, 2, 8, true},
                                           BlurCase{"LeftOffset8", 6, 3, 8, 3, 1, true},
                                           BlurCase{"SixteenBitUntouched", 8, 4, 16, 0, 0, false}),
                         [](const auto& info) { return info.param.name; });

// A sum here is 39 * 200 = 7800, which divides to exactly 200, so weights that do not match the
// divisor would show.
TEST(Blur, UniformImageIsUnchanged) {
  Image img = MakeImage(10, 6, 32, 0, 0, 1);
  std::fill(img.bytes.begin(), img.bytes.end(), std::uint8_t(200));
  const Bytes before = img.bytes;
  BlurPixels(img.Map(), reinterpret_cast<lumora::Ptr>(img.bytes.data()));
  EXPECT_EQ(img.bytes, before);
}

TEST(Blur, EdgePixelsOfEachRow) {
  Image img = MakeImage(6, 4, 8, 0, 0, 3);
  const Image original = img;
  BlurPixels(img.Map(), reinterpret_cast<lumora::Ptr>(img.bytes.data()));
  for (std::int32_t y = 0; y < 4; ++y) {
    EXPECT_EQ(img.At(0, y, 0), original.At(0, y, 0)) << y;
    // The last pixel takes the unfiltered value of its left neighbour.
    EXPECT_EQ(img.At(5, y, 0), original.At(4, y, 0)) << y;
  }
}

TEST(Blur, RowsThatDoNotFitTheirRowBytesAreLeftAlone) {
  Image img = MakeImage(8, 4, 32, 0, 0, 5);
  lumora::PixMap map = img.Map();
  map.rowBytes = std::uint16_t(lumora::kPixMapRowBytesFlag | (8 * 4 - 4));  // one pixel short
  const Bytes before = img.bytes;
  BlurPixels(map, reinterpret_cast<lumora::Ptr>(img.bytes.data()));
  EXPECT_EQ(img.bytes, before);
}

// The platform reads its fault hook once per process: the attempt runs in a
// child where the work buffer is the first allocation, and fails.
TEST(BlurDeathTest, NoWorkBufferLeavesTheImage) {
  // In this style the child starts the test binary afresh instead of carrying on from a fork, so
  // it does not inherit a hook the parent has already read.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("LUMORA_FAULT", "alloc:1", 1);
  EXPECT_EXIT(
      {
        Image img = MakeImage(6, 4, 32, 0, 0, 9);
        const Bytes before = img.bytes;
        BlurPixels(img.Map(), reinterpret_cast<lumora::Ptr>(img.bytes.data()));
        std::_Exit(img.bytes == before ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  unsetenv("LUMORA_FAULT");
}

TEST(Blur, OffscreenPortThroughTheHost) {
  BlurPixelMap(nullptr);  // nothing to do
  lumora::GWorldPtr port = nullptr;
  const lumora::Rect bounds{0, 0, 5, 7};
  ASSERT_EQ(host::NewOffscreenImage(&port, 32, &bounds, nullptr, nullptr, 0), 0);
  lumora::PixMapHandle pm = host::GetOffscreenPixelMap(port);
  ASSERT_NE(pm, nullptr);
  ASSERT_TRUE(host::LockOffscreenPixels(pm));
  auto* base = reinterpret_cast<std::uint8_t*>(host::GetPixelMapBase(pm));
  const std::int32_t rowBytes = lumora::RowBytesOf(**pm);
  // The port picks its own row length. Whatever exceeds the 28 pixel bytes becomes `pad`, so
  // Reference steps from row to row as the port does.
  Image img{7, 5, 32, 0, rowBytes - 7 * 4, {}};
  img.bytes.resize(std::size_t(rowBytes * 5));
  std::mt19937 rng(11);
  for (auto& b : img.bytes) b = std::uint8_t(rng());
  std::copy(img.bytes.begin(), img.bytes.end(), base);
  host::UnlockOffscreenPixels(pm);
  const Image expected = Reference(img);
  BlurPixelMap(port);
  // The pixels were unlocked in the meantime and may have moved, so the address is fetched again.
  base = reinterpret_cast<std::uint8_t*>(host::GetPixelMapBase(pm));
  EXPECT_EQ(Bytes(base, base + img.bytes.size()), expected.bytes);
  host::DisposeOffscreen(port);
}

}  // namespace
}  // namespace vrx::model
