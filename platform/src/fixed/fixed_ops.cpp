// The fixed-point host operations.
#include "core/ops.h"
#include "fixed/fixed_math.h"

namespace lumora::platform::ops {

Fixed MakeFixedFromLong(std::int32_t n) {
  // Whole numbers from -32768 to 32767 fit; 32768 times 0x10000 is 2^31 and saturates to
  // 0x7FFFFFFF.
  return fixed::FromInteger(n);
}
double FixedAsDouble(Fixed value) {
  return fixed::ToDouble(value, 16);
}
Fixed DoubleToFixed(double value) {
  return fixed::FromDouble(value, 16);
}
Fixed MakeFixedRatio(std::int32_t numerator, std::int32_t denominator) {
  return fixed::Ratio(numerator, denominator);
}
std::int32_t RoundFixedToInteger(Fixed value) {
  // 0x00028000 (2.5) gives 3 and its negative -3; 0x7FFFFFFF rounds up to 32768, which no longer
  // fits 16 bits.
  return fixed::RoundToInteger(value);
}
Fixed FixedMultiply(Fixed a, Fixed b) {
  return fixed::Multiply(a, b);
}
Fixed FixedDivide(Fixed dividend, Fixed divisor) {
  return fixed::DivideFixed(dividend, divisor);
}

}  // namespace lumora::platform::ops
