/*
 * Swaps the numeric fields of the two VR records in place, driven by tables of equal-width field
 * runs.
 */
#include "model/vr_byte_order.h"

#include <algorithm>
#include <bit>

namespace vrx::model {
namespace {

// A run of `count` fields of `width` bytes each, starting at `offset`.
struct FieldRun {
  std::size_t offset;
  std::size_t width;
  std::size_t count;
};

// The runs join without gaps and cover all 84 bytes.
constexpr FieldRun kPanoramaFields[] = {
    {0, 2, 2}, {4, 4, 13}, {56, 2, 2}, {60, 4, 2}, {68, 2, 2}, {72, 4, 3},
};

// The second run ends at 12 + 15 x 4 = 72 and the third starts at 80, leaving the 8 unconverted
// bytes alone.
constexpr FieldRun kObjectFields[] = {
    {0, 2, 6},
    {12, 4, 15},
    {80, 4, 2},
};

template <std::size_t N>
void SwapFields(void* record, const FieldRun (&runs)[N]) {
  if constexpr (std::endian::native == std::endian::big) return;
  auto* bytes = static_cast<std::uint8_t*>(record);
  for (const FieldRun& run : runs) {
    for (std::size_t i = 0; i < run.count; ++i) {
      std::uint8_t* field = bytes + run.offset + i * run.width;
      std::reverse(field, field + run.width);
    }
  }
}

}  // namespace

void PanoramaRecordToHost(void* record) {
  SwapFields(record, kPanoramaFields);
}

void ObjectRecordToHost(void* record) {
  SwapFields(record, kObjectFields);
}

}  // namespace vrx::model
