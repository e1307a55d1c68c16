/*
 * Gives sample record lists two orderings, one on trackTime and one on mark, through the
 * ElementComparator interface. Each class reads an element as a stored pointer, follows it to the
 * record and hands one field from each side to ThreeWay. Equal and MatchesKey are built on Compare
 * and KeyCompare, so equality can't drift from the ordering. A list has to be sorted with the same
 * class that later searches it by key.
 */
#include "flattener/sample_comparators.h"

#include <lumora/types.h>

#include <cstring>

#include "model/sample_record.h"

namespace vrx::flattener {
namespace {

using model::SampleRecord;
using model::ThreeWay;

// An element is the bytes of one SampleRecord pointer.
const SampleRecord* RecordAt(const void* element) {
  const SampleRecord* record = nullptr;
  // Copying the bytes works at any alignment of the element; only the pointer is copied, so the
  // result still refers to the list's own record.
  std::memcpy(&record, element, sizeof record);
  return record;
}

}  // namespace

std::int32_t TrackTimeComparator::Compare(const void* a, const void* b, std::uint32_t,
                                          std::uint32_t) const {
  return ThreeWay(RecordAt(a)->trackTime, RecordAt(b)->trackTime);
}

bool TrackTimeComparator::Equal(const void* a, const void* b, std::uint32_t sizeA,
                                std::uint32_t sizeB) const {
  return Compare(a, b, sizeA, sizeB) == 0;
}

std::int32_t TrackTimeComparator::KeyCompare(const void* element, std::uint32_t,
                                             const void* key) const {
  return ThreeWay(RecordAt(element)->trackTime, *static_cast<const lumora::TimeValue*>(key));
}

bool TrackTimeComparator::MatchesKey(const void* element, std::uint32_t elementSize,
                                     const void* key) const {
  return KeyCompare(element, elementSize, key) == 0;
}

std::int32_t OutputOffsetComparator::Compare(const void* a, const void* b, std::uint32_t,
                                             std::uint32_t) const {
  // Marks are ordered as signed 32-bit numbers, and KeyCompare converts its key the same way.
  // Changing one alone would make a search disagree with the sort.
  return ThreeWay(std::int32_t(RecordAt(a)->mark), std::int32_t(RecordAt(b)->mark));
}

bool OutputOffsetComparator::Equal(const void* a, const void* b, std::uint32_t sizeA,
                                   std::uint32_t sizeB) const {
  return Compare(a, b, sizeA, sizeB) == 0;
}

std::int32_t OutputOffsetComparator::KeyCompare(const void* element, std::uint32_t,
                                                const void* key) const {
  return ThreeWay(std::int32_t(RecordAt(element)->mark),
                  std::int32_t(*static_cast<const std::uint32_t*>(key)));
}

bool OutputOffsetComparator::MatchesKey(const void* element, std::uint32_t elementSize,
                                        const void* key) const {
  return KeyCompare(element, elementSize, key) == 0;
}

}  // namespace vrx::flattener
