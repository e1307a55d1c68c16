// 16.16 and 2.30 fixed-point arithmetic of the platform. Results that do not
// fit saturate to 0x7FFFFFFF or 0x80000000, as the classic platform's did;
// a division by zero saturates toward the sign of the dividend. Rounding is
// to nearest, halves away from zero.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace lumora::platform::fixed {

inline constexpr Fixed kFixedOne = 0x00010000;
inline constexpr Fract kFractOne = 0x40000000;
inline constexpr Fixed kFixedMax = 0x7FFFFFFF;
inline constexpr Fixed kFixedMin = static_cast<Fixed>(0x80000000u);

// Clamps a wide value into the 32-bit range.
Fixed Saturate(std::int64_t value);

// Rounds value / 2^shift to nearest and saturates.
Fixed RoundShift(std::int64_t value, int shift);

// numerator / denominator scaled by 2^shift (at most 30), rounded and saturated.
Fixed Divide(std::int32_t numerator, std::int32_t denominator, int shift);

// A double scaled by 2^shift, rounded and saturated; NaN gives 0.
Fixed FromDouble(double value, int shift);
inline double ToDouble(std::int32_t value, int shift) {
  return static_cast<double>(value) / static_cast<double>(std::int64_t{1} << shift);
}

Fixed Multiply(Fixed a, Fixed b);  // 16.16 x 16.16
Fixed DivideFixed(Fixed a, Fixed b);
Fixed FromInteger(std::int32_t n);
Fixed Ratio(std::int32_t numerator, std::int32_t denominator);
std::int32_t RoundToInteger(Fixed value);

}  // namespace lumora::platform::fixed
