// Text attributes, measuring, the text box and the themed frame.
#include <lumora/result_codes.h>

#include <algorithm>
#include <string_view>

#include "core/ops.h"
#include "graphics/bitmap_font.h"
#include "graphics/painter.h"
#include "graphics/port.h"
#include "graphics/text_layout.h"

namespace lumora::platform::graphics {
namespace {

// Keeps text attributes in the current port's record and draws with them. The setters just store a
// value; measuring and box drawing read the record when they are called, so attributes must be set
// first. Box text is wrapped by WrapText, each line is placed by its justification, and the glyphs
// are plotted through a Painter whose clip has been narrowed to the box. The themed frame uses
// none of the text attributes and is built from one-pixel fills.
constexpr std::int16_t kTextModeCopy = 0;
constexpr std::int16_t kTextModeGrayish = 0x31;
constexpr std::int16_t kFaceBold = 1;

// The channels are added as int, so two full channels do not wrap: 0xFFFF and 0xFFFF give 0xFFFF
// again. Odd sums round down.
RGBColor Mix(const RGBColor& a, const RGBColor& b) {
  return RGBColor{static_cast<std::uint16_t>((a.red + b.red) / 2),
                  static_cast<std::uint16_t>((a.green + b.green) / 2),
                  static_cast<std::uint16_t>((a.blue + b.blue) / 2)};
}

void DrawGlyph(Painter& painter, std::uint8_t c, int left, int top, int scale,
               const RGBColor& color, bool bold) {
  const std::uint8_t* columns = GlyphColumns(c);
  for (int x = 0; x < kGlyphWidth; ++x)
    for (int y = 0; y < kGlyphHeight; ++y) {
      // A glyph is stored by columns: bit y of columns[x] is the pixel in row y, with bit 0 at the
      // top.
      if (!((columns[x] >> y) & 1)) continue;
      // Bold adds one device pixel on the right of each font pixel whatever the scale, so at scale
      // 2 a font pixel is 3 wide and 2 high.
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale + (bold ? 1 : 0); ++dx)
          painter.Plot(left + x * scale + dx, top + y * scale + dy, color);
    }
}

}  // namespace
}  // namespace lumora::platform::graphics

namespace lumora::platform::ops {

using namespace lumora::platform::graphics;

void SetTextFont(std::int16_t font) {
  CurrentPortRecord().textFont = font;
}
void SetTextSize(std::int16_t size) {
  CurrentPortRecord().textSize = size;
}
void SetTextMode(std::int16_t mode) {
  CurrentPortRecord().textMode = mode;
}
void SetTextFace(std::int16_t face) {
  CurrentPortRecord().textFace = face;
}

std::int16_t MeasureTextWidth(const void* text, std::int32_t length) {
  if (!text || length <= 0) return 0;
  // Each byte counts as one cell, line breaks included, since nothing is wrapped here. Long texts
  // stop at 32767 instead of wrapping to a negative width.
  const long width =
      static_cast<long>(length) * kCellWidth * GlyphScale(CurrentPortRecord().textSize);
  return static_cast<std::int16_t>(std::min<long>(width, 32767));
}

void DrawTextInBox(const void* text, std::int32_t length, const Rect* box,
                   std::int16_t justification) {
  // A null text is accepted when the length is 0, so that an empty text can still erase the box.
  if (!box || length < 0 || (length > 0 && !text)) return SetLastDrawingError(kParamErr);
  SetLastDrawingError(kNoErr);
  if (IsEmptyRect(*box)) return;
  OpaqueGWorld& port = CurrentPortRecord();
  // The erase comes before any text is laid out, so copy mode clears the whole box even for an
  // empty text; other modes draw over what is there.
  if (port.textMode == kTextModeCopy) Painter(port).Fill(*box, port.backColor);
  // Glyphs are clipped to the box as well as to the port's own clip.
  const Region savedClip = port.clip;
  // The narrowed clip must be in place before the Painter is built, and the inner block ends the
  // Painter before the clip is put back.
  port.clip = port.clip.Intersect(Region(*box));
  {
    Painter painter(port);
    const int scale = GlyphScale(port.textSize);
    const int cellWidth = kCellWidth * scale;
    // Two extra font rows separate the lines.
    const int lineHeight = (kCellHeight + 2) * scale;
    const int boxWidth = box->right - box->left;
    const RGBColor color =
        port.textMode == kTextModeGrayish ? Mix(port.foreColor, port.backColor) : port.foreColor;
    const bool bold = (port.textFace & kFaceBold) != 0;
    const std::string_view all(static_cast<const char*>(text), static_cast<std::size_t>(length));
    int top = box->top + scale;
    for (const TextLine& line : WrapText(all, boxWidth / cellWidth)) {
      // A line that starts above the bottom edge is still drawn, cut off by the clip if it does
      // not fit.
      if (top >= box->bottom) break;
      const int lineWidth = static_cast<int>(line.length) * cellWidth;
      int left = box->left;
      // In a box 100 wide, a line of 60 moves right by 20 when centred (1) and by 40 when set to
      // the right (-1). Other values keep it at the left.
      if (justification == 1) left += (boxWidth - lineWidth) / 2;
      if (justification == -1) left = box->right - lineWidth;
      for (std::size_t i = 0; i < line.length; ++i)
        DrawGlyph(painter, static_cast<std::uint8_t>(all[line.start + i]),
                  left + static_cast<int>(i) * cellWidth, top, scale, color, bold);
      top += lineHeight;
    }
  }
  port.clip = savedClip;
}

OSErr DrawThemedFrame(const Rect* r, std::uint32_t state) {
  if (!r) return kParamErr;
  if (IsEmptyRect(*r)) return kNoErr;
  OpaqueGWorld& port = CurrentPortRecord();
  Painter painter(port);
  // An etched line: a shadow on the top and left edges and a highlight
  // inside it and on the bottom and right; inactive frames are paler.
  const bool active = state != 0;
  const RGBColor shadow =
      active ? RGBColor{0x8080, 0x8080, 0x8080} : RGBColor{0xB0B0, 0xB0B0, 0xB0B0};
  const RGBColor light{0xFFFF, 0xFFFF, 0xFFFF};
  const std::int16_t t = r->top, l = r->left, b = r->bottom, rt = r->right;
  // The order of the fills decides the corners: the light bottom and right edges come last, so the
  // bottom left and top right pixels end up light.
  painter.Fill({t, l, static_cast<std::int16_t>(t + 1), rt}, shadow);
  painter.Fill({t, l, b, static_cast<std::int16_t>(l + 1)}, shadow);
  painter.Fill({static_cast<std::int16_t>(b - 1), l, b, rt}, light);
  painter.Fill({t, static_cast<std::int16_t>(rt - 1), b, rt}, light);
  // The inner highlight lies one pixel inside the edges, so a frame 2 pixels high or wide has no
  // room for it.
  if (b - t > 2 && rt - l > 2) {
    painter.Fill({static_cast<std::int16_t>(t + 1), static_cast<std::int16_t>(l + 1),
                  static_cast<std::int16_t>(t + 2), static_cast<std::int16_t>(rt - 1)},
                 light);
    painter.Fill({static_cast<std::int16_t>(t + 1), static_cast<std::int16_t>(l + 1),
                  static_cast<std::int16_t>(b - 1), static_cast<std::int16_t>(l + 2)},
                 light);
  }
  return kNoErr;
}

}  // namespace lumora::platform::ops
