// Glyphs recognised by their columns: the font's five column bytes make a
// key; keys shared by two characters are left out, so every match is sure.
#include "dialogs/glyph_reader.h"

#include <unordered_map>

#include "graphics/bitmap_font.h"

namespace lumora::platform::dialogs {
namespace {

std::uint64_t KeyOf(const std::uint8_t columns[kReadGlyphWidth]) {
  std::uint64_t key = 0;
  for (int x = 0; x < kReadGlyphWidth; ++x) key = (key << 8) | columns[x];
  return key;
}

const std::unordered_map<std::uint64_t, char>& GlyphKeys() {
  static const auto* keys = [] {
    auto* map = new std::unordered_map<std::uint64_t, char>();
    std::unordered_map<std::uint64_t, int> uses;
    for (int c = 0x21; c < 0x7F; ++c) {
      const std::uint64_t key = KeyOf(graphics::GlyphColumns(static_cast<std::uint8_t>(c)));
      if (++uses[key] == 1)
        (*map)[key] = static_cast<char>(c);
      else
        map->erase(key);
    }
    // The hollow box of the bytes the font lacks stands for no one byte.
    map->erase(KeyOf(graphics::GlyphColumns(0x80)));
    return map;
  }();
  return *keys;
}

// True when the ring of pixels around the glyph cell at (h, v) is blank.
bool BlankAround(const InkMap& map, int h, int v) {
  for (int x = h - 1; x <= h + kReadGlyphWidth; ++x)
    if (map.At(x, v - 1) || map.At(x, v + kReadGlyphHeight)) return false;
  for (int y = v; y < v + kReadGlyphHeight; ++y)
    if (map.At(h - 1, y) || map.At(h + kReadGlyphWidth, y)) return false;
  return true;
}

}  // namespace

std::vector<ReadGlyph> ReadGlyphs(const InkMap& map, const Rect& r) {
  const auto& keys = GlyphKeys();
  std::vector<ReadGlyph> glyphs;
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (width < kReadGlyphWidth || height < kReadGlyphHeight) return glyphs;
  // The column byte under every pixel of r: bit y is the ink kReadGlyphHeight
  // rows from it, so five neighbours make a glyph's key.
  std::vector<std::uint8_t> column(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(height));
  const auto at = [&](int h, int v) -> std::uint8_t& {
    return column[static_cast<std::size_t>(v - r.top) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(h - r.left)];
  };
  for (int h = r.left; h < r.right; ++h) {
    unsigned bits = 0;
    for (int v = r.bottom - 1; v >= r.top; --v) {
      bits = ((bits << 1) | (map.At(h, v) ? 1u : 0u)) & 0xFFu;
      at(h, v) = static_cast<std::uint8_t>(bits);
    }
  }
  // Pixels of glyphs already read: a comma's tail is not read again as an
  // apostrophe further down.
  std::vector<std::uint8_t> taken(column.size(), 0);
  const auto takenAt = [&](int h, int v) -> std::uint8_t& {
    return taken[static_cast<std::size_t>(v - r.top) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(h - r.left)];
  };
  for (int v = r.top; v + kReadGlyphHeight <= r.bottom; ++v)
    for (int h = r.left; h + kReadGlyphWidth <= r.right; ++h) {
      std::uint8_t columns[kReadGlyphWidth];
      bool any = false, free = true;
      for (int x = 0; x < kReadGlyphWidth; ++x) {
        columns[x] = at(h + x, v);
        any = any || columns[x];
        free = free && !(columns[x] & takenAt(h + x, v));
      }
      if (!any || !free) continue;
      const auto it = keys.find(KeyOf(columns));
      if (it == keys.end() || !BlankAround(map, h, v)) continue;
      glyphs.push_back(ReadGlyph{h, v, it->second});
      for (int x = 0; x < kReadGlyphWidth; ++x)
        for (int y = 0; y < kReadGlyphHeight; ++y)
          if ((columns[x] >> y) & 1) {
            // Later column bytes that cover this pixel see it as taken.
            for (int above = 0; above < kReadGlyphHeight && v + y - above >= r.top; ++above)
              takenAt(h + x, v + y - above) |= static_cast<std::uint8_t>(1u << above);
          }
      h += kReadGlyphWidth;  // the next glyph starts after the gap
    }
  return glyphs;
}

}  // namespace lumora::platform::dialogs
