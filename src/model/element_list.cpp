/*
 * Keeps fixed-size elements back to back in one resizable block and finds each by arithmetic on
 * its 1-based index. Insertions and removals pass through GrowBy, which checks the limits and
 * resizes the block, then tell the registered cursors what moved. keepSorted is the policy and
 * sorted the present state: changes that may break the order clear sorted, and searches choose
 * between binary and linear by it. A search holds lockDepth above zero, and while it is so,
 * adding, inserting and removing are refused, because a resize could move the block under the
 * addresses the comparator is reading.
 */
#include "model/element_list.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>

#include "host/handle_lock_guard.h"
#include "host/host_ops.h"
#include "host/result_code.h"
#include "host/temp_block.h"
#include "model/list_cursor.h"

namespace vrx::model {
namespace {

// LockStorage for the length of a search, released on any exit.
class SearchLock {
 public:
  explicit SearchLock(ElementList& list) : list_(list) { list_.LockStorage(); }
  ~SearchLock() { list_.UnlockStorage(); }
  SearchLock(const SearchLock&) = delete;
  SearchLock& operator=(const SearchLock&) = delete;

 private:
  ElementList& list_;
};

// The outcome of a binary search over 1..count with a three-way probe.
struct Probe {
  bool found = false;
  std::int32_t mid = 0;
  std::int32_t lastResult = 0;
};

// cmp returns the sign of element minus data, so a positive result sends the search to the lower
// half. With duplicates it stops at whichever match it probes first, not necessarily the first in
// the list. When nothing matches, mid and lastResult describe the last probe, which
// InsertPositionOf needs.
template <class Cmp>
Probe BinarySearch(std::int32_t count, Cmp cmp) {
  Probe p;
  std::int32_t low = 1;
  std::int32_t high = count;
  while (low <= high) {
    // Halving the difference rather than the sum keeps the arithmetic from overflowing for large
    // indices.
    p.mid = low + (high - low) / 2;
    p.lastResult = cmp(p.mid);
    if (p.lastResult == 0) {
      p.found = true;
      break;
    }
    if (p.lastResult > 0) {
      high = p.mid - 1;
    } else {
      low = p.mid + 1;
    }
  }
  return p;
}

// Where a failed search would insert: after the last probe when it was
// smaller than the data, else at it.
std::int32_t InsertPositionOf(const Probe& p) {
  // No probe was made, which means the range was empty.
  if (p.mid == 0) return 1;
  if (p.found) return p.mid;
  return p.lastResult < 0 ? p.mid + 1 : p.mid;
}

// Counts and sizes stay below the index that means "last" and within 32 bits.
constexpr std::uint64_t kMaxBytes = 0xFFFFFFFFull;
constexpr std::uint64_t kMaxCount = kLastIndex - 1;

}  // namespace

// A comparator passed in belongs to the list from here on and is deleted with it; the shared
// defaults are never deleted by the list.
ElementList::ElementList(std::uint32_t size, ElementComparator* cmp, bool keep)
    : elementSize(size), comparator(cmp), ownsComparator(cmp != nullptr), keepSorted(keep) {
  if (!comparator) {
    const bool integer = size == sizeof(std::int32_t) || size == sizeof(std::int64_t);
    comparator = integer ? SharedValueComparator() : SharedElementComparator();
  }
}

ElementList::~ElementList() {
  if (ownsComparator) delete comparator;
  if (storage) host::DisposeHandleBlock(storage);
  for (ListCursor* c = cursors; c;) {
    // The link is read before the notice, since the cursor may clear it or go away while handling
    // it.
    ListCursor* next = c->nextCursor;
    c->NotifyListDestroyed();
    c = next;
  }
}

void ElementList::SetComparator(ElementComparator* cmp, bool owns) {
  if (!cmp) return;
  // Installing the same comparator again only changes who owns it; deleting it here would leave
  // the list with a dangling pointer.
  if (ownsComparator && comparator != cmp) delete comparator;
  comparator = cmp;
  ownsComparator = owns;
  // The old order means nothing to the new comparator. With at most one element any order holds,
  // so the flag can stay.
  if (count > 1) sorted = false;
  if (keepSorted) Sort();
}

bool ElementList::IsValidIndex(std::int32_t& index) const {
  // The caller's variable is rewritten as well, so later steps work with the real index. On an
  // empty list the last index becomes 0 and fails the test below.
  if (index == kLastIndex) index = static_cast<std::int32_t>(count);
  return index >= 1 && static_cast<std::uint32_t>(index) <= count;
}

void ElementList::LockStorage() {
  // Locks nest: only the outermost call locks the block, and only the matching last unlock
  // releases it.
  if (lockDepth++ == 0 && storage) host::LockHandleBlock(storage);
}

void ElementList::UnlockStorage() {
  // An unlock without a lock is ignored; otherwise the unsigned depth would wrap round and block
  // every later insertion.
  if (lockDepth == 0) return;
  if (--lockDepth == 0 && storage) host::UnlockHandleBlock(storage);
}

std::uint32_t ElementList::ElementSize(std::int32_t) const {
  return elementSize;
}

bool ElementList::CopyElement(std::int32_t index, void* buffer, std::uint32_t& size) const {
  if (!IsValidIndex(index)) return false;
  if (size > elementSize) size = elementSize;
  std::memcpy(buffer, Slot(index), size);
  return true;
}

bool ElementList::GetElement(std::int32_t index, void* buffer) const {
  if (!IsValidIndex(index)) return false;
  ReadElement(index, buffer);
  return true;
}

std::int32_t ElementList::FindElement(const void* data, std::uint32_t size) {
  if (count == 0 || !data) return 0;
  if (size == 0) size = elementSize;
  SearchLock lock(*this);
  if (sorted) {
    const Probe p = BinarySearch(std::int32_t(count), [&](std::int32_t mid) {
      return comparator->Compare(Slot(mid), data, elementSize, size);
    });
    return p.found ? p.mid : 0;
  }
  for (std::int32_t i = 1; i <= std::int32_t(count); ++i) {
    if (comparator->Equal(data, Slot(i), size, elementSize)) return i;
  }
  return 0;
}

std::int32_t ElementList::AddElement(const void* data, std::uint32_t size) {
  // The sorted place is found from the data, so the 0 passed as index is not used.
  if (keepSorted) return InsertElements(1, 0, data, size);
  if (lockDepth > 0) return 0;
  GrowBy(1);
  const std::int32_t index = std::int32_t(count);
  // Without data the new slot still exists, but its bytes are left as they are.
  if (data) WriteElement(index, data, size == 0 ? elementSize : size);
  sorted = false;
  NotifyInserted(index, 1);
  return index;
}

std::int32_t ElementList::InsertElements(std::int32_t n, std::int32_t index, const void* data,
                                         std::uint32_t size) {
  if (n < 1 || lockDepth > 0 || (keepSorted && !data)) return 0;
  if (size == 0) size = elementSize;
  std::int32_t position = index;
  if (keepSorted) {
    // The position search below needs a sorted list and would otherwise answer with the last
    // index.
    if (!sorted) Sort();
    position = FindInsertPosition(data, size);
  }
  const std::int32_t oldCount = std::int32_t(count);
  // Index 0x7FFFFFFF and anything else past the end become an append, and 0 or less becomes the
  // front.
  if (position > oldCount) position = oldCount + 1;
  if (position < 1) position = 1;
  // The room must exist before the tail is shifted up into it. position was worked out against the
  // old count, so that is kept separately.
  GrowBy(n);
  if (oldCount > 0 && position <= oldCount) ShiftElements(position, oldCount, n);
  // The n copies are equal and go in at the sorted place, so a list kept sorted stays in order
  // without another sort.
  sorted = keepSorted;
  WriteElements(n, position, data, size);
  NotifyInserted(position, n);
  return position;
}

void ElementList::RemoveElements(std::int32_t n, std::int32_t index) {
  if (n < 1 || lockDepth > 0 || !IsValidIndex(index)) return;
  const std::int32_t remaining = std::int32_t(count) - index + 1;
  // Asking for more than is left removes up to the end: with 5 elements, index 4 and n 9, two go.
  if (n > remaining) n = remaining;
  // The tail moves down before GrowBy, which may cut the end off the block. Removing 2 at index 2
  // of 5 moves elements 4 and 5 to 2 and 3.
  if (index + n <= std::int32_t(count)) ShiftElements(index + n, std::int32_t(count), -n);
  GrowBy(-n);
  NotifyRemoved(index, n);
}

std::int32_t ElementList::ReplaceElements(std::int32_t n, std::int32_t index, const void* data,
                                          std::uint32_t size) {
  if (n < 1 || !IsValidIndex(index)) return 0;
  if (keepSorted) {
    // Refuse before removing anything: the sorted insertion needs data.
    if (!data || lockDepth > 0) return 0;
    RemoveElements(n, index);
    return InsertElements(n, 0, data, size);
  }
  if (size == 0) size = elementSize;
  // Computed in 64 bits so that index + n cannot overflow, then cut at the end: index 4, n 5 and
  // count 6 give last 6, so three elements are written. The list never grows here.
  const std::int32_t last =
      std::int32_t(std::min<std::int64_t>(std::int64_t(index) + n - 1, count));
  WriteElements(last - index + 1, index, data, size);
  sorted = false;
  return index;
}

void ElementList::SwapElements(std::int32_t i, std::int32_t j) {
  // A list kept sorted refuses, since placing elements by hand would break its order.
  if (keepSorted || !IsValidIndex(i) || !IsValidIndex(j)) return;
  TempBlock temp(elementSize, true, false);
  SwapWith(i, j, temp.Get());
  sorted = false;
}

void ElementList::MoveElement(std::int32_t from, std::int32_t to) {
  if (keepSorted || !IsValidIndex(from) || !IsValidIndex(to) || from == to) return;
  TempBlock temp(elementSize, true, false);
  MoveWith(from, to, temp.Get());
  sorted = false;
}

void ElementList::RemoveElement(const void* data, std::uint32_t size) {
  // The search has released its lock by the time it returns, so the removal is not refused on its
  // account. One match is removed, even when there are several.
  const std::int32_t found = FindElement(data, size);
  if (found) RemoveElements(1, found);
}

void* ElementList::ElementAddress(std::int32_t index) const {
  if (!IsValidIndex(index)) return nullptr;
  return Slot(index);
}

void ElementList::SetCapacityFor(std::uint32_t extra) {
  // The size is set exactly, not just raised: extra 0 trims the block to the elements in use, and
  // a small extra can shrink it.
  const std::uint64_t bytes = (std::uint64_t(count) + extra) * elementSize;
  if (bytes > kMaxBytes) throw ResultCode{lumora::kMemFullErr};
  SetStorageSize(std::uint32_t(bytes));
}

// A Shell sort: insertion sort over elements h apart, with h falling to 1. Equal elements may
// change their relative order, because the wider steps jump over those between.
void ElementList::Sort() {
  if (sorted || count <= 1) {
    sorted = true;
    return;
  }
  const std::int32_t n = std::int32_t(count);
  std::int32_t h = 1;
  // Gaps follow 1, 4, 13, 40 and so on. For n = 100, n / 9 is 11, so h rises to 13 and the passes
  // use 13, 4 and 1. Below 18 elements h stays 1, a plain insertion sort.
  if (n / 9 > 1) {
    while (h < n / 9) h = 3 * h + 1;
  }
  TempBlock temp(elementSize, true, false);
  // The comparator is handed addresses inside the block, which must not move while it reads them.
  HandleLockGuard lock(storage);
  for (; h > 0; h /= 3) {
    for (std::int32_t i = h + 1; i <= n; ++i) {
      // The element is held in temp because the shifting below overwrites its slot.
      ReadElement(i, temp.Get());
      std::int32_t j = i - h;
      while (j > 0 && comparator->Compare(temp.Get(), Slot(j), elementSize, elementSize) < 0) {
        CopyWithin(j, j + h);
        j -= h;
      }
      WriteElement(j + h, temp.Get(), elementSize);
    }
  }
  sorted = true;
}

std::int32_t ElementList::FindByKey(const void* key) {
  if (count == 0) return 0;
  SearchLock lock(*this);
  if (sorted) {
    const Probe p = BinarySearch(std::int32_t(count), [&](std::int32_t mid) {
      return comparator->KeyCompare(Slot(mid), elementSize, key);
    });
    return p.found ? p.mid : 0;
  }
  for (std::int32_t i = 1; i <= std::int32_t(count); ++i) {
    if (comparator->MatchesKey(Slot(i), elementSize, key)) return i;
  }
  return 0;
}

// An unsorted list yields the last index, which InsertElements turns into an append. The search
// lock ends with this call, so the insertion that follows can still grow the list.
std::int32_t ElementList::FindInsertPosition(const void* data, std::uint32_t size) {
  if (!sorted || !data) return kLastIndex;
  if (size == 0) size = elementSize;
  if (count == 0) return 1;
  SearchLock lock(*this);
  return InsertPositionOf(BinarySearch(std::int32_t(count), [&](std::int32_t mid) {
    return comparator->Compare(Slot(mid), data, elementSize, size);
  }));
}

std::int32_t ElementList::FindKeyInsertPosition(const void* key) {
  if (!sorted || !key) return kLastIndex;
  if (count == 0) return 1;
  SearchLock lock(*this);
  return InsertPositionOf(BinarySearch(std::int32_t(count), [&](std::int32_t mid) {
    return comparator->KeyCompare(Slot(mid), elementSize, key);
  }));
}

void ElementList::ReadElement(std::int32_t index, void* buffer) const {
  // Word-sized elements move as one load and store.
  if (elementSize == 4) {
    std::memcpy(buffer, Slot(index), 4);
  } else if (elementSize == 8) {
    std::memcpy(buffer, Slot(index), 8);
  } else {
    std::memcpy(buffer, Slot(index), elementSize);
  }
}

void ElementList::WriteElement(std::int32_t index, const void* data, std::uint32_t size) {
  // Never more than one element: a larger size would overrun the slot.
  if (size > elementSize) size = elementSize;
  if (size == 4) {
    std::memcpy(Slot(index), data, 4);
  } else if (size == 8) {
    std::memcpy(Slot(index), data, 8);
  } else {
    std::memcpy(Slot(index), data, size);
  }
}

// capacityBytes changes only after the host has succeeded, so a throw leaves it matching the block
// that is really there.
void ElementList::SetStorageSize(std::uint32_t bytes) {
  if (bytes == capacityBytes) return;
  if (!storage) {
    lumora::Handle h = host::NewHandleBlock(bytes);
    ThrowResult(host::LastMemoryError());
    if (!h) throw ResultCode{lumora::kMemFullErr};
    storage = h;
  } else {
    host::SetHandleBlockSize(storage, bytes);
    ThrowResult(host::LastMemoryError());
  }
  capacityBytes = bytes;
}

void ElementList::GrowBy(std::int32_t delta) {
  const std::int64_t newCount = std::int64_t(count) + delta;
  if (newCount < 0 || std::uint64_t(newCount) > kMaxCount) throw ResultCode{lumora::kMemFullErr};
  const std::uint64_t newUsed = std::uint64_t(newCount) * elementSize;
  if (newUsed > kMaxBytes) throw ResultCode{lumora::kMemFullErr};
  // With a full block of 64 bytes and 8-byte elements, one more asks for 128 bytes, while ten more
  // ask for 64 + 80 = 144. The larger step of the two makes sure the request itself fits.
  if (newUsed > capacityBytes) {
    // At least double, so that n appends cost O(n) copies; fall back to the
    // exact size when the larger block cannot be had.
    const std::uint64_t step =
        std::max<std::uint64_t>(std::uint64_t(delta) * elementSize, capacityBytes);
    const std::uint64_t doubled = std::uint64_t(capacityBytes) + step;
    try {
      if (doubled > kMaxBytes) throw ResultCode{lumora::kMemFullErr};
      SetStorageSize(std::uint32_t(doubled));
    } catch (...) {
      SetStorageSize(std::uint32_t(newUsed));
    }
  } else if (delta < 0) {
    // Keeps the spare room the same: capacity 80 with 48 used, less two 8-byte elements, gives 80
    // - 48 + 32 = 64.
    SetStorageSize(std::uint32_t(capacityBytes - usedBytes + newUsed));
  }
  // Set last, so that if both resize attempts throw, the list still has its old count and
  // contents.
  usedBytes = std::uint32_t(newUsed);
  count = std::uint32_t(newCount);
}

// Moves from..to, both included, by delta slots and changes neither count nor capacity. Source and
// target usually overlap, so the copy has to allow for that.
void ElementList::ShiftElements(std::int32_t from, std::int32_t to, std::int32_t delta) {
  if (to < from) return;
  host::CopyBytes(Slot(from), Slot(from + delta), RangeBytes(from, to));
}

void ElementList::WriteElements(std::int32_t n, std::int32_t index, const void* data,
                                std::uint32_t size) {
  if (!data) return;
  for (std::int32_t i = 0; i < n; ++i) WriteElement(index + i, data, size);
}

void ElementList::SwapWith(std::int32_t i, std::int32_t j, void* temp) {
  ReadElement(i, temp);
  CopyWithin(j, i);
  WriteElement(j, temp, elementSize);
}

// Moving 2 to 5 shifts 3..5 down one slot and writes the held element at 5; moving 5 to 2 shifts
// 2..4 up one slot and writes it at 2.
void ElementList::MoveWith(std::int32_t from, std::int32_t to, void* temp) {
  ReadElement(from, temp);
  if (from < to) {
    ShiftElements(from + 1, to, -1);
  } else {
    ShiftElements(to, from - 1, 1);
  }
  WriteElement(to, temp, elementSize);
}

void ElementList::CopyWithin(std::int32_t from, std::int32_t to) {
  WriteElement(to, Slot(from), elementSize);
}

std::uint32_t ElementList::RangeBytes(std::int32_t first, std::int32_t last) const {
  return std::uint32_t(last - first + 1) * elementSize;
}

// Follows the handle anew on each call, so the address is right even after a resize; one kept
// across a resize may be stale. The storage must exist and the index must already be checked.
char* ElementList::Slot(std::int32_t index) const {
  return *storage + std::size_t(index - 1) * elementSize;
}

void ElementList::NotifyInserted(std::int32_t position, std::int32_t n) {
  // The link is read after the notice, so a cursor must not unregister itself while handling it.
  for (ListCursor* c = cursors; c; c = c->nextCursor) c->NotifyInserted(position, n);
}

void ElementList::NotifyRemoved(std::int32_t index, std::int32_t n) {
  for (ListCursor* c = cursors; c; c = c->nextCursor) c->NotifyRemoved(index, n);
}

void ElementList::Register(ListCursor* cursor) {
  // The chain runs through the cursor's own link field, so a cursor can be on only one list at a
  // time.
  cursor->nextCursor = cursors;
  cursors = cursor;
}

void ElementList::Unregister(ListCursor* cursor) {
  // Walking the links rather than the cursors lets the head be removed like any other entry. A
  // cursor that is not in the chain changes nothing.
  for (ListCursor** link = &cursors; *link; link = &(*link)->nextCursor) {
    if (*link == cursor) {
      *link = cursor->nextCursor;
      cursor->nextCursor = nullptr;
      return;
    }
  }
}

}  // namespace vrx::model
