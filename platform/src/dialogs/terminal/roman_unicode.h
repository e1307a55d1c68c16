// The dialogs' texts are in the platform's 8-bit Roman set (Mac Roman); the
// terminal speaks Unicode. These convert one character either way.
#pragma once

#include <cstdint>
#include <optional>

namespace lumora::platform::dialogs::terminal {

// The Unicode character of a Roman byte (control bytes as they are).
char32_t RomanToUnicode(std::uint8_t c);

// The Roman byte of a Unicode character, or nothing when the set has none.
std::optional<std::uint8_t> UnicodeToRoman(char32_t c);

}  // namespace lumora::platform::dialogs::terminal
