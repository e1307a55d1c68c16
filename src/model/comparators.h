// Comparators of ElementList: the ordering and matching rules a list uses to
// sort and search its elements. Subclasses compare what the elements point
// to; the key operations compare an element with a caller's opaque key.
#pragma once

#include <cstdint>

namespace vrx::model {

// Bytewise ordering of raw element bytes; the default for element sizes that
// are not integers.
class ElementComparator {
 public:
  virtual ~ElementComparator() = default;

  // At the first differing byte among the first min(sizeA, sizeB) bytes,
  // byte of a - byte of b (unsigned bytes); else sizeA - sizeB.
  virtual std::int32_t Compare(const void* a, const void* b, std::uint32_t sizeA,
                               std::uint32_t sizeB) const;
  virtual bool Equal(const void* a, const void* b, std::uint32_t sizeA, std::uint32_t sizeB) const;
  // The base knows no keys: every element is "greater" than any key.
  virtual std::int32_t KeyCompare(const void* element, std::uint32_t elementSize,
                                  const void* key) const;
  virtual bool MatchesKey(const void* element, std::uint32_t elementSize, const void* key) const;
};

// Orders elements as signed integers: 32-bit for 4-byte elements, and
// word-sized (64-bit) for lists of pointers on this platform.
class ValueComparator : public ElementComparator {
 public:
  // a - b; a difference that does not fit in 32 bits is clamped, so the sign
  // always tells the order.
  std::int32_t Compare(const void* a, const void* b, std::uint32_t sizeA,
                       std::uint32_t sizeB) const override;
  // The two values are equal.
  bool Equal(const void* a, const void* b, std::uint32_t sizeA, std::uint32_t sizeB) const override;
};

// The shared comparators of lists built without one: created on first use,
// never deleted, owned by no list.
ElementComparator* SharedValueComparator();
ElementComparator* SharedElementComparator();

// Three-way result of comparing a record's value with a key: 1 when the
// value is greater, 0 when equal, -1 when smaller.
template <class T>
std::int32_t ThreeWay(const T& value, const T& key) {
  return value > key ? 1 : (value < key ? -1 : 0);
}

}  // namespace vrx::model
