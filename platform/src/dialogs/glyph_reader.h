// Reading back text that drawing procedures put into a dialog's port with
// the platform's bitmap font, so that the cell layout can show a user item's
// text as characters instead of as drawn cells.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <vector>

namespace lumora::platform::dialogs {

// Which pixels of a width x height picture differ from the background.
struct InkMap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> ink;  // row by row, 1 for ink

  bool At(int h, int v) const {
    return h >= 0 && v >= 0 && h < width && v < height &&
           ink[static_cast<std::size_t>(v) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(h)];
  }
};

struct ReadGlyph {
  int h = 0;  // the glyph's top-left pixel
  int v = 0;
  char character = 0;
};

// Printable glyphs drawn at their natural size inside `r`, left to right
// and top to bottom. A glyph counts only where its pixels match exactly and
// the pixels around it are blank, so frames and pictures are not taken for
// text.
std::vector<ReadGlyph> ReadGlyphs(const InkMap& map, const Rect& r);

// Glyph cells are this many pixels (the font's, not the dialog's).
inline constexpr int kReadGlyphWidth = 5;
inline constexpr int kReadGlyphHeight = 8;

}  // namespace lumora::platform::dialogs
