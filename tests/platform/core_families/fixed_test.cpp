/*
 * Holds the 16.16 fixed-point operations, where 0x10000 is one, against exact expected values. Two
 * rules run through the tests: results round to the nearest unit with halves going away from zero,
 * and results out of range stop at kMax or kMin instead of wrapping. The tests share these
 * constants but no state, so they can run in any order. The table loops print the input on
 * failure, which tells the failing row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/ops.h"

namespace ops = lumora::platform::ops;
using lumora::Fixed;

namespace {

// The range is lopsided: kMax is one unit short of 32768, while kMin is exactly -32768.
constexpr Fixed kMax = 0x7FFFFFFF;
constexpr Fixed kMin = static_cast<Fixed>(0x80000000u);
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

TEST(Fixed, MakeFixedFromLongSaturates) {
  struct Case {
    std::int32_t n;
    Fixed expected;
  };
  // 32767 is the largest whole number that fits, so 32768 stops at kMax. -32768 fits exactly, and
  // -32769 saturates to the same value.
  const Case cases[] = {{0, 0},
                        {1, 0x10000},
                        {-1, static_cast<Fixed>(0xFFFF0000u)},
                        {32767, 0x7FFF0000},
                        {32768, kMax},
                        {-32768, kMin},
                        {-32769, kMin},
                        {kInt32Max, kMax},
                        {kInt32Min, kMin}};
  for (const Case& c : cases) EXPECT_EQ(ops::MakeFixedFromLong(c.n), c.expected) << c.n;
}

TEST(Fixed, MakeFixedRatioRoundsAndSaturates) {
  struct Case {
    std::int32_t numerator, denominator;
    Fixed expected;
  };
  // The result is numerator * 65536 / denominator. With a denominator that is itself Fixed, as in
  // 1800 / 15.0, the scales cancel and the plain integer 120 comes out. INT32_MIN / -1 is
  // 2147483648, too large, so it saturates. A zero denominator gives the limit with the
  // numerator's sign, and 0 / 0 counts as positive.
  const Case cases[] = {
      {1, 2, 0x8000},
      {3, 12, 0x4000},  // a progress stage: 3 of 12
      {-1, 2, -0x8000},
      {1, -2, -0x8000},
      {1, 3, 0x5555},  // 21845.33 rounds down
      {2, 3, 0xAAAB},  // 43690.67 rounds up
      {-2, 3, -0xAAAB},
      {1, 131072, 1},  // exactly half a unit rounds away from zero
      {-1, 131072, -1},
      {5, 5, 0x10000},
      {1800, 0x000F0000, 120},  // 3 views x 600 / 15.0 frames per second
      {40000, 1, kMax},
      {-40000, 1, kMin},
      {-32768, 1, kMin},
      {kInt32Min, -1, kMax},
      {kInt32Min, 1, kMin},
      {1, kInt32Min, 0},
      {1, 0, kMax},
      {-1, 0, kMin},
      {0, 0, kMax},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ops::MakeFixedRatio(c.numerator, c.denominator), c.expected)
        << c.numerator << " / " << c.denominator;
}

TEST(Fixed, RoundingToIntegersIsToNearestHalvesAwayFromZero) {
  struct Case {
    Fixed value;
    std::int32_t expected;
  };
  // kMax rounds up to 32768, which no Fixed can hold but the 32-bit integer result can.
  const Case cases[] = {{0x18000, 2},   {-0x18000, -2},  {0x17FFF, 1}, {-0x17FFF, -1},
                        {0x8000, 1},    {-0x8000, -1},   {0x7FFF, 0},  {kMax, 32768},
                        {kMin, -32768}, {0x1400000, 320}};
  for (const Case& c : cases) EXPECT_EQ(ops::RoundFixedToInteger(c.value), c.expected) << c.value;
}

TEST(Fixed, DoublesConvertBothWays) {
  // A double holds any 32-bit value over 65536 exactly, so these compare with equality.
  EXPECT_EQ(ops::FixedAsDouble(0x18000), 1.5);
  EXPECT_EQ(ops::FixedAsDouble(kMin), -32768.0);
  EXPECT_EQ(ops::FixedAsDouble(-0x4000), -0.25);
  struct Case {
    double value;
    Fixed expected;
  };
  // 0.999999 is 65535.93 units and rounds up to one. 32767.99999 is 2147483647.3 units and rounds
  // to kMax without saturating. NaN has no nearest value and gives 0.
  const Case cases[] = {{1.5, 0x18000},
                        {-0.25, -0x4000},
                        {1.0 / 3.0, 0x5555},
                        {0.999999, 0x10000},
                        {32767.99999, 0x7FFFFFFF},
                        {1e10, kMax},
                        {-1e10, kMin},
                        {std::numeric_limits<double>::infinity(), kMax},
                        {-std::numeric_limits<double>::infinity(), kMin},
                        {std::nan(""), 0}};
  for (const Case& c : cases) EXPECT_EQ(ops::DoubleToFixed(c.value), c.expected) << c.value;
}

TEST(Fixed, MultiplyAndDivideSaturate) {
  EXPECT_EQ(ops::FixedMultiply(0x18000, 0x20000), 0x30000);
  EXPECT_EQ(ops::FixedMultiply(-0x10000, -0x10000), 0x10000);
  // 32767 times 2 is 65534, beyond the range, so the sign decides which limit is returned.
  EXPECT_EQ(ops::FixedMultiply(0x7FFF0000, 0x20000), kMax);
  EXPECT_EQ(ops::FixedMultiply(0x7FFF0000, -0x20000), kMin);
  EXPECT_EQ(ops::FixedMultiply(1, 0x8000), 1);  // half a unit rounds away from zero
  EXPECT_EQ(ops::FixedDivide(0x10000, 0x30000), 0x5555);
  // Division by zero returns the limit with the dividend's sign, as MakeFixedRatio does.
  EXPECT_EQ(ops::FixedDivide(0x10000, 0), kMax);
  EXPECT_EQ(ops::FixedDivide(-0x10000, 0), kMin);
  EXPECT_EQ(ops::FixedDivide(0x7FFF0000, 0x8000), kMax);
}

}  // namespace
