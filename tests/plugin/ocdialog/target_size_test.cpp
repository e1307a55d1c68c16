// The target size of the Object Compressor's dialog: its conversions to
// and from the data rate of the compression settings, its text and the
// reading of that text.
#include <gtest/gtest.h>

#include <cfloat>
#include <ostream>
#include <string>

#include "objectcompressor/settings_dialog.h"

namespace {

namespace oc = vrx::objectcompressor;

// Checks the arithmetic and the text handling behind the target size with tables of inputs,
// without opening a dialog. A size in KBytes becomes a data rate through the movie's duration in
// seconds, duration / timeScale, and the opposite conversion multiplies by the same seconds.
// Further tests format a size as a Pascal string and read typed text back into a flag and a
// number.
struct RateCase {
  float targetSize;
  std::int32_t timeScale, duration;
  std::uint32_t dataRate;
};
void PrintTo(const RateCase& c, std::ostream* os) {
  *os << c.targetSize << " KB over " << c.duration << "/" << c.timeScale << " s";
}

class DataRateFromTargetSize : public testing::TestWithParam<RateCase> {};

// The rate is compared exactly, so float precision shows. 2345.678f is stored as about 2345.67798;
// times 1000 * 600 / 1 that gives 1407406787, not 1407406800.
TEST_P(DataRateFromTargetSize, TruncatesBytesPerSecond) {
  const RateCase& c = GetParam();
  EXPECT_EQ(oc::DataRateFromTargetSize(c.targetSize, c.timeScale, c.duration), c.dataRate);
}

// 600 units per second over 720 units is 1.2 s: 1 KByte is 833.3 bytes per
// second.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataRateFromTargetSize,
    testing::Values(RateCase{12.241f, 600, 720, 10200}, RateCase{100, 600, 720, 83333},
                    RateCase{0.5f, 600, 720, 416}, RateCase{1, 30, 60, 500},
                    RateCase{2345.678f, 600, 1, 1407406787u}, RateCase{0, 600, 720, 0},
                    // Out of range: no negative rate, no division by zero,
                    // no wrap past 32 bits.
                    RateCase{-5, 600, 720, 0}, RateCase{1000, 600, 0, 0}, RateCase{1000, 0, 720, 0},
                    RateCase{1000, 600, -720, 0}, RateCase{1e30f, 600, 720, 0xFFFFFFFFu}));

struct SizeCase {
  std::uint32_t dataRate;
  std::int32_t timeScale, duration;
  float targetSize;
};
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.dataRate << " B/s over " << c.duration << "/" << c.timeScale << " s";
}

class TargetSizeFromDataRate : public testing::TestWithParam<SizeCase> {};

TEST_P(TargetSizeFromDataRate, GivesKBytesOverTheDuration) {
  const SizeCase& c = GetParam();
  EXPECT_FLOAT_EQ(oc::TargetSizeFromDataRate(c.dataRate, c.timeScale, c.duration), c.targetSize);
}

// A KByte is 1000 bytes here: 92160 bytes per second over 1.2 s are 110592 bytes, or 110.592. A
// zero time scale or duration gives 0. The largest rate over one second is 4294967.295, which a
// float can hold only as 4294967.5.
INSTANTIATE_TEST_SUITE_P(Cases, TargetSizeFromDataRate,
                         testing::Values(SizeCase{10000, 600, 720, 12.0f},
                                         SizeCase{92160, 600, 720, 110.592f},
                                         SizeCase{500, 30, 60, 1.0f}, SizeCase{0, 600, 720, 0},
                                         SizeCase{1000, 600, 0, 0}, SizeCase{1000, 0, 720, 0},
                                         SizeCase{0xFFFFFFFFu, 1, 1, 4294967.5f}));

TEST(TargetSizeConversions, RoundTripLosesOnlyTheTruncatedBytes) {
  const float back =
      oc::TargetSizeFromDataRate(oc::DataRateFromTargetSize(12.241f, 600, 720), 600, 720);
  EXPECT_FLOAT_EQ(back, 12.24f);  // 10200 bytes per second over 1.2 s
}

// The text comes as a Pascal string: byte 0 holds the length and the characters follow, so 256
// bytes take the longest one possible.
std::string Formatted(float targetSize) {
  std::uint8_t text[256];
  oc::FormatTargetSize(targetSize, text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

TEST(TargetSizeText, ShowsThreeDecimals) {
  EXPECT_EQ(Formatted(2345.678f), "2345.678");
  EXPECT_EQ(Formatted(12.241f), "12.241");
  EXPECT_EQ(Formatted(0), "0.000");
  EXPECT_EQ(Formatted(-5), "-5.000");
  // The largest float needs 39 digits, a point and three decimals, 43 characters in all, so a
  // short buffer inside the formatter would not do.
  EXPECT_EQ(Formatted(FLT_MAX), "340282346638528859811704183484516925440.000");
}

struct ParseCase {
  std::string text;
  bool valid;
  float value;
};
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class ParseTargetSize : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTargetSize, ReadsTheLeadingNumber) {
  const ParseCase& c = GetParam();
  const oc::TargetSizeText read = oc::ParseTargetSizeText(c.text);
  EXPECT_EQ(read.valid, c.valid) << '"' << c.text << '"';
  EXPECT_FLOAT_EQ(read.value, c.value) << '"' << c.text << '"';
}

// A sign or second point after the number has begun makes the text invalid, and so does a sign
// after a space, though "  7" is read. Text without a leading number is valid and counts as 0.
// Reading stops at a foreign character, so "12abc" is 12 and "0x10" is 0, and an exponent without
// digits is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTargetSize,
    testing::Values(
        ParseCase{"12.5.3", false, 0}, ParseCase{"5-", false, 0}, ParseCase{" -5", false, 0},
        ParseCase{"1e-3", false, 0}, ParseCase{"", true, 0}, ParseCase{".", true, 0},
        ParseCase{"abc", true, 0}, ParseCase{"0x10", true, 0}, ParseCase{"12.241", true, 12.241f},
        ParseCase{"  7", true, 7}, ParseCase{"-5", true, -5}, ParseCase{"+3.5", true, 3.5f},
        ParseCase{".5", true, 0.5f}, ParseCase{"5.", true, 5}, ParseCase{"12abc", true, 12},
        ParseCase{"1e3", true, 1000}, ParseCase{"2.5E+1", true, 25}, ParseCase{"1e", true, 1},
        ParseCase{"1e+", true, 1},
        // Beyond a float: the largest float.
        ParseCase{"1e999", true, FLT_MAX}, ParseCase{std::string(255, '9'), true, FLT_MAX},
        ParseCase{"1e39", true, FLT_MAX}, ParseCase{"-1e39", true, -FLT_MAX}),
    [](const testing::TestParamInfo<ParseCase>& info) {
      // GoogleTest allows no punctuation or spaces in test names, so the index names the case
      // instead of its text.
      return "Case" + std::to_string(info.index);
    });

}  // namespace
