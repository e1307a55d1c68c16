// Regions as sets of rectangles. A region is a union of disjoint, non-empty
// rectangles; every operation keeps it that way, so the area is the sum of
// the rectangles' areas and a point lies in at most one of them.
//
// In a RgnHandle the region is stored as: bounding box (Rect), rectangle
// count (u32), then the rectangles, all in host order.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace lumora::platform::graphics {

bool IsEmptyRect(const Rect& r);
std::optional<Rect> Intersection(const Rect& a, const Rect& b);

class Region {
 public:
  Region() = default;
  explicit Region(const Rect& r);

  const std::vector<Rect>& rects() const { return rects_; }
  bool empty() const { return rects_.empty(); }
  Rect bounds() const;
  bool Contains(std::int16_t h, std::int16_t v) const;

  Region Intersect(const Region& other) const;
  Region Subtract(const Region& other) const;
  Region Union(const Region& other) const;
  Region Offset(std::int16_t dh, std::int16_t dv) const;

 private:
  std::vector<Rect> rects_;
};

// Reads and writes the handle form; Read gives nullopt for a null, stale or
// damaged handle, Write returns a memory error code or 0.
std::optional<Region> ReadRegion(RgnHandle h);
OSErr WriteRegion(RgnHandle h, const Region& region);

}  // namespace lumora::platform::graphics
