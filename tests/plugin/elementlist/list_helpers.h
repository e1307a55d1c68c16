// Small helpers shared by the element list tests: building lists of 32-bit
// values and reading them back.
#pragma once

#include <cstdint>
#include <vector>

#include "model/element_list.h"

namespace vrx::model::testing {

inline void Append(ElementList& list, const std::vector<std::int32_t>& values) {
  for (std::int32_t v : values) list.AddElement(&v, 0);
}

inline std::vector<std::int32_t> Values(const ElementList& list) {
  std::vector<std::int32_t> out;
  for (std::int32_t i = 1; i <= std::int32_t(list.count); ++i) {
    std::int32_t v = 0;
    if (list.GetElement(i, &v)) out.push_back(v);
  }
  return out;
}

// Counts every comparison it is asked for.
class CountingComparator : public ValueComparator {
 public:
  std::int32_t Compare(const void* a, const void* b, std::uint32_t sa,
                       std::uint32_t sb) const override {
    ++compares;
    return ValueComparator::Compare(a, b, sa, sb);
  }
  bool Equal(const void* a, const void* b, std::uint32_t sa, std::uint32_t sb) const override {
    ++compares;
    return ValueComparator::Equal(a, b, sa, sb);
  }
  mutable int compares = 0;
};

}  // namespace vrx::model::testing
