/*
 * Fixed-point arithmetic carried out in 64-bit integers and narrowed to 32 bits as the last step.
 * Products and whole numbers are narrowed by Saturate, quotients by Divide's own limits, and
 * doubles by FromDouble. Nothing here reports an error: a result out of range comes back as the
 * nearer limit.
 */
#include "fixed/fixed_math.h"

#include <cmath>
#include <limits>

namespace lumora::platform::fixed {

Fixed Saturate(std::int64_t value) {
  if (value > kFixedMax) return kFixedMax;
  if (value < kFixedMin) return kFixedMin;
  return static_cast<Fixed>(value);
}

Fixed RoundShift(std::int64_t value, int shift) {
  // The shift must be at least 1, since half is a shift by one less. With shift 16, 0x18000 (1.5)
  // plus 0x8000 gives 2, and -0x18000 gives -2.
  const std::int64_t half = std::int64_t{1} << (shift - 1);
  // Rounds the magnitude so that halves go away from zero on both sides.
  const std::int64_t magnitude = ((value < 0 ? -value : value) + half) >> shift;
  return Saturate(value < 0 ? -magnitude : magnitude);
}

Fixed Divide(std::int32_t numerator, std::int32_t denominator, int shift) {
  if (denominator == 0) return numerator < 0 ? kFixedMin : kFixedMax;
  // |numerator| <= 2^31 and shift <= 30 keep the scaled value inside 62 bits.
  const bool negative = (numerator < 0) != (denominator < 0);
  const std::int64_t wideN = numerator, wideD = denominator;
  const std::uint64_t n = static_cast<std::uint64_t>(wideN < 0 ? -wideN : wideN) << shift;
  const std::uint64_t d = static_cast<std::uint64_t>(wideD < 0 ? -wideD : wideD);
  const std::uint64_t q = (n + d / 2) / d;
  // The negative side reaches one further: a magnitude of 2^31 is kept as kFixedMin but becomes
  // kFixedMax when positive.
  if (q > static_cast<std::uint64_t>(kFixedMax) + (negative ? 1 : 0))
    return negative ? kFixedMin : kFixedMax;
  return negative ? static_cast<Fixed>(-static_cast<std::int64_t>(q)) : static_cast<Fixed>(q);
}

Fixed FromDouble(double value, int shift) {
  if (std::isnan(value)) return 0;
  const double scaled = std::round(value * static_cast<double>(std::int64_t{1} << shift));
  // Limits are tested before the cast, which is undefined for a double out of range; infinities
  // end here too.
  if (scaled >= static_cast<double>(kFixedMax)) return kFixedMax;
  if (scaled <= static_cast<double>(kFixedMin)) return kFixedMin;
  return static_cast<Fixed>(scaled);
}

Fixed Multiply(Fixed a, Fixed b) {
  return RoundShift(std::int64_t{a} * b, 16);
}

Fixed DivideFixed(Fixed a, Fixed b) {
  return Divide(a, b, 16);
}

Fixed FromInteger(std::int32_t n) {
  return Saturate(std::int64_t{n} * kFixedOne);
}

Fixed Ratio(std::int32_t numerator, std::int32_t denominator) {
  return Divide(numerator, denominator, 16);
}

std::int32_t RoundToInteger(Fixed value) {
  return static_cast<std::int32_t>(RoundShift(value, 16));
}

}  // namespace lumora::platform::fixed
