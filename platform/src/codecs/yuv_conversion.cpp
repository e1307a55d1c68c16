#include "codecs/yuv_conversion.h"

#include <algorithm>
#include <cstdint>

namespace lumora::platform::codecs {
namespace {

// BT.601 weights in 16-bit fixed point; each row of them sums to 65536 (Y)
// or to 0 (Cb, Cr).
constexpr std::int32_t kYr = 19595, kYg = 38470, kYb = 7471;
constexpr std::int32_t kCbR = -11059, kCbG = -21709, kCbB = 32768;
constexpr std::int32_t kCrR = 32768, kCrG = -27439, kCrB = -5329;

// One row of luma.
__attribute__((target_clones("avx2", "default"), optimize("O3"))) void LumaRow(
    const std::uint8_t* argb, std::uint8_t* y, int width) {
  for (int x = 0; x < width; ++x) {
    const std::int32_t r = argb[4 * x + 1], g = argb[4 * x + 2], b = argb[4 * x + 3];
    y[x] = std::uint8_t((kYr * r + kYg * g + kYb * b + 32768) >> 16);
  }
}

std::uint8_t Chroma(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t kr,
                    std::int32_t kg, std::int32_t kb) {
  // Sums of four pixels: 2 more bits; 128 is the zero of chroma.
  const std::int32_t v = (kr * r + kg * g + kb * b + (1 << 17)) >> 18;
  return std::uint8_t(std::clamp(v + 128, 0, 255));
}

// One row of chroma from two rows of pixels (the same row twice at an odd
// bottom).
void ChromaRow(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* cb,
               std::uint8_t* cr, int width) {
  for (int x = 0; x < (width + 1) / 2; ++x) {
    const int left = 2 * x, right = std::min(2 * x + 1, width - 1);
    std::int32_t sum[3];
    for (int c = 0; c < 3; ++c)
      sum[c] = top[4 * left + 1 + c] + top[4 * right + 1 + c] + bottom[4 * left + 1 + c] +
               bottom[4 * right + 1 + c];
    cb[x] = Chroma(sum[0], sum[1], sum[2], kCbR, kCbG, kCbB);
    cr[x] = Chroma(sum[0], sum[1], sum[2], kCrR, kCrG, kCrB);
  }
}

}  // namespace

bool IsOwnYuvConversion(const Picture& s, const Picture& d) {
  return s.format == AV_PIX_FMT_ARGB && d.format == AV_PIX_FMT_YUVJ420P && s.width == d.width &&
         s.height == d.height && s.width > 0 && s.height > 0 && s.linesize[0] >= 4 * s.width;
}

void ArgbToFullRangeYuv420(const Picture& s, const Picture& d) {
  for (int y = 0; y < s.height; ++y)
    LumaRow(s.data[0] + std::ptrdiff_t{y} * s.linesize[0],
            d.data[0] + std::ptrdiff_t{y} * d.linesize[0], s.width);
  for (int y = 0; y < (s.height + 1) / 2; ++y) {
    const std::uint8_t* top = s.data[0] + std::ptrdiff_t{2 * y} * s.linesize[0];
    const std::uint8_t* bottom =
        s.data[0] + std::ptrdiff_t{std::min(2 * y + 1, s.height - 1)} * s.linesize[0];
    ChromaRow(top, bottom, d.data[1] + std::ptrdiff_t{y} * d.linesize[1],
              d.data[2] + std::ptrdiff_t{y} * d.linesize[2], s.width);
  }
}

}  // namespace lumora::platform::codecs
