#include "reference_filters.h"

#include <algorithm>
#include <cmath>

namespace codec_tests {
namespace {

double Cubic(double x) {
  constexpr double c = 0.6;
  x = std::fabs(x);
  if (x < 1) return ((12 - 6 * c) * x * x * x + (-18 + 6 * c) * x * x + 6) / 6;
  if (x < 2) return c * (-x * x * x + 5 * x * x - 8 * x + 4);
  return 0;
}

std::uint8_t ToByte(double v) {
  return std::uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

}  // namespace

std::vector<std::uint8_t> ReferenceAreaAverage(const std::uint8_t* pixels, int stride, int width,
                                               int height, int toWidth, int toHeight) {
  std::vector<std::uint8_t> out(std::size_t(toWidth) * toHeight * 4);
  for (int y = 0; y < toHeight; ++y)
    for (int x = 0; x < toWidth; ++x) {
      const double x0 = double(x) * width / toWidth, x1 = double(x + 1) * width / toWidth;
      const double y0 = double(y) * height / toHeight, y1 = double(y + 1) * height / toHeight;
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (int v = int(y0); v < int(std::ceil(y1)); ++v)
          for (int h = int(x0); h < int(std::ceil(x1)); ++h) {
            const double across = std::min<double>(h + 1, x1) - std::max<double>(h, x0);
            const double down = std::min<double>(v + 1, y1) - std::max<double>(v, y0);
            sum += across * down * pixels[std::size_t(v) * stride + h * 4 + c];
          }
        out[(std::size_t(y) * toWidth + x) * 4 + c] = ToByte(sum / ((x1 - x0) * (y1 - y0)));
      }
    }
  return out;
}

std::vector<std::uint8_t> ReferenceCubic(const std::uint8_t* pixels, int stride, int width,
                                         int height, int toWidth, int toHeight) {
  // Across first, kept in doubles, then down.
  std::vector<double> rows(std::size_t(height) * toWidth * 4);
  for (int v = 0; v < height; ++v)
    for (int x = 0; x < toWidth; ++x) {
      const double centre = (x + 0.5) * width / toWidth - 0.5;
      const int base = int(std::floor(centre));
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (int k = -1; k <= 2; ++k) {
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
