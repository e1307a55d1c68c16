/*
 * Does set arithmetic on regions held as lists of disjoint rectangles, and converts them to and
 * from their handle form. Subtraction cuts rectangles into pieces, and union is built on it so
 * that no area is listed twice. Reading a handle rebuilds the region through union, so stored data
 * need not be disjoint for the result to be. Pieces are not merged again, so equal areas can have
 * different lists.
 */
#include "graphics/region.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>

#include "core/ops.h"
#include "memory/blocks.h"

namespace lumora::platform::graphics {

bool IsEmptyRect(const Rect& r) {
  return r.bottom <= r.top || r.right <= r.left;
}

// Rectangles that merely touch have no intersection: columns 0 to 10 and 10 to 20 give left =
// right = 10, which is empty.
std::optional<Rect> Intersection(const Rect& a, const Rect& b) {
  Rect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
         std::min(a.right, b.right)};
  if (IsEmptyRect(r)) return std::nullopt;
  return r;
}

Region::Region(const Rect& r) {
  if (!IsEmptyRect(r)) rects_.push_back(r);
}

Rect Region::bounds() const {
  if (rects_.empty()) return Rect{0, 0, 0, 0};
  // Starts from the first rectangle, since starting from zeros would stretch the box to the
  // origin.
  Rect b = rects_.front();
  for (const Rect& r : rects_) {
    b.top = std::min(b.top, r.top);
    b.left = std::min(b.left, r.left);
    b.bottom = std::max(b.bottom, r.bottom);
    b.right = std::max(b.right, r.right);
  }
  return b;
}

// Top and left edges are inside, bottom and right are not, so a point on an edge shared by two
// rectangles belongs to one of them.
bool Region::Contains(std::int16_t h, std::int16_t v) const {
  for (const Rect& r : rects_)
    if (v >= r.top && v < r.bottom && h >= r.left && h < r.right) return true;
  return false;
}

// Both lists are disjoint, so the pairwise overlaps are disjoint too and need no further cutting.
Region Region::Intersect(const Region& other) const {
  Region out;
  for (const Rect& a : rects_)
    for (const Rect& b : other.rects_)
      if (auto r = Intersection(a, b)) out.rects_.push_back(*r);
  return out;
}

namespace {
// a minus b as up to four disjoint pieces: bands above and below, then the
// left and right parts of the middle band.
void SubtractRect(const Rect& a, const Rect& b, std::vector<Rect>& out) {
  // Taking {2, 3, 6, 7} (top, left, bottom, right) from {0, 0, 10, 10} leaves {0, 0, 2, 10}, {6,
  // 0, 10, 10}, {2, 0, 6, 3} and {2, 7, 6, 10}. Their areas 20 + 40 + 12 + 12 make 84, which is
  // 100 - 16.
  auto overlap = Intersection(a, b);
  if (!overlap) {
    out.push_back(a);
    return;
  }
  const Rect& o = *overlap;
  if (a.top < o.top) out.push_back({a.top, a.left, o.top, a.right});
  if (o.bottom < a.bottom) out.push_back({o.bottom, a.left, a.bottom, a.right});
  if (a.left < o.left) out.push_back({o.top, a.left, o.bottom, o.left});
  if (o.right < a.right) out.push_back({o.top, o.right, o.bottom, a.right});
}
}  // namespace

Region Region::Subtract(const Region& other) const {
  std::vector<Rect> pieces = rects_;
  // Each rectangle of the other region cuts what the previous ones left over.
  for (const Rect& b : other.rects_) {
    std::vector<Rect> next;
    for (const Rect& a : pieces) SubtractRect(a, b, next);
    pieces.swap(next);
  }
  Region out;
  out.rects_ = std::move(pieces);
  return out;
}

Region Region::Union(const Region& other) const {
  // The shared area is removed from this region first, so appending the other's rectangles keeps
  // the list disjoint.
  Region out = Subtract(other);
  out.rects_.insert(out.rects_.end(), other.rects_.begin(), other.rects_.end());
  return out;
}

Region Region::Offset(std::int16_t dh, std::int16_t dv) const {
  Region out = *this;
  for (Rect& r : out.rects_) {
    r.top = static_cast<std::int16_t>(r.top + dv);
    r.bottom = static_cast<std::int16_t>(r.bottom + dv);
    r.left = static_cast<std::int16_t>(r.left + dh);
    r.right = static_cast<std::int16_t>(r.right + dh);
  }
  return out;
}

namespace {
constexpr std::size_t kHeaderSize = sizeof(Rect) + sizeof(std::uint32_t);
}

std::optional<Region> ReadRegion(RgnHandle h) {
  memory::HandleBlock* block = memory::Lookup(h);
  if (!block || block->size < static_cast<BlockSize>(kHeaderSize)) return std::nullopt;
  std::uint32_t count = 0;
  std::memcpy(&count, block->data + sizeof(Rect), sizeof count);
  // Dividing the space that is there avoids multiplying an unchecked count, which could overflow.
  // A 28-byte block has room for (28 - 12) / 8 = 2 rectangles.
  if (count > (block->size - kHeaderSize) / sizeof(Rect)) return std::nullopt;
  Region region;
  for (std::uint32_t i = 0; i < count; ++i) {
    Rect r;
    std::memcpy(&r, block->data + kHeaderSize + i * sizeof(Rect), sizeof r);
    // Union drops empty rectangles and cuts overlapping ones. The stored bounding box is not read.
    region = region.Union(Region(r));
  }
  return region;
}

OSErr WriteRegion(RgnHandle h, const Region& region) {
  if (!memory::IsLive(h)) return kNilHandleErr;
  const auto& rects = region.rects();
  const BlockSize size = static_cast<BlockSize>(kHeaderSize + rects.size() * sizeof(Rect));
  // Resizing may move the block, so the handle is dereferenced only after it.
  if (!memory::Resize(h, size)) return memory::LastError();
  const Rect bounds = region.bounds();
  const auto count = static_cast<std::uint32_t>(rects.size());
  std::memcpy(*h, &bounds, sizeof bounds);
  std::memcpy(*h + sizeof(Rect), &count, sizeof count);
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!rects.empty()) std::memcpy(*h + kHeaderSize, rects.data(), rects.size() * sizeof(Rect));
  return kNoErr;
}

}  // namespace lumora::platform::graphics
