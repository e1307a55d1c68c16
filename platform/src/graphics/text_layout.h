// Lays text out in lines for the bitmap font: wrapping at blanks, breaking at
// carriage returns and line feeds, and splitting words wider than the line.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace lumora::platform::graphics {

// Scale of the bitmap font's glyphs for a text size.
int GlyphScale(std::int16_t size);

struct TextLine {
  std::size_t start;   // offset in the text
  std::size_t length;  // bytes, trailing blanks dropped
};

// Splits text into lines of at most maxChars characters (at least 1).
std::vector<TextLine> WrapText(std::string_view text, int maxChars);

}  // namespace lumora::platform::graphics
