#include "model/comparators.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vrx::model {
namespace {

// Reads a signed integer element of 4 or 8 bytes; other sizes read as many
// low-order bytes as there are (at most 8).
std::int64_t ReadValue(const void* p, std::uint32_t size) {
  if (size == sizeof(std::int32_t)) {
    std::int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  std::int64_t v = 0;
  std::memcpy(&v, p, std::min<std::uint32_t>(size, sizeof v));
  return v;
}

constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();

std::int32_t Clamp32(std::int64_t v) {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(v, lo, hi));
}

}  // namespace

std::int32_t ElementComparator::Compare(const void* a, const void* b, std::uint32_t sizeA,
                                        std::uint32_t sizeB) const {
  const auto* pa = static_cast<const std::uint8_t*>(a);
  const auto* pb = static_cast<const std::uint8_t*>(b);
  const std::uint32_t n = std::min(sizeA, sizeB);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (pa[i] != pb[i]) return std::int32_t(pa[i]) - std::int32_t(pb[i]);
  }
  return Clamp32(std::int64_t(sizeA) - std::int64_t(sizeB));
}

bool ElementComparator::Equal(const void* a, const void* b, std::uint32_t sizeA,
                              std::uint32_t sizeB) const {
  return Compare(a, b, sizeA, sizeB) == 0;
}

std::int32_t ElementComparator::KeyCompare(const void*, std::uint32_t, const void*) const {
  return 1;
}

bool ElementComparator::MatchesKey(const void* element, std::uint32_t elementSize,
                                   const void* key) const {
  return KeyCompare(element, elementSize, key) == 0;
}

std::int32_t ValueComparator::Compare(const void* a, const void* b, std::uint32_t sizeA,
                                      std::uint32_t sizeB) const {
  const std::int64_t va = ReadValue(a, sizeA);
  const std::int64_t vb = ReadValue(b, sizeB);
  // The true difference of two 64-bit values fits in 64 unsigned bits.
  if (va > vb) {
    const std::uint64_t d = std::uint64_t(va) - std::uint64_t(vb);
    return d > std::uint64_t(kMax32) ? kMax32 : std::int32_t(d);
  }
  if (va < vb) {
    const std::uint64_t d = std::uint64_t(vb) - std::uint64_t(va);
    return d > std::uint64_t(kMax32) ? kMin32 : -std::int32_t(d);
  }
  return 0;
}

bool ValueComparator::Equal(const void* a, const void* b, std::uint32_t sizeA,
                            std::uint32_t sizeB) const {
  return ReadValue(a, sizeA) == ReadValue(b, sizeB);
}

ElementComparator* SharedValueComparator() {
  static ElementComparator* const shared = new ValueComparator();
  return shared;
}

ElementComparator* SharedElementComparator() {
  static ElementComparator* const shared = new ElementComparator();
  return shared;
}

}  // namespace vrx::model
