// ListCursor: walks an ElementList and stays on the right element while the
// walk inserts or removes elements. Any number of cursors may walk one list.
//
//   ListCursor cursor(&list, 0);
//   while (cursor.Next(&element)) { ... }
#pragma once

#include <cstdint>

namespace vrx::model {

class ElementList;

class ListCursor {
 public:
  // Values of current and following besides element indexes.
  static constexpr std::int32_t kBeforeFirst = 0;
  static constexpr std::int32_t kPastEnd = -2;
  static constexpr std::int32_t kCurrentRemoved = -4;
  static constexpr std::int32_t kListDestroyed = -6;

  ListCursor(ElementList* list, std::int32_t start);
  virtual ~ListCursor();
  ListCursor(const ListCursor&) = delete;
  ListCursor& operator=(const ListCursor&) = delete;

  // Start past the end when start exceeds the count (compared unsigned, so
  // any negative start too); 0 is before the first element.
  void Reset(std::int32_t start);
  // Steps to the following element and copies it out; false at the end.
  bool Next(void* element);
  // Copies the current element out; false when there is none.
  bool Current(void* element) const;

  ListCursor* nextCursor = nullptr;  // chain of the list's cursors
  ElementList* list = nullptr;
  std::int32_t current = kBeforeFirst;
  std::int32_t following = kBeforeFirst;

 private:
  friend class ElementList;
  void RecomputeFollowing();
  void NotifyInserted(std::int32_t position, std::int32_t n);
  void NotifyRemoved(std::int32_t index, std::int32_t n);
  void NotifyListDestroyed();
};

}  // namespace vrx::model
