// Rectangles, the pen, colours and ports of the current port.
#include <lumora/result_codes.h>

#include <algorithm>

#include "core/ops.h"
#include "graphics/current_port.h"
#include "graphics/painter.h"
#include "graphics/port.h"
#include "graphics/region.h"

namespace lumora::platform::graphics {
namespace {

// Edges are computed in wider integers and clamped, so that 32767 + 10 stays 32767 instead of
// wrapping to a negative coordinate.
std::int16_t Clamp16(long v) {
  return static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767));
}

// Maps one coordinate from the span [from0, from1) onto [to0, to1).
std::int16_t MapCoordinate(int v, int from0, int from1, int to0, int to1) {
  const long fromSpan = from1 - from0;
  // An empty source span has no scale, and dividing by it would fail; every coordinate then maps
  // to the start of the target. Otherwise 15 in 10..20 mapped onto 100..200 gives 100 + 5 * 100 /
  // 10 = 150, with fractions cut toward to0.
  if (fromSpan == 0) return Clamp16(to0);
  return Clamp16(to0 + (static_cast<long>(v - from0) * (to1 - to0)) / fromSpan);
}

struct IndexedColor {
  std::int32_t index;
  RGBColor rgb;
};
// The indices SetForegroundColorIndex accepts; any other is answered with kParamErr and leaves the
// colour as it was.
constexpr IndexedColor kIndexedColors[] = {
    {30, {0xFFFF, 0xFFFF, 0xFFFF}},  {33, {0, 0, 0}},
    {69, {0xFC00, 0xF37D, 0x052F}},  {137, {0xF2D7, 0x0856, 0x84EC}},
    {205, {0xDD6B, 0x08C2, 0x06A2}}, {273, {0x0241, 0xAB54, 0xEAFF}},
    {341, {0x0000, 0x8000, 0x11B0}}, {409, {0x0000, 0x0000, 0xD400}},
};

}  // namespace
}  // namespace lumora::platform::graphics

namespace lumora::platform::ops {

using namespace lumora::platform::graphics;

void EraseRectangle(const Rect* r) {
  if (!r) return SetLastDrawingError(kParamErr);
  OpaqueGWorld& port = CurrentPortRecord();
  // Takes the background colour alone; the pen pattern plays no part, unlike in PaintRectangle.
  Painter(port).Fill(*r, port.backColor);
  SetLastDrawingError(kNoErr);
}

void PaintRectangle(const Rect* r) {
  if (!r) return SetLastDrawingError(kParamErr);
  OpaqueGWorld& port = CurrentPortRecord();
  Painter(port).FillPattern(*r, port.penPattern, port.foreColor, port.backColor);
  SetLastDrawingError(kNoErr);
}

void FrameRectangle(const Rect* r) {
  if (!r) return SetLastDrawingError(kParamErr);
  // Set before the early returns, so that an empty rectangle or a pen without size counts as
  // success with nothing drawn.
  SetLastDrawingError(kNoErr);
  if (IsEmptyRect(*r)) return;
  OpaqueGWorld& port = CurrentPortRecord();
  Painter painter(port);
  const int pw = std::max<int>(port.penSize.h, 0), ph = std::max<int>(port.penSize.v, 0);
  if (pw == 0 || ph == 0) return;
  // A pen wider than half the rectangle fills it.
  if (2 * pw >= r->right - r->left || 2 * ph >= r->bottom - r->top) {
    painter.FillPattern(*r, port.penPattern, port.foreColor, port.backColor);
    return;
  }
  // The top and bottom strips take the full width and the side strips only the rows between them,
  // so no pixel is painted twice. For a 20 wide, 10 high rectangle at 0, 0 and a pen 2 wide, 1
  // high, the strips are rows 0..1 and 9..10, then columns 0..2 and 18..20 of rows 1..9. The test
  // above ensures that opposite strips cannot meet.
  const Rect sides[] = {
      {r->top, r->left, Clamp16(r->top + ph), r->right},
      {Clamp16(r->bottom - ph), r->left, r->bottom, r->right},
      {Clamp16(r->top + ph), r->left, Clamp16(r->bottom - ph), Clamp16(r->left + pw)},
      {Clamp16(r->top + ph), Clamp16(r->right - pw), Clamp16(r->bottom - ph), r->right},
  };
  for (const Rect& side : sides)
    painter.FillPattern(side, port.penPattern, port.foreColor, port.backColor);
}

void MapRectangle(Rect* r, const Rect* from, const Rect* to) {
  if (!r || !from || !to) return SetLastDrawingError(kParamErr);
  const Rect in = *r;
  r->top = MapCoordinate(in.top, from->top, from->bottom, to->top, to->bottom);
  r->bottom = MapCoordinate(in.bottom, from->top, from->bottom, to->top, to->bottom);
  r->left = MapCoordinate(in.left, from->left, from->right, to->left, to->right);
  r->right = MapCoordinate(in.right, from->left, from->right, to->left, to->right);
  SetLastDrawingError(kNoErr);
}

void OffsetRectangle(Rect* r, std::int16_t dh, std::int16_t dv) {
  if (!r) return SetLastDrawingError(kParamErr);
  // Each edge is clamped by itself, so a rectangle pushed against the limit shrinks: 32760..32767
  // moved by 10 becomes 32767..32767, which is empty.
  r->left = Clamp16(r->left + dh);
  r->right = Clamp16(r->right + dh);
  r->top = Clamp16(r->top + dv);
  r->bottom = Clamp16(r->bottom + dv);
}

void InsetRectangle(Rect* r, std::int16_t dh, std::int16_t dv) {
  if (!r) return SetLastDrawingError(kParamErr);
  // Positive amounts move both edges inward and negative ones grow the rectangle. An inset of 6
  // turns 0..10 into 6..4, which the test below resets to all zeros.
  r->left = Clamp16(r->left + dh);
  r->right = Clamp16(r->right - dh);
  r->top = Clamp16(r->top + dv);
  r->bottom = Clamp16(r->bottom - dv);
  // A rectangle inset past itself is empty.
  if (IsEmptyRect(*r)) *r = Rect{0, 0, 0, 0};
}

void ResetPen() {
  OpaqueGWorld& port = CurrentPortRecord();
  // Only the pattern and size are reset; the port's colours stay.
  std::fill(std::begin(port.penPattern), std::end(port.penPattern), 0xFF);
  port.penSize = Point{1, 1};
}

void SetPenPattern(const std::uint8_t* pattern) {
  if (!pattern) return SetLastDrawingError(kParamErr);
  // Exactly eight bytes are read, so the caller must supply that many; they are copied and need
  // not outlive the call.
  std::copy(pattern, pattern + 8, CurrentPortRecord().penPattern);
}

void SetPenSize(std::int16_t width, std::int16_t height) {
  // A Point holds its vertical part first, hence height before width. Negative sizes are stored as
  // given, and FrameRectangle takes them as 0.
  CurrentPortRecord().penSize = Point{height, width};
}

void SetForegroundColor(const RGBColor* c) {
  if (!c) return SetLastDrawingError(kParamErr);
  CurrentPortRecord().foreColor = *c;
}

void GetForegroundColor(RGBColor* c) {
  // A null pointer is ignored here without setting an error, while the setters answer it with
  // kParamErr.
  if (c) *c = CurrentPortRecord().foreColor;
}

void SetBackgroundColor(const RGBColor* c) {
  if (!c) return SetLastDrawingError(kParamErr);
  CurrentPortRecord().backColor = *c;
}

void GetBackgroundColor(RGBColor* c) {
  if (c) *c = CurrentPortRecord().backColor;
}

void SetForegroundColorIndex(std::int32_t index) {
  for (const IndexedColor& entry : kIndexedColors)
    if (entry.index == index) {
      CurrentPortRecord().foreColor = entry.rgb;
      SetLastDrawingError(kNoErr);
      return;
    }
  SetLastDrawingError(kParamErr);
}

// The foreground is both input and output: it is replaced by the colour midway to the background
// only when the device can show that colour as distinct from both. On false it is left untouched,
// and the last drawing error is not set either way.
Boolean FindMidGray(GDHandle device, const RGBColor* background, RGBColor* foreground) {
  if (!background || !foreground || !IsLiveDevice(device)) return false;
  // The sums are formed as int, so two channels of 0xFFFF do not overflow; white and black give
  // 0x7FFF.
  const RGBColor mid{static_cast<std::uint16_t>((background->red + foreground->red) / 2),
                     static_cast<std::uint16_t>((background->green + foreground->green) / 2),
                     static_cast<std::uint16_t>((background->blue + foreground->blue) / 2)};
  // Only the high bytes count, so colours that differ just in the low byte are the same here.
  auto same = [](const RGBColor& a, const RGBColor& b) {
    return (a.red >> 8) == (b.red >> 8) && (a.green >> 8) == (b.green >> 8) &&
           (a.blue >> 8) == (b.blue >> 8);
  };
  RGBColor shown = mid, fore = *foreground, back = *background;
  if (device->depth == 8) {
    // What the device can show: the nearest entries of its colour table.
    std::vector<RGBColor> colors = ReadColorTable(device->colorTable);
    // All three colours go through one table, because the midpoint may land on the very entry that
    // stands for the foreground or background; there is then no gray between them. A table that
    // cannot be read is replaced by the default one.
    ColorMatcher matcher(colors.empty() ? DefaultColors8() : colors);
    shown = matcher.colors()[matcher.Nearest(mid)];
    fore = matcher.colors()[matcher.Nearest(fore)];
    back = matcher.colors()[matcher.Nearest(back)];
  }
  if (same(shown, fore) || same(shown, back)) return false;
  *foreground = shown;
  return true;
}

// A point for which the painter has no value reads as black, and no error is set for it.
void GetPixelColor(std::int16_t h, std::int16_t v, RGBColor* c) {
  if (!c) return SetLastDrawingError(kParamErr);
  *c = Painter(CurrentPortRecord()).Get(h, v).value_or(RGBColor{0, 0, 0});
}

void GetCurrentPort(GWorldPtr* port) {
  if (port) *port = CurrentPort();
}

void SetCurrentPort(GWorldPtr port) {
  // The argument may be another family's object that a resolver knows. Null is accepted and passed
  // on as no port, whereas a non-null object that resolves to nothing is refused before the
  // current port changes.
  GWorldPtr resolved = port ? ResolvePort(port) : nullptr;
  if (port && !resolved) return SetLastDrawingError(kParamErr);
  // The device follows the port.
  SetCurrent(resolved ? PortRecord(resolved) : nullptr, nullptr);
  SetLastDrawingError(kNoErr);
}

void GetPortBoundsRect(GWorldPtr port, Rect* r) {
  OpaqueGWorld* record = PortRecord(ResolvePort(port));
  if (!record || !r) return SetLastDrawingError(kParamErr);
  *r = record->portRect;
}

void ForEachScreenDevice(RgnHandle region, ProcAddress procedure, Word userData,
                         std::int32_t flags) {
  if (!procedure) return SetLastDrawingError(kParamErr);
  GDHandle screen = ScreenDevice();
  // A null region sets no limit; an empty one ends the walk before the procedure is called.
  if (region) {
    std::optional<Region> r = ReadRegion(region);
    if (!r) return SetLastDrawingError(kParamErr);
    if (r->empty()) return;
  }
  using DeviceProc = void (*)(std::int16_t, std::int16_t, GDHandle, Word);
  reinterpret_cast<DeviceProc>(procedure)(screen->depth, 1, screen, userData);
  // Set after the call, so it replaces any drawing error the procedure left behind.
  SetLastDrawingError(kNoErr);
}

void MarkRectangleDrawn(const Rect* r) {
  if (!r) return SetLastDrawingError(kParamErr);
  OpaqueGWorld& port = CurrentPortRecord();
  // Taking area away needs no clipping to the port, unlike adding it below.
  port.update = port.update.Subtract(Region(*r));
}

void MarkRectangleUndrawn(const Rect* r) {
  if (!r) return SetLastDrawingError(kParamErr);
  OpaqueGWorld& port = CurrentPortRecord();
  // Clipped first, so that marking adds no area outside the port: with a port 100 wide, columns
  // 90..120 add only 90..100.
  port.update = port.update.Union(Region(*r).Intersect(Region(port.portRect)));
}

void GetPortUpdateRegion(GWorldPtr port, RgnHandle out) {
  OpaqueGWorld* record = PortRecord(ResolvePort(port));
  if (!record) return SetLastDrawingError(kParamErr);
  // The result of writing the region becomes the last drawing error, so the caller learns of a
  // failure there and not from this call.
  SetLastDrawingError(WriteRegion(out, record->update));
}

void GetPortVisibleRegion(GWorldPtr port, RgnHandle out) {
  OpaqueGWorld* record = PortRecord(ResolvePort(port));
  if (!record) return SetLastDrawingError(kParamErr);
  // The whole port rectangle counts as visible, whatever the update region holds.
  SetLastDrawingError(WriteRegion(out, Region(record->portRect)));
}

OSErr LastDrawingError() {
  return LastDrawingErrorValue();
}

}  // namespace lumora::platform::ops
