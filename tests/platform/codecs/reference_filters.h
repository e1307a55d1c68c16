// The two filters of the highest accuracies, computed the plain way straight
// from their definitions, for comparison with what the platform draws: the
// exact area average of a shrink (in whole numbers, rounded halves up), and
// the cubic convolution (B = 0, C = 0.6) of an enlargement with the edge
// pixels repeated beyond the picture (in doubles).
#pragma once

#include <cstdint>
#include <vector>

namespace codec_tests {

// Both read ARGB rows of `stride` bytes and give tightly packed ARGB rows.
std::vector<std::uint8_t> ReferenceAreaAverage(const std::uint8_t* pixels, int stride, int width,
                                               int height, int toWidth, int toHeight);
std::vector<std::uint8_t> ReferenceCubic(const std::uint8_t* pixels, int stride, int width,
                                         int height, int toWidth, int toHeight);

}  // namespace codec_tests
