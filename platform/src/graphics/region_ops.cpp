// Regions in handles, and the clip region of the current port.
#include <lumora/result_codes.h>

#include "core/ops.h"
#include "graphics/port.h"
#include "graphics/region.h"

namespace lumora::platform::graphics {
namespace {

// Reads a region argument, recording a bad one as the drawing error.
std::optional<Region> Argument(RgnHandle h) {
  std::optional<Region> r = ReadRegion(h);
  if (!r) SetLastDrawingError(kParamErr);
  return r;
}

// A successful write stores 0, which also clears an earlier drawing error.
void Store(RgnHandle h, const Region& r) {
  SetLastDrawingError(WriteRegion(h, r));
}

// Both operands are read into copies before the result is written, so the result may be the same
// handle as either operand. If one can't be read, the result is left unchanged.
template <class Combine>
void Combine2(RgnHandle a, RgnHandle b, RgnHandle result, Combine combine) {
  std::optional<Region> ra = Argument(a), rb = Argument(b);
  if (!ra || !rb) return;
  Store(result, combine(*ra, *rb));
}

}  // namespace
}  // namespace lumora::platform::graphics

namespace lumora::platform::ops {

using namespace lumora::platform::graphics;

RgnHandle NewRegion() {
  // The block starts at zero bytes and WriteRegion grows it to the 12-byte header with a count of
  // 0. Without that step ReadRegion would reject the handle as too short.
  RgnHandle h = NewHandleBlock(0);
  if (!h) {
    SetLastDrawingError(kMemFullErr);
    return nullptr;
  }
  if (OSErr err = WriteRegion(h, Region())) {
    // Nobody else has the handle yet, so it must be freed here.
    DisposeHandleBlock(h);
    SetLastDrawingError(err);
    return nullptr;
  }
  SetLastDrawingError(kNoErr);
  return h;
}

void DisposeRegion(RgnHandle h) {
  if (h) DisposeHandleBlock(h);
}

// An empty rectangle is accepted and makes the region empty.
void SetRegionToRect(RgnHandle h, const Rect* r) {
  if (!r) return SetLastDrawingError(kParamErr);
  Store(h, Region(*r));
}

// Replaces the current port's clip rather than narrowing it; an empty rectangle leaves an empty
// clip.
void ClipToRect(const Rect* r) {
  if (!r) return SetLastDrawingError(kParamErr);
  CurrentPortRecord().clip = Region(*r);
  SetLastDrawingError(kNoErr);
}

void SubtractRegion(RgnHandle a, RgnHandle b, RgnHandle result) {
  Combine2(a, b, result, [](const Region& x, const Region& y) { return x.Subtract(y); });
}

void UnionRegion(RgnHandle a, RgnHandle b, RgnHandle result) {
  Combine2(a, b, result, [](const Region& x, const Region& y) { return x.Union(y); });
}

void IntersectRegion(RgnHandle a, RgnHandle b, RgnHandle result) {
  Combine2(a, b, result, [](const Region& x, const Region& y) { return x.Intersect(y); });
}

void GetClipRegion(RgnHandle h) {
  Store(h, CurrentPortRecord().clip);
}

// The port gets its own copy, so later changes to the handle do not affect the clip. An unreadable
// handle leaves the old clip in place.
void SetClipRegion(RgnHandle h) {
  if (std::optional<Region> r = Argument(h)) {
    CurrentPortRecord().clip = *r;
    SetLastDrawingError(kNoErr);
  }
}

// On a bad handle the bounds are not written, so the caller has to look at the drawing error.
// Success does not clear an earlier error.
void GetRegionBounds(RgnHandle h, Rect* bounds) {
  if (!bounds) return SetLastDrawingError(kParamErr);
  if (std::optional<Region> r = Argument(h)) *bounds = r->bounds();
}

// A handle that can't be read counts as empty, with kParamErr recorded to tell the two cases
// apart.
Boolean IsRegionEmpty(RgnHandle h) {
  std::optional<Region> r = Argument(h);
  return !r || r->empty();
}

// An unreadable handle contains no point, so the answer is false and the error is recorded.
Boolean PointInRegion(RgnHandle h, std::int16_t x, std::int16_t y) {
  std::optional<Region> r = Argument(h);
  return r && r->Contains(x, y);
}

}  // namespace lumora::platform::ops
