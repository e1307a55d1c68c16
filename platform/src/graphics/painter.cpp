/*
 * Draws colours into a port's pixel map at 8 or 32 bits per pixel. The constructor works out the
 * drawable region and, at 8 bits, a colour matcher; the drawing methods then clip to that region,
 * find addresses with PixelAt and write either ARGB bytes or a palette index. Reading a pixel back
 * is limited by the pixel map's bounds alone, not by the clip.
 */
#include "graphics/painter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumora::platform::graphics {

// The region is computed once, so a clip or port rectangle changed later isn't noticed by an
// existing painter. An unsupported depth leaves ok_ false and the region empty.
Painter::Painter(OpaqueGWorld& port) : port_(port), pm_(port.pixMap) {
  if (!pm_.baseAddr || (pm_.pixelSize != 8 && pm_.pixelSize != 32)) return;
  ok_ = true;
  bytesPerPixel_ = pm_.pixelSize / 8;
  visible_ = Region(port.portRect).Intersect(Region(pm_.bounds)).Intersect(port.clip);
  // The matcher exists only at 8 bits; code that dereferences it must first rule out the 4-byte
  // case.
  if (pm_.pixelSize == 8) {
    std::vector<RGBColor> colors = ReadColorTable(pm_.pmTable);
    matcher_.emplace(colors.empty() ? DefaultColors8() : std::move(colors));
  }
}

Region Painter::Visible(const Rect& r) const {
  if (!ok_) return Region();
  return visible_.Intersect(Region(r));
}

// The base address belongs to the top-left of the bounds, not to (0, 0): with bounds starting at
// left 20, top 10, the 32-bit pixel h 22, v 11 is one row and 8 bytes in. Nothing is checked here,
// so callers clip first.
std::uint8_t* Painter::PixelAt(int h, int v) const {
  return reinterpret_cast<std::uint8_t*>(pm_.baseAddr) +
         static_cast<std::ptrdiff_t>(v - pm_.bounds.top) * RowBytesOf(pm_) +
         static_cast<std::ptrdiff_t>(h - pm_.bounds.left) * bytesPerPixel_;
}

std::uint8_t Painter::IndexOf(const RGBColor& color) {
  return matcher_->Nearest(color);
}

void Painter::Store(std::uint8_t* p, const RGBColor& color) {
  if (bytesPerPixel_ == 4) {
    p[0] = 0xFF;
    p[1] = static_cast<std::uint8_t>(color.red >> 8);
    p[2] = static_cast<std::uint8_t>(color.green >> 8);
    p[3] = static_cast<std::uint8_t>(color.blue >> 8);
  } else {
    p[0] = IndexOf(color);
  }
}

void Painter::Fill(const Rect& r, const RGBColor& color) {
  const Region visible = Visible(r);
  std::uint8_t pixel[4];
  // Runs even when ok_ is false; bytesPerPixel_ is then still 4, so the missing matcher isn't
  // touched.
  Store(pixel, color);
  const auto bytesPerPixel = static_cast<std::size_t>(bytesPerPixel_);
  // One row of the colour, copied into every row: a large erase is then a
  // few copies of whole rows, not a copy per pixel.
  std::vector<std::uint8_t> row;
  for (const Rect& part : visible.rects()) {
    const std::size_t rowSize = static_cast<std::size_t>(part.right - part.left) * bytesPerPixel;
    // The row only grows and is shared by the parts, so a narrower part uses the start of it.
    if (row.size() < rowSize) {
      for (std::size_t at = row.size(); at < rowSize; at += bytesPerPixel)
        row.insert(row.end(), pixel, pixel + bytesPerPixel);
    }
    for (int v = part.top; v < part.bottom; ++v)
      std::memcpy(PixelAt(part.left, v), row.data(), rowSize);
  }
}

void Painter::FillPattern(const Rect& r, const std::uint8_t pattern[8], const RGBColor& fore,
                          const RGBColor& back) {
  std::uint8_t forePixel[4], backPixel[4];
  Store(forePixel, fore);
  Store(backPixel, back);
  const Region visible = Visible(r);
  for (const Rect& part : visible.rects()) {
    for (int v = part.top; v < part.bottom; ++v) {
      // The second modulo keeps the index in 0 to 7 left of or above the origin: an offset of -3
      // gives -3, then 5.
      const std::uint8_t row = pattern[((v - port_.portRect.top) % 8 + 8) % 8];
      std::uint8_t* p = PixelAt(part.left, v);
      for (int h = part.left; h < part.right; ++h, p += bytesPerPixel_) {
        const int bit = ((h - port_.portRect.left) % 8 + 8) % 8;
        const bool set = (row >> (7 - bit)) & 1;
        std::memcpy(p, set ? forePixel : backPixel, static_cast<std::size_t>(bytesPerPixel_));
      }
    }
  }
}

void Painter::Plot(int h, int v, const RGBColor& color) {
  // Test the range before narrowing: 65536 cast to 16 bits would become 0 and plot a wrong pixel.
  if (!ok_ || h < -32768 || h > 32767 || v < -32768 || v > 32767) return;
  if (!visible_.Contains(static_cast<std::int16_t>(h), static_cast<std::int16_t>(v))) return;
  Store(PixelAt(h, v), color);
}

std::optional<RGBColor> Painter::Get(int h, int v) const {
  if (!ok_) return std::nullopt;
  const Rect& b = pm_.bounds;
  if (h < b.left || h >= b.right || v < b.top || v >= b.bottom) return std::nullopt;
  const std::uint8_t* p = PixelAt(h, v);
  // Multiplying by 0x101 repeats the byte in both halves, so 0x80 becomes 0x8080 and 0xFF the full
  // 0xFFFF.
  if (bytesPerPixel_ == 4)
    return RGBColor{static_cast<std::uint16_t>(p[1] * 0x101),
                    static_cast<std::uint16_t>(p[2] * 0x101),
                    static_cast<std::uint16_t>(p[3] * 0x101)};
  const auto& colors = matcher_->colors();
  return p[0] < colors.size() ? colors[p[0]] : RGBColor{0, 0, 0};
}

void Painter::BlitARGB(const std::uint8_t* pixels, int rowBytes, const Rect& at) {
  const Region visible = Visible(at);
  for (const Rect& part : visible.rects()) {
    for (int v = part.top; v < part.bottom; ++v) {
      // Clipping on the left or top skips source pixels too: if `at` starts at 10 and the part at
      // 14, reading begins 16 bytes into the row.
      const std::uint8_t* s = pixels + static_cast<std::ptrdiff_t>(v - at.top) * rowBytes +
                              static_cast<std::ptrdiff_t>(part.left - at.left) * 4;
      std::uint8_t* d = PixelAt(part.left, v);
      const int n = part.right - part.left;
      if (bytesPerPixel_ == 4) {
        std::memcpy(d, s, static_cast<std::size_t>(n) * 4);
      } else {
        // Alpha, s[0], is dropped here, while the 32-bit copy above keeps it.
        for (int i = 0; i < n; ++i, s += 4) d[i] = matcher_->Nearest(s[1], s[2], s[3]);
      }
    }
  }
}

}  // namespace lumora::platform::graphics
