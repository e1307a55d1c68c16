/*
 * Converts colour tables between handles and vectors, builds the default palette, and maps colours
 * to table indices. Both handle functions rely on one layout, a fixed head followed directly by
 * the entries. ColorMatcher remembers exact answers until its map is full, then answers new
 * colours from a coarser grid; Search fills both. Nearest changes these caches without a lock, so
 * threads must not share a matcher.
 */
#include "graphics/color_table.h"

#include <cstddef>
#include <cstring>

#include "memory/blocks.h"

namespace lumora::platform::graphics {

namespace {
constexpr std::size_t kTableHead = offsetof(ColorTable, ctTable);
}

std::vector<RGBColor> ReadColorTable(CTabHandle table) {
  memory::HandleBlock* block = memory::IsLive(table) ? memory::Lookup(table) : nullptr;
  // The head must be known to fit before it is copied; the entries are checked again once their
  // count is known.
  if (!block || block->size < static_cast<BlockSize>(kTableHead)) return {};
  ColorTable head;
  std::memcpy(&head, block->data, kTableHead);
  // ctSize is the index of the last entry: 255 means 256 entries, and -1 gives a count of 0, which
  // is refused.
  const int count = head.ctSize + 1;
  if (count < 1 || count > 256) return {};
  if (block->size < static_cast<BlockSize>(kTableHead + count * sizeof(ColorSpec))) return {};
  std::vector<RGBColor> colors(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ColorSpec spec;
    std::memcpy(&spec, block->data + kTableHead + i * sizeof(ColorSpec), sizeof spec);
    colors[static_cast<std::size_t>(i)] = spec.rgb;
  }
  return colors;
}

CTabHandle NewColorTableHandle(const std::vector<RGBColor>& colors) {
  const std::size_t size = kTableHead + colors.size() * sizeof(ColorSpec);
  Handle h = memory::NewHandleFromBytes(nullptr, static_cast<BlockSize>(size));
  if (!h) return nullptr;
  ColorTable head{};
  head.ctSeed = 1;
  // An empty vector gives -1 here, a table that ReadColorTable refuses, as it does one of more
  // than 256 entries.
  head.ctSize = static_cast<std::int16_t>(colors.size() - 1);
  std::memcpy(*h, &head, kTableHead);
  for (std::size_t i = 0; i < colors.size(); ++i) {
    ColorSpec spec{static_cast<std::int16_t>(i), colors[i]};
    std::memcpy(*h + kTableHead + i * sizeof(ColorSpec), &spec, sizeof spec);
  }
  return h;
}

const std::vector<RGBColor>& DefaultColors8() {
  static const std::vector<RGBColor> colors = [] {
    std::vector<RGBColor> c;
    // Repeats the byte in both halves, so 0x33 becomes 0x3333 and 0xFF the full 0xFFFF.
    auto wide = [](int v8) { return static_cast<std::uint16_t>(v8 * 0x101); };
    // The cube leaves out black and gives 215 entries; four ramps of ten bring that to 255, so
    // black lands at index 255.
    for (int r = 5; r >= 0; --r)
      for (int g = 5; g >= 0; --g)
        for (int b = 5; b >= 0; --b)
          if (r || g || b) c.push_back({wide(r * 0x33), wide(g * 0x33), wide(b * 0x33)});
    static constexpr int kRamp[] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
    for (int v : kRamp) c.push_back({wide(v), 0, 0});
    for (int v : kRamp) c.push_back({0, wide(v), 0});
    for (int v : kRamp) c.push_back({0, 0, wide(v)});
    for (int v : kRamp) c.push_back({wide(v), wide(v), wide(v)});
    c.push_back({0, 0, 0});
    return c;
  }();
  return colors;
}

std::uint8_t ColorMatcher::Search(int r, int g, int b) const {
  int best = 0;
  long bestDistance = -1;
  for (std::size_t i = 0; i < colors_.size(); ++i) {
    const long dr = r - (colors_[i].red >> 8), dg = g - (colors_[i].green >> 8),
               db = b - (colors_[i].blue >> 8);
    const long d = dr * dr + dg * dg + db * db;
    // The strict comparison lets the lowest index win a tie.
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
      if (d == 0) break;
    }
  }
  return static_cast<std::uint8_t>(best);
}

std::uint8_t ColorMatcher::Nearest(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const std::uint32_t key = (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
  if (auto it = exact_.find(key); it != exact_.end()) return it->second;
  // Exact answers for the first many colours; beyond that, whole images map
  // through a 15-bit cache of the nearest entry to each cell's centre.
  if (exact_.size() < kExactLimit) {
    const std::uint8_t index = Search(r, g, b);
    exact_.emplace(key, index);
    return index;
  }
  if (!inverse_) {
    inverse_ = std::make_unique<std::array<std::int16_t, 1 << 15>>();
    inverse_->fill(-1);
  }
  std::int16_t& slot = (*inverse_)[((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)];
  // A red of 0x37 is searched as 0x34, the middle of 0x30 to 0x37. Colours of one cell share the
  // answer, so even a colour that is in the table may get a neighbouring entry.
  if (slot < 0) slot = Search((r & 0xF8) | 4, (g & 0xF8) | 4, (b & 0xF8) | 4);
  return static_cast<std::uint8_t>(slot);
}

}  // namespace lumora::platform::graphics
