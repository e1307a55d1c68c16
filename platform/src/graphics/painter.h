// Writes pixels into a port: fills, patterns, single pixels and whole ARGB
// images, clipped to the port rectangle, the pixel map and the clip region.
#pragma once

#include <lumora/imaging_types.h>

#include <cstdint>
#include <optional>

#include "graphics/color_table.h"
#include "graphics/port.h"
#include "graphics/region.h"

namespace lumora::platform::graphics {

class Painter {
 public:
  explicit Painter(OpaqueGWorld& port);

  // False when the port has no pixels of a depth we draw (8 or 32).
  bool ok() const { return ok_; }

  // The part of r that drawing may touch.
  Region Visible(const Rect& r) const;

  void Fill(const Rect& r, const RGBColor& color);
  // An 8 x 8 pattern (row 0 first, bit 7 leftmost) aligned to the port's
  // origin: set bits take `fore`, clear bits `back`.
  void FillPattern(const Rect& r, const std::uint8_t pattern[8], const RGBColor& fore,
                   const RGBColor& back);
  void Plot(int h, int v, const RGBColor& color);
  std::optional<RGBColor> Get(int h, int v) const;

  // Copies an image of ARGB pixels whose top-left pixel lands at (top,
  // left) of `at`, `at` giving its size; only the visible part is written.
  void BlitARGB(const std::uint8_t* pixels, int rowBytes, const Rect& at);

 private:
  std::uint8_t* PixelAt(int h, int v) const;
  void Store(std::uint8_t* p, const RGBColor& color);
  std::uint8_t IndexOf(const RGBColor& color);

  OpaqueGWorld& port_;
  PixMap& pm_;
  bool ok_ = false;
  int bytesPerPixel_ = 4;
  Region visible_;
  std::optional<ColorMatcher> matcher_;
};

}  // namespace lumora::platform::graphics
