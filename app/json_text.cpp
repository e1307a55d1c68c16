/*
 * Builds output text byte by byte: quoted JSON strings, and four-character codes as UTF-8.
 */
#include "json_text.h"

#include <cstdio>

namespace app {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters.
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string FourCharText(lumora::OSType code) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>((code >> shift) & 0xFF);
    if (c < 0x20 || c == 0x7F) {
      s += '?';
    } else if (c < 0x80) {
      s += static_cast<char>(c);
    } else {
      // Two-byte UTF-8 for 0x80 to 0xFF: 0xA9 becomes 0xC2 0xA9.
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

}  // namespace app
