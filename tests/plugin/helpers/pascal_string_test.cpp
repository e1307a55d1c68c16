/*
 * Checks copying and appending of length-prefixed strings under a capacity that counts the length
 * byte, so at most capacity - 1 characters fit. The table cases run on buffers filled with 0xEE
 * and compare both the resulting text and the byte right after it, which must still be 0xEE.
 */
#include "model/pascal_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A length-prefixed string in a buffer of 300 bytes filled with 0xEE beyond it.
Bytes Buffer(const std::string& text) {
  // The text may have at most 255 characters, since its length goes into one byte; 300 bytes leave
  // filler behind even the longest one.
  Bytes b(300, 0xEE);
  b[0] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), b.begin() + 1);
  return b;
}
// Trusts the length byte, so a wrong prefix shows up as a wrong text.
std::string Text(const Bytes& b) {
  return std::string(b.begin() + 1, b.begin() + 1 + b[0]);
}

TEST(PascalString, CopyTakesAtMostCapacityBytes) {
  struct Case {
    std::string source;
    std::int32_t capacity;
    std::string expected;
  };
  const Case cases[] = {
      {"hello", 256, "hello"},
      {"hello", 6, "hello"},
      {"hello", 4, "hel"},
      {"hello", 1, ""},
      {"", 10, ""},
      {std::string(255, 'x'), 256, std::string(255, 'x')},
      {std::string(255, 'x'), 64, std::string(63, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " / " + std::to_string(c.capacity));
    const Bytes source = Buffer(c.source);
    Bytes destination(300, 0xEE);
    vrx::CopyPascalString(source.data(), destination.data(), c.capacity);
    EXPECT_EQ(Text(destination), c.expected);
    // For "hel" the text fills bytes 1 to 3, so byte 4 is the first that must keep its filler.
    EXPECT_EQ(destination[c.expected.size() + 1], 0xEE) << "nothing written past the copy";
  }
  // A capacity of 0 has no room even for the length byte, so byte 0 must survive as well.
  Bytes untouched(4, 0xEE);
  const Bytes source = Buffer("abc");
  vrx::CopyPascalString(source.data(), untouched.data(), 0);
  EXPECT_EQ(untouched, Bytes(4, 0xEE)) << "a capacity of 0 writes nothing";
}

TEST(PascalString, AppendStopsAtCapacityMinusOne) {
  struct Case {
    std::string destination, source;
    std::int32_t capacity;
    std::string expected;
  };
  const Case cases[] = {
      {"abc", "defg", 256, "abcdefg"},
      {"abc", "defg", 8, "abcdefg"},  // 3 + 4 = capacity - 1: all of it
      {"abc", "defg", 6, "abcde"},    // only capacity - 1 - 3 = 2 characters
      {"abc", "defg", 4, "abc"},      // full already
      {"abc", "defg", 2, "abc"},      // longer than the capacity: left alone
      {"abc", "", 256, "abc"},
      {"", "xyz", 3, "xy"},
      // A length never passes 255, whatever the capacity says.
      {std::string(250, 'a'), std::string(10, 'b'), 1000,
       std::string(250, 'a') + std::string(5, 'b')},
      // The unique-name rule: a 12-byte base and a number, limited to 255.
      {"panorama.mov", "17", 256, "panorama.mov17"},
  };
  for (const Case& c : cases) {
    // The strings are cut to 8 characters to keep the 250-byte case readable in a failure message.
    SCOPED_TRACE(c.destination.substr(0, 8) + " + " + c.source.substr(0, 8) + " / " +
                 std::to_string(c.capacity));
    Bytes destination = Buffer(c.destination);
    const Bytes source = Buffer(c.source);
    vrx::AppendPascalString(destination.data(), source.data(), c.capacity);
    EXPECT_EQ(Text(destination), c.expected);
    EXPECT_EQ(destination[c.expected.size() + 1], 0xEE) << "nothing written past the text";
  }
}

}  // namespace
