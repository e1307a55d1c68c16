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
  // Pixels of glyphs already read: a comma's tail is not read again as an
  // apostrophe further down.
  std::vector<bool> taken(map.ink.size(), false);
  const auto index = [&](int h, int v) {
    return static_cast<std::size_t>(v) * static_cast<std::size_t>(map.width) +
           static_cast<std::size_t>(h);
  };
  for (int v = r.top; v + kReadGlyphHeight <= r.bottom; ++v)
    for (int h = r.left; h + kReadGlyphWidth <= r.right; ++h) {
      std::uint8_t columns[kReadGlyphWidth] = {};
      bool any = false, free = true;
      for (int x = 0; x < kReadGlyphWidth && free; ++x)
        for (int y = 0; y < kReadGlyphHeight && free; ++y)
          if (map.At(h + x, v + y)) {
            free = !taken[index(h + x, v + y)];
            columns[x] = static_cast<std::uint8_t>(columns[x] | (1u << y));
            any = true;
          }
      if (!any || !free) continue;
      const auto it = keys.find(KeyOf(columns));
      if (it == keys.end() || !BlankAround(map, h, v)) continue;
      glyphs.push_back(ReadGlyph{h, v, it->second});
      for (int x = 0; x < kReadGlyphWidth; ++x)
        for (int y = 0; y < kReadGlyphHeight; ++y)
          if (map.At(h + x, v + y)) taken[index(h + x, v + y)] = true;
      h += kReadGlyphWidth;  // the next glyph starts after the gap
    }
  return glyphs;
}

}  // namespace lumora::platform::dialogs
