// Case and diacritic folding over the platform's 8-bit Roman character set
// (the Mac Roman encoding): ASCII below 0x80, accented letters, ligatures and
// symbols above.
#pragma once

#include <cstdint>

namespace lumora::platform::strings {

// The lower-case letter of an upper-case one (A -> a, 0x83 É -> 0x8E é);
// every other byte as it is.
std::uint8_t FoldCase(std::uint8_t c);

// The base letter of an accented one, keeping its case (0x8E é -> e,
// 0x83 É -> E); every other byte as it is. Letters of their own (Æ, Ø, Œ, ß)
// are not accented letters and stay.
std::uint8_t StripDiacritics(std::uint8_t c);

}  // namespace lumora::platform::strings
