/*
 * Converts names one character at a time, with Unicode code points as the middle step.
 * RomanFromUtf8 decodes a sequence and looks up its Roman byte; Utf8FromRoman goes the other way
 * through EncodeUtf8. A character replaced by '?' cannot be recovered by converting back.
 */
#include "chooser/roman_names.h"

#include <cstdint>

#include "dialogs/terminal/roman_unicode.h"

namespace lumora::platform::chooser {
namespace {

// The character at `at` and its length in bytes; length 0 for bytes that
// start no well-formed character.
char32_t DecodeUtf8(const std::string& s, std::size_t at, std::size_t* length) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t n = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    *length = 1;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    n = 2;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    n = 4;
    c = lead & 0x07;
  }
  *length = 0;
  // n is still 0 for a stray continuation byte. The size check keeps a sequence cut short from
  // being read past the end.
  if (!n || at + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(at + k) & 0x3F);
  }
  // Indexed by n, this refuses overlong forms: C0 AF decodes to 0x2F, below the 0x80 that two
  // bytes must reach.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *length = n;
  return c;
}

void EncodeUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    *out += char(c);
  } else if (c < 0x800) {
    *out += char(0xC0 | (c >> 6));
    *out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += char(0xE0 | (c >> 12));
    *out += char(0x80 | ((c >> 6) & 0x3F));
    *out += char(0x80 | (c & 0x3F));
  } else {
    *out += char(0xF0 | (c >> 18));
    *out += char(0x80 | ((c >> 12) & 0x3F));
    *out += char(0x80 | ((c >> 6) & 0x3F));
    *out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string RomanFromUtf8(const std::string& utf8) {
  std::string roman;
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t length = 0;
    const char32_t c = DecodeUtf8(utf8, at, &length);
    const auto mapped = length ? dialogs::terminal::UnicodeToRoman(c) : std::nullopt;
    roman += mapped ? char(*mapped) : '?';
    // Bad input advances one byte, so the loop always moves on: E2 82 41 gives two '?' before 41
    // is decoded by itself.
    at += length ? length : 1;
  }
  return roman;
}

std::string Utf8FromRoman(const std::string& roman) {
  std::string utf8;
  for (char c : roman) EncodeUtf8(dialogs::terminal::RomanToUnicode(std::uint8_t(c)), &utf8);
  return utf8;
}

}  // namespace lumora::platform::chooser
