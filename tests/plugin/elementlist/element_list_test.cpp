/*
 * Exercises a list of fixed-size elements kept in one resizable host memory block, addressed by
 * indices that start at 1. Edits go through insert, replace, remove, swap and move, and the tests
 * compare the resulting contents with the byte counts, the sorted flag and the host's own record
 * of the block. A comparator supplies order and equality: searches are binary while the list is
 * marked sorted and linear otherwise, and a list created to stay sorted places elements by value.
 * Editing is refused while the storage lock is held, which searches rely on, and growth that the
 * host can't satisfy throws a ResultCode.
 */
#include "model/element_list.h"

#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <algorithm>
#include <numeric>
#include <ostream>
#include <random>

#include "host/host_ops.h"
#include "host/result_code.h"
#include "list_helpers.h"

namespace vrx::model {
namespace {

using testing::Append;
using testing::CountingComparator;
using testing::Values;
using V = std::vector<std::int32_t>;

// The default comparator depends on the element size: 4-byte lists share one that compares values,
// while a 6-byte list gets the general one. An empty list counts as sorted, and even kLastIndex
// finds nothing in it.
TEST(ElementList, StartsEmptySortedWithoutStorageAndSharedComparator) {
  ElementList a(4, nullptr, false);
  ElementList b(4, nullptr, false);
  ElementList odd(6, nullptr, false);
  EXPECT_EQ(a.count, 0u);
  EXPECT_EQ(a.storage, nullptr);
  EXPECT_TRUE(a.sorted);
  EXPECT_FALSE(a.ownsComparator);
  EXPECT_EQ(a.comparator, b.comparator);
  EXPECT_EQ(a.comparator, SharedValueComparator());
  EXPECT_EQ(odd.comparator, SharedElementComparator());
  std::int32_t v = 0;
  EXPECT_FALSE(a.GetElement(kLastIndex, &v));
  EXPECT_FALSE(a.GetElement(1, &v));
}

// The expected position is the 1-based index of the first copy inserted; 0 reports a refusal.
struct InsertCase {
  friend void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  V initial;
  std::int32_t n;
  std::int32_t index;
  std::int32_t expectedPosition;
  V expected;
};

class InsertTest : public ::testing::TestWithParam<InsertCase> {};

// The byte count is checked beside the contents because the list keeps usedBytes apart from count,
// and the two must stay in step.
TEST_P(InsertTest, PlacesCopiesAtClampedPosition) {
  const InsertCase& c = GetParam();
  ElementList list(4, nullptr, false);
  Append(list, c.initial);
  const std::int32_t value = 99;
  EXPECT_EQ(list.InsertElements(c.n, c.index, &value, 0), c.expectedPosition);
  EXPECT_EQ(Values(list), c.expected);
  EXPECT_EQ(list.usedBytes, list.count * 4);
}

// An out-of-range index is clamped, not refused: -5 becomes 1, and 7 in a list of two becomes 3,
// one past the end. An index equal to the count inserts before the last element, so {1, 2, 3} with
// index 3 gives {1, 2, 99, 3}; appending takes kLastIndex or a larger index.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertTest,
    ::testing::Values(InsertCase{"LastIndexOnEmpty", {}, 1, kLastIndex, 1, {99}},
                      InsertCase{"LastIndexAppends", {1, 2}, 1, kLastIndex, 3, {1, 2, 99}},
                      InsertCase{"ZeroMeansFirst", {1, 2}, 1, 0, 1, {99, 1, 2}},
                      InsertCase{"NegativeMeansFirst", {1, 2}, 1, -5, 1, {99, 1, 2}},
                      InsertCase{"BeyondCountAppends", {1, 2}, 2, 7, 3, {1, 2, 99, 99}},
                      InsertCase{"MiddleShiftsUp", {1, 2, 3}, 2, 2, 2, {1, 99, 99, 2, 3}},
                      InsertCase{"AtCountGoesBeforeLast", {1, 2, 3}, 1, 3, 3, {1, 2, 99, 3}},
                      InsertCase{"NoneIsRefused", {1}, 0, 1, 0, {1}},
                      InsertCase{"NegativeCountIsRefused", {1}, -1, 1, 0, {1}}),
    [](const auto& info) { return info.param.name; });

// kLastIndex means "after the last" when inserting but "the last one" when reading. Inserting
// clears the sorted flag even with a single element, since the order isn't examined.
TEST(ElementList, AppendAtLastIndexThenReadLast) {
  ElementList list(4, nullptr, false);
  const std::int32_t v = 42;
  ASSERT_EQ(list.InsertElements(1, kLastIndex, &v, 4), 1);
  std::int32_t out = 0;
  ASSERT_TRUE(list.GetElement(kLastIndex, &out));
  EXPECT_EQ(out, 42);
  EXPECT_FALSE(list.sorted);
}

struct RemoveCase {
  friend void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::int32_t n;
  std::int32_t index;
  V expected;
};

class RemoveTest : public ::testing::TestWithParam<RemoveCase> {};

// Removal cuts the count down to what is there: asking for 10 from position 4 of 5 removes two.
TEST_P(RemoveTest, RemovesOnlyWhatExists) {
  const RemoveCase& c = GetParam();
  ElementList list(4, nullptr, false);
  Append(list, {1, 2, 3, 4, 5});
  list.RemoveElements(c.n, c.index);
  EXPECT_EQ(Values(list), c.expected);
  EXPECT_EQ(list.usedBytes, list.count * 4);
}

// Unlike insertion, removal doesn't clamp the index. 0 and 6 are ignored for a list of five, so a
// wrong index can't delete a neighbouring element.
INSTANTIATE_TEST_SUITE_P(Cases, RemoveTest,
                         ::testing::Values(RemoveCase{"Middle", 2, 2, {1, 4, 5}},
                                           RemoveCase{"MoreThanRemain", 10, 4, {1, 2, 3}},
                                           RemoveCase{
                                               "LastIndexIsLast", 1, kLastIndex, {1, 2, 3, 4}},
                                           RemoveCase{"All", 5, 1, {}},
                                           RemoveCase{"IndexZeroIgnored", 1, 0, {1, 2, 3, 4, 5}},
                                           RemoveCase{"IndexPastEndIgnored", 1, 6, {1, 2, 3, 4, 5}},
                                           RemoveCase{"CountZeroIgnored", 0, 1, {1, 2, 3, 4, 5}}),
                         [](const auto& info) { return info.param.name; });

// The index is passed by reference. A successful check turns kLastIndex into the real position,
// here 3, so callers can go on to calculate with it; a rejected index is left as it was. -1 is an
// ordinary invalid index, distinct from kLastIndex.
TEST(ElementList, IsValidIndexMapsLastToCount) {
  ElementList list(4, nullptr, false);
  Append(list, {7, 8, 9});
  struct {
    std::int32_t in;
    bool valid;
    std::int32_t out;
  } cases[] = {{0, false, 0}, {1, true, 1},    {3, true, 3},
               {4, false, 4}, {-1, false, -1}, {kLastIndex, true, 3}};
  for (const auto& c : cases) {
    std::int32_t index = c.in;
    EXPECT_EQ(list.IsValidIndex(index), c.valid) << c.in;
    EXPECT_EQ(index, c.out) << c.in;
  }
}

TEST(ElementList, GrowsGeometricallyAndShrinksKeepingSpareRoom) {
  ElementList list(4, nullptr, false);
  std::vector<std::uint32_t> capacities;
  for (std::int32_t v = 0; v < 9; ++v) {
    list.AddElement(&v, 0);
    capacities.push_back(list.capacityBytes);
  }
  // Each growth adds the larger of the bytes needed and the current capacity: 0+4, 4+4, 8+8, 16+16
  // and 32+32. The fourth and the sixth to eighth additions fit in the room already there.
  EXPECT_EQ(capacities, (std::vector<std::uint32_t>{4, 8, 16, 16, 32, 32, 32, 32, 64}));
  EXPECT_EQ(host::GetHandleBlockSize(list.storage), 64);
  // A block of n at once grows by max(n elements, capacity).
  const std::int32_t v = 1;
  // Nine elements use 36 of 64 bytes. The 400 new bytes exceed the capacity, so they are added to
  // it in full, giving 464 although 436 would do.
  list.InsertElements(100, kLastIndex, &v, 0);
  EXPECT_EQ(list.capacityBytes, 64u + 400u);
  // Removing shrinks by the removed bytes only.
  list.RemoveElements(50, 1);
  // 59 elements remain and use 236 bytes, so 28 spare bytes survive the removal.
  EXPECT_EQ(list.capacityBytes, 464u - 200u);
  EXPECT_EQ(host::GetHandleBlockSize(list.storage), 264);
  // This sets the room to the current count plus two, (59 + 2) * 4 = 244 bytes, and so can shrink
  // the block as well.
  list.SetCapacityFor(2);
  EXPECT_EQ(list.capacityBytes, (list.count + 2) * 4);
}

TEST(ElementList, GrowthFallsBackToExactSizeThenThrows) {
  // A locked host block cannot move, so it can only grow within the room it
  // already has: doubling fails there while the exact size still fits.
  ElementList list(4, nullptr, false);
  // The size reached here fixes the room the locked block has later, because shrinking it to 20
  // bytes doesn't give up the original 32.
  Append(list, {0, 1, 2, 3, 4, 5, 6, 7});  // block of 32 bytes
  list.RemoveElements(3, 6);               // 20 bytes used, block 20 bytes
  ASSERT_EQ(list.capacityBytes, 20u);
  // The lock is set on the host block and not through LockStorage, so the list still accepts edits
  // and runs into the failing growth itself.
  host::LockHandleBlock(list.storage);
  const std::int32_t v = 50;
  EXPECT_EQ(list.AddElement(&v, 0), 6);
  EXPECT_EQ(list.capacityBytes, 24u);  // exact, not 40
  // The capacity is already exact at 24 bytes, so no spare room is left and the next additions
  // must grow the block again.
  list.SetCapacityFor(0);
  Append(list, {51, 52});  // up to 32 bytes: still within the room
  EXPECT_EQ(list.count, 8u);
  try {
    // Eleven elements need 44 bytes, more than the 32 available, so the exact size fails too and
    // the host's error is passed on.
    list.InsertElements(3, 1, &v, 0);
    ADD_FAILURE() << "growth of a locked block beyond its room must throw";
  } catch (const ResultCode& e) {
    EXPECT_EQ(e.code, lumora::kMemLockedErr);
  }
  host::UnlockHandleBlock(list.storage);
  // The failed insertion must not have shifted elements or changed the count: growth comes before
  // the contents are touched.
  EXPECT_EQ(Values(list), (V{0, 1, 2, 3, 4, 50, 51, 52}));
}

TEST(ElementList, CountsBeyondThirtyTwoBitsAreRefusedWithoutAllocating) {
  ElementList list(4, nullptr, false);
  Append(list, {1, 2});
  const std::int32_t v = 0;
  // Both counts overflow once multiplied by 4 bytes. 0x40000000 gives exactly 2^32, which wraps to
  // 0 in 32 bits and would look like a request for no room at all.
  for (std::int32_t n : {0x7FFFFFF0, 0x40000000}) {
    try {
      list.InsertElements(n, 1, &v, 0);
      ADD_FAILURE() << n << " elements must be refused";
    } catch (const ResultCode& e) {
      EXPECT_EQ(e.code, lumora::kMemFullErr);
    }
  }
  EXPECT_EQ(Values(list), (V{1, 2}));
  // The capacity is still that of two elements, so the refusal came before any attempt to grow.
  EXPECT_EQ(list.capacityBytes, 8u);
}

// Locks are counted, so after two calls a single unlock must leave the block locked. While it is
// locked, insertions return 0 and RemoveElements does nothing; after the last unlock the addition
// succeeds at position 3.
TEST(ElementList, StorageLockRefusesEditsAndNests) {
  ElementList list(4, nullptr, false);
  Append(list, {1, 2});
  list.LockStorage();
  list.LockStorage();
  EXPECT_TRUE(host::IsHandleBlockLocked(list.storage));
  const std::int32_t v = 3;
  EXPECT_EQ(list.AddElement(&v, 0), 0);
  EXPECT_EQ(list.InsertElements(1, 1, &v, 0), 0);
  list.RemoveElements(1, 1);
  EXPECT_EQ(Values(list), (V{1, 2}));
  list.UnlockStorage();
  EXPECT_TRUE(host::IsHandleBlockLocked(list.storage));
  list.UnlockStorage();
  EXPECT_FALSE(host::IsHandleBlockLocked(list.storage));
  EXPECT_EQ(list.AddElement(&v, 0), 3);
}

// A comparator that tries to edit its own list while a search runs.
class MeddlingComparator : public ValueComparator {
 public:
  // Both edits would change the block that the search is reading. The result of AddElement is
  // recorded because 0 is the sign of a refusal.
  bool Equal(const void* a, const void* b, std::uint32_t sa, std::uint32_t sb) const override {
    const std::int32_t v = 1000;
    results.push_back(list->AddElement(&v, 0));
    list->RemoveElements(1, 1);
    return ValueComparator::Equal(a, b, sa, sb);
  }
  ElementList* list = nullptr;
  // Equal is const, so recording from inside it needs a mutable member.
  mutable std::vector<std::int32_t> results;
};

TEST(ElementList, SearchesHoldTheStorageLock) {
  ElementList list(4, nullptr, false);
  auto* cmp = new MeddlingComparator;
  cmp->list = &list;
  // Passing true hands the comparator to the list, which deletes it; cmp may be read only while
  // the list exists.
  list.SetComparator(cmp, true);
  Append(list, {5, 6, 7});
  const std::int32_t key = 7;
  // The appended list isn't marked sorted, so the search is linear and calls Equal for 5, 6 and 7,
  // which gives three refused edits.
  EXPECT_EQ(list.FindElement(&key, 0), 3);
  EXPECT_EQ(cmp->results, (V{0, 0, 0}));
  EXPECT_EQ(Values(list), (V{5, 6, 7}));
  // The search must give back the lock it took, or later edits would be refused as well.
  EXPECT_EQ(list.lockDepth, 0u);
}

// The size goes in as the buffer's room and comes back as the bytes copied: 8 is cut to the
// element's 4, while 2 stays 2 and copies only the start of the element.
TEST(ElementList, CopyElementClampsSize) {
  ElementList list(4, nullptr, false);
  Append(list, {0x11223344});
  std::uint8_t buffer[8] = {};
  std::uint32_t size = 8;
  ASSERT_TRUE(list.CopyElement(1, buffer, size));
  EXPECT_EQ(size, 4u);
  std::uint32_t small = 2;
  std::uint8_t two[2] = {};
  ASSERT_TRUE(list.CopyElement(kLastIndex, two, small));
  EXPECT_EQ(small, 2u);
  // Comparing with the first copy, not with a constant, keeps this check independent of byte
  // order.
  EXPECT_EQ(std::memcmp(two, buffer, 2), 0);
  EXPECT_FALSE(list.CopyElement(2, buffer, size));
}

TEST(ElementList, WritesNeverOverrunTheElement) {
  ElementList list(4, nullptr, false);
  Append(list, {1, 2});
  // On a little-endian machine the first four bytes hold 0x66666666. The other four would land in
  // the second element if the size of 8 were not cut to the element size, and the 2 there would be
  // lost.
  const std::int64_t wide = 0x7777777766666666;
  list.ReplaceElements(1, 1, &wide, 8);
  EXPECT_EQ(Values(list), (V{0x66666666, 2}));
}

struct ReplaceCase {
  friend void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::int32_t n;
  std::int32_t index;
  std::int32_t result;
  V expected;
};

class ReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTest, WritesOverExistingElementsOnly) {
  const ReplaceCase& c = GetParam();
  ElementList list(4, nullptr, false);
  Append(list, {1, 2, 3});
  // Sorting sets the flag, so the last check can tell whether a replacement cleared it. A refused
  // call returns 0 and must leave the flag set.
  list.Sort();
  const std::int32_t v = 0;
  EXPECT_EQ(list.ReplaceElements(c.n, c.index, &v, 0), c.result);
  EXPECT_EQ(Values(list), c.expected);
  EXPECT_EQ(list.sorted, c.result == 0);
}

// Replacing never lengthens the list: five copies from position 2 of three stop after positions 2
// and 3. An invalid index is refused here, where insertion would clamp it.
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceTest,
                         ::testing::Values(ReplaceCase{"One", 1, 2, 2, {1, 0, 3}},
                                           ReplaceCase{"PastCountStops", 5, 2, 2, {1, 0, 0}},
                                           ReplaceCase{"Last", 1, kLastIndex, 3, {1, 2, 0}},
                                           ReplaceCase{"InvalidIndex", 1, 4, 0, {1, 2, 3}},
                                           ReplaceCase{"NoCount", 0, 1, 0, {1, 2, 3}}),
                         [](const auto& info) { return info.param.name; });

// For a swap, `a` and `b` are the two positions; for a move, `a` is the source and `b` the
// position the element ends up at.
struct MoveCase {
  friend void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  bool swap;
  std::int32_t a;
  std::int32_t b;
  V expected;
};

class SwapMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(SwapMoveTest, RearrangesOrRefuses) {
  const MoveCase& c = GetParam();
  ElementList list(4, nullptr, false);
  Append(list, {1, 2, 3, 4, 5});
  // A list that merely happens to be sorted may still be rearranged. Only one created to stay
  // sorted refuses it.
  list.Sort();
  if (c.swap) {
    list.SwapElements(c.a, c.b);
  } else {
    list.MoveElement(c.a, c.b);
  }
  EXPECT_EQ(Values(list), c.expected);
}

// The target of a move counts in the finished list: moving 1 to 4 gives {2, 3, 4, 1, 5}, with the
// elements between shifting down by one. If either index is invalid, nothing changes.
INSTANTIATE_TEST_SUITE_P(Cases, SwapMoveTest,
                         ::testing::Values(MoveCase{"Swap", true, 1, 5, {5, 2, 3, 4, 1}},
                                           MoveCase{
                                               "SwapLast", true, 2, kLastIndex, {1, 5, 3, 4, 2}},
                                           MoveCase{"SwapInvalid", true, 0, 2, {1, 2, 3, 4, 5}},
                                           MoveCase{"MoveForward", false, 1, 4, {2, 3, 4, 1, 5}},
                                           MoveCase{"MoveBackward", false, 5, 2, {1, 5, 2, 3, 4}},
                                           MoveCase{"MoveSame", false, 3, 3, {1, 2, 3, 4, 5}},
                                           MoveCase{"MoveInvalid", false, 2, 6, {1, 2, 3, 4, 5}}),
                         [](const auto& info) { return info.param.name; });

// The third constructor argument makes the list keep its order, so additions land by value in
// whatever sequence they arrive.
TEST(ElementList, KeptSortedListPlacesByOrderAndRefusesRearranging) {
  ElementList list(4, nullptr, true);
  for (std::int32_t v : {30, 10, 20, 10, 40}) list.AddElement(&v, 0);
  EXPECT_EQ(Values(list), (V{10, 10, 20, 30, 40}));
  EXPECT_TRUE(list.sorted);
  const std::int32_t v = 25;
  // 25 goes after 10, 10 and 20, hence position 4. Without data there is no value to place by, so
  // the null insertion below is refused.
  EXPECT_EQ(list.InsertElements(1, 1, &v, 0), 4);  // the index is ignored
  EXPECT_EQ(list.InsertElements(1, 1, nullptr, 0), 0);
  const std::int32_t big = 50;
  // Replacing in a kept sorted list removes the old element and inserts the new one where it
  // belongs: one 10 goes, and 50 lands at position 6, not at index 1.
  EXPECT_EQ(list.ReplaceElements(1, 1, &big, 0), 6);
  EXPECT_EQ(list.ReplaceElements(1, 1, nullptr, 0), 0);
  EXPECT_EQ(Values(list), (V{10, 20, 25, 30, 40, 50}));
  // Swapping or moving would break the order that binary searches depend on, so both calls have no
  // effect.
  list.SwapElements(1, 2);
  list.MoveElement(1, 3);
  EXPECT_EQ(Values(list), (V{10, 20, 25, 30, 40, 50}));
}

class SortTest : public ::testing::TestWithParam<V> {};

// The last check matters because sorting works on the block's memory: a lock left behind would
// hinder later edits.
TEST_P(SortTest, MatchesStandardSort) {
  ElementList list(4, nullptr, false);
  Append(list, GetParam());
  list.Sort();
  V expected = GetParam();
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Values(list), expected);
  EXPECT_TRUE(list.sorted);
  EXPECT_FALSE(host::IsHandleBlockLocked(list.storage));
}

// The values are distinct and run on both sides of zero, from -15 to 14 for n = 30. The fixed seed
// repeats the same order on each run with a given standard library.
V Shuffled(int n, unsigned seed) {
  V v(n);
  std::iota(v.begin(), v.end(), -n / 2);
  std::mt19937 rng(seed);
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

// The short sequences cover duplicates and fully descending input. The one with INT32_MAX and
// INT32_MIN would be misordered by a comparison that subtracts, since the difference overflows.
INSTANTIATE_TEST_SUITE_P(Sequences, SortTest,
                         ::testing::Values(V{2, 1}, V{3, 1, 2}, V{5, 5, 1, 5, 1},
                                           V{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2},
                                           V{INT32_MAX, INT32_MIN, 0, -1, 1}, Shuffled(30, 1),
                                           Shuffled(200, 2), Shuffled(1000, 3)));

TEST(ElementList, SortSkipsSingleAndSortedLists) {
  auto* cmp = new CountingComparator;
  ElementList list(4, cmp, false);
  Append(list, {1});
  // A single element needs no comparison, so the list is marked sorted without calling the
  // comparator.
  list.Sort();
  EXPECT_EQ(cmp->compares, 0);
  Append(list, {3, 2});
  list.Sort();
  EXPECT_GT(cmp->compares, 0);
  cmp->compares = 0;
  // The flag from the previous sort is still set, so this call returns without comparing anything.
  list.Sort();
  EXPECT_EQ(cmp->compares, 0);
}

struct FindCase {
  friend void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  bool sortFirst;
  std::int32_t value;
  std::int32_t found;
  std::int32_t insertAt;
};

class FindTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTest, FindsAndPlaces) {
  const FindCase& c = GetParam();
  auto* cmp = new CountingComparator;
  ElementList list(4, cmp, false);
  Append(list, {40, 10, 30, 20, 50, 60, 70});
  if (c.sortFirst) list.Sort();
  // Sorting has already used the comparator, so the count restarts in order to measure the search
  // alone.
  cmp->compares = 0;
  EXPECT_EQ(list.FindElement(&c.value, 0), c.found);
  // A sorted list of 7 needs at most 3 probes.
  if (c.sortFirst) {
    // Halving 7 leaves at most 3 and then 1 to look at, hence three probes; a linear search for 70
    // would take seven.
    EXPECT_LE(cmp->compares, 3);
  }
  EXPECT_EQ(list.FindInsertPosition(&c.value, 0), c.insertAt);
}

// A miss in a sorted list still has a place: 35 belongs at 4, after 10, 20 and 30, and 75 at 8,
// one past the end. In an unsorted list no position is better than another, so kLastIndex comes
// back even for a value that is present.
INSTANTIATE_TEST_SUITE_P(Cases, FindTest,
                         ::testing::Values(FindCase{"SortedHit", true, 30, 3, 3},
                                           FindCase{"SortedFirst", true, 10, 1, 1},
                                           FindCase{"SortedLast", true, 70, 7, 7},
                                           FindCase{"SortedBelowAll", true, 5, 0, 1},
                                           FindCase{"SortedBetween", true, 35, 0, 4},
                                           FindCase{"SortedAboveAll", true, 75, 0, 8},
                                           FindCase{"UnsortedHit", false, 30, 3, kLastIndex},
                                           FindCase{"UnsortedMiss", false, 35, 0, kLastIndex}),
                         [](const auto& info) { return info.param.name; });

TEST(ElementList, SearchesOnEmptyAndWithoutData) {
  ElementList list(4, nullptr, false);
  const std::int32_t v = 1;
  EXPECT_EQ(list.FindElement(&v, 0), 0);
  EXPECT_EQ(list.FindByKey(&v), 0);
  EXPECT_EQ(list.FindInsertPosition(&v, 0), 1);
  EXPECT_EQ(list.FindKeyInsertPosition(&v), 1);
  Append(list, {1});
  // The list has to be marked sorted here, since an unsorted one returns kLastIndex whatever the
  // data. That leaves the null pointer as the cause of the result.
  list.Sort();
  EXPECT_EQ(list.FindInsertPosition(nullptr, 0), kLastIndex);
}

TEST(ElementList, LinearSearchFindsFirstDuplicate) {
  ElementList list(4, nullptr, false);
  Append(list, {4, 9, 4, 9});
  const std::int32_t nine = 9;
  EXPECT_EQ(list.FindElement(&nine, 0), 2);
  // Removal by value takes only the first match: the 9 at position 2 goes and the one at the end
  // stays. A value that isn't found changes nothing.
  list.RemoveElement(&nine, 0);
  EXPECT_EQ(Values(list), (V{4, 4, 9}));
  const std::int32_t missing = 5;
  list.RemoveElement(&missing, 0);
  EXPECT_EQ(list.count, 3u);
}

// Records that a pointer list orders by their value, and finds by key.
struct Record {
  std::int32_t value;
};

class RecordComparator : public ElementComparator {
 public:
  // An element is the stored bytes of a pointer, not a Record. Copying them out with memcpy avoids
  // assuming that the block is aligned for pointers.
  static const Record* At(const void* element) {
    const Record* r;
    std::memcpy(&r, element, sizeof r);
    return r;
  }
  std::int32_t Compare(const void* a, const void* b, std::uint32_t, std::uint32_t) const override {
    return ThreeWay(At(a)->value, At(b)->value);
  }
  // The key is a bare integer, so a search by key doesn't need to build a Record first.
  std::int32_t KeyCompare(const void* element, std::uint32_t, const void* key) const override {
    return ThreeWay(At(element)->value, *static_cast<const std::int32_t*>(key));
  }
};

TEST(ElementList, KeySearchesOverPointerElements) {
  Record records[] = {{50}, {10}, {40}, {20}};
  ElementList list(kPointerElementSize, new RecordComparator, false);
  // Iterating by reference matters: the list stores the addresses of the array's own records,
  // which must outlive it.
  for (Record& r : records) {
    Record* p = &r;
    // A size of 0 stands for the full element size, so the whole pointer is stored.
    list.AddElement(&p, 0);
  }
  const std::int32_t forty = 40, missing = 30, big = 60;
  EXPECT_EQ(list.FindByKey(&forty), 3);  // linear while unsorted
  EXPECT_EQ(list.FindKeyInsertPosition(&forty), kLastIndex);
  list.Sort();
  EXPECT_EQ(list.FindByKey(&forty), 3);  // 10 20 40 50
  EXPECT_EQ(list.FindByKey(&missing), 0);
  // 30 falls between 20 and 40, so it belongs at position 3, while 60 below goes to 5, one past
  // the end.
  EXPECT_EQ(list.FindKeyInsertPosition(&missing), 3);
  EXPECT_EQ(list.FindKeyInsertPosition(&big), 5);
  Record* first = nullptr;
  ASSERT_TRUE(list.GetElement(1, &first));
  // Sorting moves only the pointers. The first one leads to the record with 10, which still sits
  // at its old place in the array.
  EXPECT_EQ(first, &records[1]);
}

class CountedComparator : public ValueComparator {
 public:
  // The counter belongs to the test, so it can still be read after the comparator has been
  // deleted.
  explicit CountedComparator(int* deaths) : deaths_(deaths) {}
  ~CountedComparator() override { ++*deaths_; }

 private:
  int* deaths_;
};

TEST(ElementList, SetComparatorOwnershipAndNull) {
  int deaths = 0;
  {
    ElementList list(4, new CountedComparator(&deaths), false);
    Append(list, {2, 1});
    list.Sort();
    ElementComparator* before = list.comparator;
    // A null comparator is ignored even with ownership offered: the old one stays in use, and so
    // does the order it produced.
    list.SetComparator(nullptr, true);
    EXPECT_EQ(list.comparator, before);
    EXPECT_TRUE(list.sorted);
    // `kept` is declared after the list and is therefore destroyed before it, so the list must
    // have been given another comparator by then.
    CountedComparator kept(&deaths);
    list.SetComparator(&kept, false);
    EXPECT_EQ(deaths, 1);  // the owned one went
    // The existing order says nothing about a new comparator, so the flag is cleared and searches
    // go back to linear.
    EXPECT_FALSE(list.sorted);
    list.SetComparator(new CountedComparator(&deaths), true);
    EXPECT_EQ(deaths, 1);  // the unowned one stays
  }
  EXPECT_EQ(deaths, 3);  // the owned one with the list, then `kept`
}

TEST(ElementList, SetComparatorResortsAKeptSortedList) {
  class Descending : public ValueComparator {
    std::int32_t Compare(const void* a, const void* b, std::uint32_t sa,
                         std::uint32_t sb) const override {
      // Exchanging the arguments reverses the order without negating a result; the sizes are
      // exchanged too, so each stays with its data.
      return ValueComparator::Compare(b, a, sb, sa);
    }
  };
  ElementList list(4, nullptr, true);
  Append(list, {2, 3, 1});
  // A list that must stay sorted can't just clear its flag, so it sorts again at once with the new
  // comparator.
  list.SetComparator(new Descending, true);
  EXPECT_EQ(Values(list), (V{3, 2, 1}));
}

// Element 2 lies 4 bytes into the block because indices start at 1. The address is compared with
// the block's current start, read through the handle, as an unlocked block may move when it is
// resized.
TEST(ElementList, ElementAddressPointsIntoTheBlock) {
  ElementList list(4, nullptr, false);
  Append(list, {5, 6});
  EXPECT_EQ(list.ElementAddress(2), *list.storage + 4);
  EXPECT_EQ(list.ElementAddress(kLastIndex), *list.storage + 4);
  EXPECT_EQ(list.ElementAddress(3), nullptr);
}

// Sorting, swapping and moving run before the list is destroyed, so any scratch block they
// allocated and kept would show in the count along with the list's own storage.
TEST(ElementList, HostBlocksAreReleased) {
  const auto before = host::CountLiveBlocks();
  {
    ElementList list(4, nullptr, false);
    Append(list, {3, 2, 1});
    list.Sort();
    list.SwapElements(1, 2);
    list.MoveElement(1, 3);
  }
  EXPECT_EQ(host::CountLiveBlocks(), before);
}

}  // namespace
}  // namespace vrx::model
