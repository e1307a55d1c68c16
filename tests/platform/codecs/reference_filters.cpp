/*
 * Resamples four-byte pixels by brute force, slowly but simply enough to check by eye. The area
 * average visits the source pixels under each result pixel in one pass with integer weights and
 * divides once at the end. The cubic filter works in two passes, rows and then columns, and turns
 * to bytes only after the second. Both treat the four channels alike, and both need a source at
 * least one pixel wide and high.
 */
#include "reference_filters.h"

#include <algorithm>
#include <cmath>

namespace codec_tests {
namespace {

// The weight of a sample at distance x. Halfway between two pixels the four taps get -0.075,
// 0.575, 0.575 and -0.075, which sum to 1, so flat areas keep their value.
double Cubic(double x) {
  constexpr double c = 0.6;
  x = std::fabs(x);
  if (x < 1) return ((12 - 6 * c) * x * x * x + (-18 + 6 * c) * x * x + 6) / 6;
  if (x < 2) return c * (-x * x * x + 5 * x * x - 8 * x + 4);
  return 0;
}

// The negative weights can carry a sum below 0 or above 255, so it is clamped before the cast,
// which would otherwise wrap.
std::uint8_t ToByte(double v) {
  return std::uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

}  // namespace

std::vector<std::uint8_t> ReferenceAreaAverage(const std::uint8_t* pixels, int stride, int width,
                                               int height, int toWidth, int toHeight) {
  // In whole units: a result pixel spans toWidth x toHeight of them per
  // source pixel, so every overlap is a whole number and the mean (rounded,
  // halves up) is exact.
  const auto overlap = [](std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
    // Spans that do not meet give a negative difference, which counts as no overlap.
    return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
  };
  // The weights of one result pixel add up to this. Shrinking 3 pixels to 2, the first result
  // spans units 0 to 3 and takes 2 parts of source pixel 0 and 1 part of pixel 1.
  const std::int64_t total = std::int64_t{width} * height;
  std::vector<std::uint8_t> out(std::size_t(toWidth) * toHeight * 4);
  for (int y = 0; y < toHeight; ++y)
    for (int x = 0; x < toWidth; ++x)
      for (int c = 0; c < 4; ++c) {
        std::int64_t sum = 0;
        for (int v = 0; v < height; ++v) {
          const std::int64_t down =
              overlap(std::int64_t{v} * toHeight, std::int64_t{v + 1} * toHeight,
                      std::int64_t{y} * height, std::int64_t{y + 1} * height);
          if (down == 0) continue;
          for (int h = 0; h < width; ++h) {
            const std::int64_t across =
                overlap(std::int64_t{h} * toWidth, std::int64_t{h + 1} * toWidth,
                        std::int64_t{x} * width, std::int64_t{x + 1} * width);
            sum += across * down * pixels[std::size_t(v) * stride + h * 4 + c];
          }
        }
        out[(std::size_t(y) * toWidth + x) * 4 + c] = std::uint8_t((sum + total / 2) / total);
      }
  return out;
}

std::vector<std::uint8_t> ReferenceCubic(const std::uint8_t* pixels, int stride, int width,
                                         int height, int toWidth, int toHeight) {
  // Across first, kept in doubles, then down.
  std::vector<double> rows(std::size_t(height) * toWidth * 4);
  for (int v = 0; v < height; ++v)
    for (int x = 0; x < toWidth; ++x) {
      // Pixel centres are matched, not corners. When doubling, result 0 lies at -0.25, so base is
      // -1 and the taps are -2 to 1.
      const double centre = (x + 0.5) * width / toWidth - 0.5;
      const int base = int(std::floor(centre));
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (int k = -1; k <= 2; ++k) {
          // Only the index is clamped. The weight below still uses the unclamped distance, which
          // is what repeats the edge pixel.
          const int h = std::clamp(base + k, 0, width - 1);
          sum += Cubic(centre - (base + k)) * pixels[std::size_t(v) * stride + h * 4 + c];
        }
        rows[(std::size_t(v) * toWidth + x) * 4 + c] = sum;
      }
    }
  std::vector<std::uint8_t> out(std::size_t(toWidth) * toHeight * 4);
  for (int y = 0; y < toHeight; ++y) {
    const double centre = (y + 0.5) * height / toHeight - 0.5;
    const int base = int(std::floor(centre));
    for (int i = 0; i < toWidth * 4; ++i) {
      double sum = 0;
      for (int k = -1; k <= 2; ++k) {
        const int v = std::clamp(base + k, 0, height - 1);
        sum += Cubic(centre - (base + k)) * rows[std::size_t(v) * toWidth * 4 + i];
      }
      out[std::size_t(y) * toWidth * 4 + i] = ToByte(sum);
    }
  }
  return out;
}

}  // namespace codec_tests
