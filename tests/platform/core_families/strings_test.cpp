/*
 * Checks two Pascal-string operations: writing a number as decimal text, and comparing two strings
 * with case and diacritics folded or kept. Both work on a count byte followed by the text, so the
 * comparison table's plain C++ strings pass through Pascal and then Bytes on their way in. Letters
 * outside ASCII are written as single Mac Roman bytes in hex.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "core/ops.h"

namespace ops = lumora::platform::ops;

namespace {

// The count is a single byte, so the text must stay within 255 characters; 256 would give a count
// of 0.
std::string Pascal(const std::string& text) {
  return std::string(1, static_cast<char>(text.size())) + text;
}
const std::uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

TEST(Strings, NumberToPascalStringWritesTheDecimalText) {
  struct Case {
    std::int32_t n;
    const char* text;
  };
  const Case cases[] = {{0, "0"},
                        {7, "7"},
                        {-1, "-1"},
                        {1000, "1000"},
                        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
                        {std::numeric_limits<std::int32_t>::min(), "-2147483648"}};
  for (const Case& c : cases) {
    std::uint8_t out[256];
    // The fill makes an overrun show. For the lowest value the count is 11 and the text fills
    // out[1] to out[11], so out[12] must still hold 0xEE.
    std::memset(out, 0xEE, sizeof out);
    ops::NumberToPascalString(c.n, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out) + 1, out[0]), c.text);
    EXPECT_EQ(out[out[0] + 1], 0xEE) << "nothing written past the text";
  }
}

TEST(Strings, EqualPascalStringsFoldsCaseAndDiacriticsOfTheRomanSet) {
  struct Case {
    std::string a, b;
    bool caseSensitive, diacriticsSensitive, equal;
  };
  // Each flag keeps one kind of difference. With case kept and diacritics folded, 0x83 becomes E,
  // so it equals E but not e.
  const Case cases[] = {
      {"jpg", "JPG", false, false, true},
      {"jpg", "JPG", true, false, false},
      {"jpg", "jpg", true, true, true},
      {"jpg", "jpeg", false, false, false},
      {"jpg", "jpg ", false, false, false},
      {"\x8E", "e", false, false, true},  // é and e
      {"\x8E", "e", false, true, false},
      {"\x83", "\x8E", false, true, true},  // É and é differ in case only
      {"\x83", "\x8E", true, true, false},
      {"\x83", "e", false, false, true},  // É and e
      {"\x83", "e", false, true, false},
      {"\x83", "E", true, false, true},
      {"\x83", "e", true, false, false},
      {"\x80\x8A", "aA", false, false, true},               // Ä ä
      {"\xCB\xE7\xE5", "\x88\x87\x89", false, true, true},  // À Á Â against à á â
      {"\xD9", "y", false, false, true},                    // Ÿ
      {"\x96", "N", false, false, true},                    // ñ
      {"\xAE", "\xBE", false, true, true},                  // Æ æ
      {"\xAF", "O", false, false, false},                   // Ø is a letter of its own
      {"\xA7", "s", false, false, false},                   // ß
      {"[", "{", false, false, false},                      // no folding outside the letters
      {"", "", true, true, true},
  };
  for (const Case& c : cases) {
    const std::string a = Pascal(c.a), b = Pascal(c.b);
    EXPECT_EQ(ops::EqualPascalStrings(Bytes(a), Bytes(b), c.caseSensitive, c.diacriticsSensitive),
              c.equal ? 1 : 0)
        << c.a << " / " << c.b << " case " << c.caseSensitive << " diacritics "
        << c.diacriticsSensitive;
  }
}

TEST(Strings, EqualPascalStringsReadsOnlyTheCountedBytes) {
  // The literal is split because a and b are hex digits and would join the \x02 escape. A count of
  // 2 leaves X and Y outside the comparison.
  const std::string a = "\x02"
                        "abX",
                    b = "\x02"
                        "abY";
  EXPECT_EQ(ops::EqualPascalStrings(Bytes(a), Bytes(b), 1, 1), 1);
  const std::string empty(1, '\0');
  // A null pointer compares as an empty string: equal to a count of 0, unequal to a count of 2.
  EXPECT_EQ(ops::EqualPascalStrings(nullptr, Bytes(empty), 1, 1), 1);
  EXPECT_EQ(ops::EqualPascalStrings(nullptr, Bytes(a), 1, 1), 0);
}

}  // namespace
