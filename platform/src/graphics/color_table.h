// Colour tables of indexed pixel maps: the default 8-bit table, checks of
// caller-supplied tables, and colour-to-index lookup.
#pragma once

#include <lumora/imaging_types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace lumora::platform::graphics {

// The entries of a colour table handle, or empty when the handle is not a
// live handle holding a whole table of 1 .. 256 entries.
std::vector<RGBColor> ReadColorTable(CTabHandle table);

// A new handle holding `colors` as a colour table (entry values 0..n-1), or
// nullptr when memory runs out.
CTabHandle NewColorTableHandle(const std::vector<RGBColor>& colors);

// The standard 256-colour table: a 6 x 6 x 6 cube from white down, then ramps
// of red, green, blue and gray, and black last.
const std::vector<RGBColor>& DefaultColors8();

// Finds the nearest entry of a table to a colour; builds a 15-bit inverse
// table on first use so that whole images map quickly.
class ColorMatcher {
 public:
  explicit ColorMatcher(std::vector<RGBColor> colors) : colors_(std::move(colors)) {}
  std::uint8_t Nearest(std::uint8_t r, std::uint8_t g, std::uint8_t b);
  std::uint8_t Nearest(const RGBColor& c) { return Nearest(c.red >> 8, c.green >> 8, c.blue >> 8); }
  const std::vector<RGBColor>& colors() const { return colors_; }

 private:
  std::uint8_t Search(int r, int g, int b) const;
  static constexpr std::size_t kExactLimit = 1 << 16;
  std::vector<RGBColor> colors_;
  std::unordered_map<std::uint32_t, std::uint8_t> exact_;
  std::unique_ptr<std::array<std::int16_t, 1 << 15>> inverse_;
};

}  // namespace lumora::platform::graphics
