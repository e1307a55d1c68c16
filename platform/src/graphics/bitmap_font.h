// The platform's one bitmap font: 5 x 7 glyphs (descenders one row lower)
// of the printable ASCII characters in 6 x 8 cells. Other bytes draw as a hollow box.
#pragma once

#include <cstdint>

namespace lumora::platform::graphics {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 8;  // row 7 holds only descenders
inline constexpr int kCellWidth = 6;
inline constexpr int kCellHeight = 8;

// Five column bytes of the glyph for `c`; bit 0 of a column is its top row.
const std::uint8_t* GlyphColumns(std::uint8_t c);

}  // namespace lumora::platform::graphics
