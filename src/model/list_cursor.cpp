#include "model/list_cursor.h"

#include "model/element_list.h"

namespace vrx::model {

ListCursor::ListCursor(ElementList* l, std::int32_t start) : list(l) {
  list->Register(this);
  Reset(start);
}

ListCursor::~ListCursor() {
  if (current != kListDestroyed && list) list->Unregister(this);
}

void ListCursor::Reset(std::int32_t start) {
  if (current == kListDestroyed) return;
  current = static_cast<std::uint32_t>(start) > list->count ? kPastEnd : start;
  RecomputeFollowing();
}

bool ListCursor::Next(void* element) {
  current = following;
  RecomputeFollowing();
  return Current(element);
}

bool ListCursor::Current(void* element) const {
  if (current == kListDestroyed) return false;
  // 0, -2 and -4 are no element; GetElement refuses them like any index
  // outside 1..count. 0x7FFFFFFF cannot be a position of a cursor.
  if (current < 1) return false;
  return list->GetElement(current, element);
}

void ListCursor::RecomputeFollowing() {
  if (current == kListDestroyed) return;
  if (current == kPastEnd) {
    following = kPastEnd;
    return;
  }
  const std::uint32_t next = static_cast<std::uint32_t>(current) + 1;
  following = next > list->count ? kPastEnd : static_cast<std::int32_t>(next);
}

void ListCursor::NotifyInserted(std::int32_t position, std::int32_t n) {
  if (current == kCurrentRemoved) {
    if (position <= following) following += n;
    return;
  }
  if (position <= current) current += n;
  RecomputeFollowing();
}

void ListCursor::NotifyRemoved(std::int32_t index, std::int32_t n) {
  if (current == kCurrentRemoved) {
    // The element that will come next may move too; without this the walk
    // would skip or repeat an element after a second removal.
    if (following >= 1) {
      if (index + n <= following) {
        following -= n;
      } else if (index <= following) {
        following = static_cast<std::uint32_t>(index) > list->count ? kPastEnd : index;
      }
    }
    return;
  }
  if (index > current) return;
  if (index + n <= current) {
    current -= n;
    RecomputeFollowing();
    return;
  }
  following = static_cast<std::uint32_t>(index) > list->count ? kPastEnd : index;
  current = kCurrentRemoved;
}

void ListCursor::NotifyListDestroyed() {
  current = kListDestroyed;
  following = kListDestroyed;
  nextCursor = nullptr;
}

}  // namespace vrx::model
