// ElementList: the one collection type of the plug-in, a 1-based array of
// fixed-size elements in one relocatable host block. It can be kept sorted
// with a replaceable comparator, searched by element or by key, and walked
// by ListCursors that survive insertions and removals.
//
// Index 0x7FFFFFFF means the last element when an existing element is meant,
// and the end position on insertion. Lists of pointers use elements of
// kPointerElementSize bytes.
#pragma once

#include <lumora/types.h>

#include <cstdint>

#include "model/comparators.h"

namespace vrx::model {

class ListCursor;

inline constexpr std::int32_t kLastIndex = 0x7FFFFFFF;
inline constexpr std::uint32_t kPointerElementSize = sizeof(void*);

class ElementList {
 public:
  // Without a comparator the list uses the shared default for its element
  // size (a ValueComparator for integer-sized elements) and does not own it.
  ElementList(std::uint32_t elementSize, ElementComparator* comparator, bool keepSorted);
  virtual ~ElementList();
  ElementList(const ElementList&) = delete;
  ElementList& operator=(const ElementList&) = delete;

  // Installs a comparator (a null one is ignored); re-sorts when kept sorted.
  void SetComparator(ElementComparator* comparator, bool owns);
  // Replaces 0x7FFFFFFF by count; true for 1 <= index <= count.
  bool IsValidIndex(std::int32_t& index) const;
  // Searches hold these; insertions and removals are refused meanwhile.
  void LockStorage();
  void UnlockStorage();

  virtual std::uint32_t ElementSize(std::int32_t index) const;
  // Copies min(elementSize, size) bytes and sets size to that.
  virtual bool CopyElement(std::int32_t index, void* buffer, std::uint32_t& size) const;
  virtual bool GetElement(std::int32_t index, void* buffer) const;
  // Size 0 means elementSize. Binary search when sorted, else linear.
  virtual std::int32_t FindElement(const void* data, std::uint32_t size);
  virtual std::int32_t AddElement(const void* data, std::uint32_t size);
  // Inserts n copies of data at index (at the sorted place when kept sorted).
  virtual std::int32_t InsertElements(std::int32_t n, std::int32_t index, const void* data,
                                      std::uint32_t size);
  virtual void RemoveElements(std::int32_t n, std::int32_t index);
  virtual std::int32_t ReplaceElements(std::int32_t n, std::int32_t index, const void* data,
                                       std::uint32_t size);
  virtual void SwapElements(std::int32_t i, std::int32_t j);
  virtual void MoveElement(std::int32_t from, std::int32_t to);
  virtual void RemoveElement(const void* data, std::uint32_t size);
  // Address of the element inside the block, valid until the block moves;
  // null for an invalid index.
  virtual void* ElementAddress(std::int32_t index) const;
  virtual void SetCapacityFor(std::uint32_t extra);
  virtual void Sort();
  virtual std::int32_t FindByKey(const void* key);
  // 0x7FFFFFFF unless the list is sorted and data (or key) is given.
  virtual std::int32_t FindInsertPosition(const void* data, std::uint32_t size);
  virtual std::int32_t FindKeyInsertPosition(const void* key);

  // Members in the order of the list record; count is read by users.
  std::uint32_t elementSize;
  std::uint32_t count = 0;
  std::uint32_t usedBytes = 0;
  std::uint32_t capacityBytes = 0;
  lumora::Handle storage = nullptr;
  std::uint32_t lockDepth = 0;
  ListCursor* cursors = nullptr;
  ElementComparator* comparator;
  bool ownsComparator;
  bool sorted = true;
  bool keepSorted;

 protected:
  virtual void ReadElement(std::int32_t index, void* buffer) const;
  virtual void WriteElement(std::int32_t index, const void* data, std::uint32_t size);
  virtual void SetStorageSize(std::uint32_t bytes);
  virtual void GrowBy(std::int32_t delta);
  virtual void ShiftElements(std::int32_t from, std::int32_t to, std::int32_t delta);
  virtual void WriteElements(std::int32_t n, std::int32_t index, const void* data,
                             std::uint32_t size);
  virtual void SwapWith(std::int32_t i, std::int32_t j, void* temp);
  virtual void MoveWith(std::int32_t from, std::int32_t to, void* temp);
  virtual void CopyWithin(std::int32_t from, std::int32_t to);
  virtual std::uint32_t RangeBytes(std::int32_t first, std::int32_t last) const;

 private:
  friend class ListCursor;
  char* Slot(std::int32_t index) const;
  void NotifyInserted(std::int32_t position, std::int32_t n);
  void NotifyRemoved(std::int32_t index, std::int32_t n);
  void Register(ListCursor* cursor);
  void Unregister(ListCursor* cursor);
};

}  // namespace vrx::model
