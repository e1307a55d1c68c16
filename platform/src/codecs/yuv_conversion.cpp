#include "codecs/yuv_conversion.h"

#include <algorithm>
#include <cstdint>

#include "codecs/band_pool.h"
#include "codecs/vector_kernels.h"

namespace lumora::platform::codecs {
namespace {

// Large pictures are converted in bands of at least this many pairs of rows.
constexpr int kMinBandPairs = 16;

// BT.601 weights in 16-bit fixed point; each row of them sums to 65536 (Y)
// or to 0 (Cb, Cr).
constexpr std::int32_t kYr = 19595, kYg = 38470, kYb = 7471;
constexpr std::int32_t kCbR = -11059, kCbG = -21709, kCbB = 32768;
constexpr std::int32_t kCrR = 32768, kCrG = -27439, kCrB = -5329;

// One row of luma.
LUMORA_KERNEL_BODY void LumaRowBody(const std::uint8_t* argb, std::uint8_t* y, int width) {
  for (int x = 0; x < width; ++x) {
    const std::int32_t r = argb[4 * x + 1], g = argb[4 * x + 2], b = argb[4 * x + 3];
    y[x] = std::uint8_t((kYr * r + kYg * g + kYb * b + 32768) >> 16);
  }
}
LUMORA_DISPATCHED(LumaRow, (const std::uint8_t* argb, std::uint8_t* y, int width), (argb, y, width))

LUMORA_KERNEL_BODY std::uint8_t Chroma(std::int32_t r, std::int32_t g, std::int32_t b,
                                       std::int32_t kr, std::int32_t kg, std::int32_t kb) {
  // Sums of four pixels: 2 more bits; 128 is the zero of chroma.
  const std::int32_t v = (kr * r + kg * g + kb * b + (1 << 17)) >> 18;
  return std::uint8_t(std::clamp(v + 128, 0, 255));
}

// Chroma of the whole 2 x 2 blocks of two rows of pixels.
LUMORA_KERNEL_BODY void ChromaPairsBody(const std::uint8_t* top, const std::uint8_t* bottom,
                                        std::uint8_t* cb, std::uint8_t* cr, int pairs) {
  for (int x = 0; x < pairs; ++x) {
    const std::uint8_t* t = top + 8 * x;
    const std::uint8_t* b = bottom + 8 * x;
    const std::int32_t red = t[1] + t[5] + b[1] + b[5];
    const std::int32_t green = t[2] + t[6] + b[2] + b[6];
    const std::int32_t blue = t[3] + t[7] + b[3] + b[7];
    cb[x] = Chroma(red, green, blue, kCbR, kCbG, kCbB);
    cr[x] = Chroma(red, green, blue, kCrR, kCrG, kCrB);
  }
}
LUMORA_DISPATCHED(ChromaPairs,
                  (const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* cb,
                   std::uint8_t* cr, int pairs),
                  (top, bottom, cb, cr, pairs))

// One row of chroma from two rows of pixels (the same row twice at an odd
// bottom); the last pixel of an odd width pairs with itself.
void ChromaRow(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* cb,
               std::uint8_t* cr, int width) {
  ChromaPairs(top, bottom, cb, cr, width / 2);
  if (width % 2) {
    const std::uint8_t* t = top + 4 * (width - 1);
    const std::uint8_t* b = bottom + 4 * (width - 1);
    const std::int32_t red = 2 * (t[1] + b[1]), green = 2 * (t[2] + b[2]), blue = 2 * (t[3] + b[3]);
    cb[width / 2] = Chroma(red, green, blue, kCbR, kCbG, kCbB);
    cr[width / 2] = Chroma(red, green, blue, kCrR, kCrG, kCrB);
  }
}

}  // namespace

bool IsOwnYuvConversion(const Picture& s, const Picture& d) {
  return s.format == AV_PIX_FMT_ARGB && d.format == AV_PIX_FMT_YUVJ420P && s.width == d.width &&
         s.height == d.height && s.width > 0 && s.height > 0 && s.linesize[0] >= 4 * s.width;
}

void ArgbToFullRangeYuv420(const Picture& s, const Picture& d) {
  // Rows of chroma pairs in bands side by side for large pictures: each band
  // writes only its own rows.
  const int pairs = (s.height + 1) / 2;
  const int bands = std::int64_t{s.width} * s.height >= kBandedPixels
                        ? std::clamp(pairs / kMinBandPairs, 1, BandsWorthMaking())
                        : 1;
  const int perBand = (pairs + bands - 1) / bands;
  const auto convert = [&](int band) {
    const int first = band * perBand, end = std::min(pairs, first + perBand);
    for (int y = 2 * first; y < std::min(2 * end, s.height); ++y)
      LumaRow(s.data[0] + std::ptrdiff_t{y} * s.linesize[0],
              d.data[0] + std::ptrdiff_t{y} * d.linesize[0], s.width);
    for (int y = first; y < end; ++y) {
      const std::uint8_t* top = s.data[0] + std::ptrdiff_t{2 * y} * s.linesize[0];
      const std::uint8_t* bottom =
          s.data[0] + std::ptrdiff_t{std::min(2 * y + 1, s.height - 1)} * s.linesize[0];
      ChromaRow(top, bottom, d.data[1] + std::ptrdiff_t{y} * d.linesize[1],
                d.data[2] + std::ptrdiff_t{y} * d.linesize[2], s.width);
    }
  };
  if (bands == 1)
    convert(0);
  else
    RunInBands(bands, convert);
}

}  // namespace lumora::platform::codecs
