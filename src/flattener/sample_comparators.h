// Orderings of SampleRecord pointer lists: by track time (display order) and
// by the output offset kept in the record's mark. Keys are pointers to a
// TimeValue and to a std::uint32_t offset.
#pragma once

#include <cstdint>

#include "model/comparators.h"

namespace vrx::flattener {

class TrackTimeComparator : public model::ElementComparator {
 public:
  std::int32_t Compare(const void* a, const void* b, std::uint32_t sizeA,
                       std::uint32_t sizeB) const override;
  bool Equal(const void* a, const void* b, std::uint32_t sizeA, std::uint32_t sizeB) const override;
  std::int32_t KeyCompare(const void* element, std::uint32_t elementSize,
                          const void* key) const override;
  bool MatchesKey(const void* element, std::uint32_t elementSize, const void* key) const override;
};

class OutputOffsetComparator : public model::ElementComparator {
 public:
  std::int32_t Compare(const void* a, const void* b, std::uint32_t sizeA,
                       std::uint32_t sizeB) const override;
  bool Equal(const void* a, const void* b, std::uint32_t sizeA, std::uint32_t sizeB) const override;
  std::int32_t KeyCompare(const void* element, std::uint32_t elementSize,
                          const void* key) const override;
  bool MatchesKey(const void* element, std::uint32_t elementSize, const void* key) const override;
};

}  // namespace vrx::flattener
