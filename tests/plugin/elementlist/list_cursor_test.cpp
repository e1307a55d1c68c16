/*
 * Edits an element list while cursors stand in it and checks which values each walk still
 * delivers. Walk drives a fresh cursor and calls back after each visit. The parameterised test
 * uses that callback to apply one edit at a chosen value, then compares both the visited values
 * and the remaining list. The later tests drive cursors directly to pin down the end state,
 * restarts, several cursors on one list, and a list that dies first. List positions count from 1,
 * and cursor position 0 means before the first element.
 */
#include "model/list_cursor.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "list_helpers.h"
#include "model/element_list.h"

namespace vrx::model {
namespace {

using testing::Append;
using testing::Values;
using V = std::vector<std::int32_t>;

// Walks the list with a fresh cursor from the start; `onVisit` may edit the
// list and sees the visited value.
V Walk(ElementList& list, const std::function<void(ElementList&, std::int32_t)>& onVisit) {
  // The cursor stands before the first element, so the first Next delivers element 1, or returns
  // false when the list is empty.
  ListCursor cursor(&list, 0);
  V visited;
  std::int32_t v = 0;
  while (cursor.Next(&v)) {
    visited.push_back(v);
    // The callback runs while the cursor stands on v, so an edit made here hits the list between
    // two Next calls. Passing nullptr gives an empty function, which skips the call.
    if (onVisit) onVisit(list, v);
    if (visited.size() > 100) break;  // a broken cursor must not loop forever
  }
  return visited;
}

TEST(ListCursor, PlainWalkVisitsAllInOrder) {
  ElementList list(4, nullptr, false);
  Append(list, {1, 2, 3});
  EXPECT_EQ(Walk(list, nullptr), (V{1, 2, 3}));
  ElementList empty(4, nullptr, false);
  EXPECT_EQ(Walk(empty, nullptr), V{});
}

std::int32_t IndexOf(ElementList& list, std::int32_t v) {
  return list.FindElement(&v, 0);
}

// One row of the edit table: the edit runs once the walk has delivered `at`, `visited` is the full
// walk including values seen before the edit, and `after` is the list left behind. The start list
// is always 1 to 5, so in it value and index agree until something is edited.
struct EditCase {
  friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
  // Also becomes the suffix of the test name, so it must be unique in the table and hold only
  // characters GoogleTest accepts there.
  const char* name;
  // Applied when the walk reaches `at`.
  std::int32_t at;
  std::function<void(ElementList&)> edit;
  V visited;
  V after;
};

class WalkEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(WalkEditTest, VisitsWhatTheEditLeavesAhead) {
  const EditCase& c = GetParam();
  ElementList list(4, nullptr, false);
  Append(list, {1, 2, 3, 4, 5});
  // The values 1 to 5 are distinct and the inserted 9 is never an `at`, so the edit fires once per
  // walk even when it makes the cursor meet new elements.
  const V visited = Walk(list, [&](ElementList& l, std::int32_t v) {
    if (v == c.at) c.edit(l);
  });
  EXPECT_EQ(visited, c.visited);
  EXPECT_EQ(Values(list), c.after);
}

// At namespace scope the captureless lambdas below can take its address. As 9 is not among the
// starting values, its presence in `visited` shows whether the walk met the inserted element.
const std::int32_t k9 = 9;

// RemoveElements and InsertElements take the count first and the index second. In
// RemoveCurrentAndNext, removing two elements from index 2 leaves {1, 4, 5}, so the walk must go
// on at index 2 with 4. Going on at index 3 would skip it.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalkEditTest,
    ::testing::Values(EditCase{"RemoveCurrent",
                               2,
                               [](ElementList& l) { l.RemoveElements(1, IndexOf(l, 2)); },
                               {1, 2, 3, 4, 5},
                               {1, 3, 4, 5}},
                      EditCase{"RemoveCurrentAndNext",
                               2,
                               [](ElementList& l) { l.RemoveElements(2, IndexOf(l, 2)); },
                               {1, 2, 4, 5},
                               {1, 4, 5}},
                      EditCase{"RemoveLastWhileOnIt",
                               5,
                               [](ElementList& l) { l.RemoveElements(1, 5); },
                               {1, 2, 3, 4, 5},
                               {1, 2, 3, 4}},
                      EditCase{"RemoveBehind",
                               3,
                               [](ElementList& l) { l.RemoveElements(2, 1); },
                               {1, 2, 3, 4, 5},
                               {3, 4, 5}},
                      EditCase{"RemoveAhead",
                               2,
                               [](ElementList& l) { l.RemoveElements(1, 4); },
                               {1, 2, 3, 5},
                               {1, 2, 3, 5}},
                      EditCase{"RemoveCurrentThenOneBehind",
                               3,
                               [](ElementList& l) {
                                 l.RemoveElements(1, IndexOf(l, 3));
                                 // After the first removal the list is {1, 2, 4, 5} and the next
                                 // value, 4, is at index 3. Removing index 1 moves it to index 2,
                                 // and the cursor must follow or it would deliver 5 and miss 4.
                                 l.RemoveElements(1, 1);
                               },
                               {1, 2, 3, 4, 5},
                               {2, 4, 5}},
                      EditCase{"RemoveCurrentThenTheNext",
                               3,
                               [](ElementList& l) {
                                 l.RemoveElements(1, IndexOf(l, 3));
                                 // The element due next is itself removed, leaving {1, 2, 5}.
                                 // Index 3 now holds 5, so the position stays and the walk goes on
                                 // there.
                                 l.RemoveElements(1, IndexOf(l, 4));
                               },
                               {1, 2, 3, 5},
                               {1, 2, 5}},
                      EditCase{"RemoveCurrentThenInsertBefore",
                               3,
                               [](ElementList& l) {
                                 l.RemoveElements(1, IndexOf(l, 3));
                                 // The insertion pushes the pending 4 from index 3 to index 4. A
                                 // cursor that stayed at 3 would deliver 2 a second time.
                                 l.InsertElements(1, 1, &k9, 0);
                               },
                               {1, 2, 3, 4, 5},
                               {9, 1, 2, 4, 5}},
                      EditCase{"RemoveCurrentThenInsertInItsPlace",
                               3,
                               [](ElementList& l) {
                                 l.RemoveElements(1, IndexOf(l, 3));
                                 // The 9 lands exactly on the pending index 3, and the cursor must
                                 // move on to 4, so 9 is not visited. Compare InsertAfterCurrent,
                                 // where the current element still exists and a 9 placed right
                                 // behind it is visited.
                                 l.InsertElements(1, 3, &k9, 0);
                               },
                               {1, 2, 3, 4, 5},
                               {1, 2, 9, 4, 5}},
                      EditCase{"InsertBeforeCurrent",
                               3,
                               [](ElementList& l) { l.InsertElements(2, 1, &k9, 0); },
                               {1, 2, 3, 4, 5},
                               {9, 9, 1, 2, 3, 4, 5}},
                      EditCase{"InsertAtCurrent",
                               3,
                               [](ElementList& l) { l.InsertElements(1, 3, &k9, 0); },
                               {1, 2, 3, 4, 5},
                               {1, 2, 9, 3, 4, 5}},
                      EditCase{"InsertAfterCurrent",
                               3,
                               [](ElementList& l) { l.InsertElements(1, 4, &k9, 0); },
                               {1, 2, 3, 9, 4, 5},
                               {1, 2, 3, 9, 4, 5}},
                      EditCase{"AppendWhileOnLast",
                               5,
                               [](ElementList& l) { l.AddElement(&k9, 0); },
                               {1, 2, 3, 4, 5, 9},
                               {1, 2, 3, 4, 5, 9}}),
    [](const auto& info) { return info.param.name; });

// Even values move to a second list during the walk, so removals alternate with plain steps.
// Removing 6 also covers losing the last element while standing on it, after which Next must end
// the walk.
TEST(ListCursor, RemovingEveryVisitedElementEmptiesTheList) {
  ElementList list(4, nullptr, false);
  ElementList moved(4, nullptr, false);
  Append(list, {1, 2, 3, 4, 5, 6});
  ListCursor cursor(&list, 0);
  std::int32_t v = 0;
  V visited;
  while (cursor.Next(&v)) {
    visited.push_back(v);
    if (v % 2 == 0) {
      moved.AddElement(&v, 0);
      list.RemoveElements(1, list.FindElement(&v, 0));
    }
  }
  EXPECT_EQ(visited, (V{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Values(list), (V{1, 3, 5}));
  EXPECT_EQ(Values(moved), (V{2, 4, 6}));
  EXPECT_EQ(cursor.current, ListCursor::kPastEnd);
}

// Running off the end is final: `done` has already failed once, so later appends do not revive it.
// `fresh` has not moved yet and therefore sees both the old and the new elements.
TEST(ListCursor, PastTheEndStaysThereButTheStartSeesAppends) {
  ElementList list(4, nullptr, false);
  Append(list, {1});
  ListCursor done(&list, 0);
  ListCursor fresh(&list, 0);
  std::int32_t v = 0;
  ASSERT_TRUE(done.Next(&v));
  ASSERT_FALSE(done.Next(&v));
  Append(list, {2, 3});
  EXPECT_FALSE(done.Next(&v));
  V seen;
  while (fresh.Next(&v)) seen.push_back(v);
  EXPECT_EQ(seen, (V{1, 2, 3}));
}

TEST(ListCursor, CursorOnEmptyListSeesLaterAppends) {
  ElementList list(4, nullptr, false);
  ListCursor cursor(&list, 0);
  Append(list, {7, 8});
  std::int32_t v = 0;
  ASSERT_TRUE(cursor.Next(&v));
  EXPECT_EQ(v, 7);
}

TEST(ListCursor, ResetStartsAtIndexOrPastTheEnd) {
  ElementList list(4, nullptr, false);
  Append(list, {10, 20, 30});
  // The list holds no 0, which frees that value to mean that Next fails. Start 3 is the last
  // element: Current works but Next does not. Start 4, one past the count, and -1 both give the
  // past-the-end state.
  struct {
    std::int32_t start;
    std::int32_t current;
    bool hasCurrent;
    std::int32_t next;  // 0 = Next returns false
  } cases[] = {{0, 0, false, 10},
               {2, 2, true, 30},
               {3, 3, true, 0},
               {4, ListCursor::kPastEnd, false, 0},
               {-1, ListCursor::kPastEnd, false, 0}};
  ListCursor cursor(&list, 0);
  for (const auto& c : cases) {
    // One cursor serves all rows, so Reset must discard whatever position the previous row's Next
    // left.
    cursor.Reset(c.start);
    EXPECT_EQ(cursor.current, c.current) << c.start;
    std::int32_t v = 0;
    EXPECT_EQ(cursor.Current(&v), c.hasCurrent) << c.start;
    const bool moved = cursor.Next(&v);
    EXPECT_EQ(moved, c.next != 0) << c.start;
    if (moved) {
      EXPECT_EQ(v, c.next) << c.start;
    }
  }
}

TEST(ListCursor, SeveralCursorsFollowOneEdit) {
  ElementList list(4, nullptr, false);
  Append(list, {1, 2, 3, 4});
  ListCursor a(&list, 1), b(&list, 3), c(&list, 4);
  // The list becomes {1, 3, 4}: `a` stays at index 1, `b` follows its 3 from index 3 to 2, and `c`
  // remains on the last element, so its Next fails.
  list.RemoveElements(1, 2);
  std::int32_t v = 0;
  ASSERT_TRUE(a.Current(&v));
  EXPECT_EQ(v, 1);
  ASSERT_TRUE(b.Current(&v));
  EXPECT_EQ(v, 3);
  EXPECT_FALSE(c.Next(&v));
  {
    ListCursor gone(&list, 1);  // unregisters at its end
  }
  // This edit comes after `gone` has left its scope, so the list must no longer update that
  // cursor. The list is now {9, 1, 3, 4}.
  list.InsertElements(1, 1, &k9, 0);
  ASSERT_TRUE(a.Next(&v));
  EXPECT_EQ(v, 3);  // a moved with its element 1 to index 2
}

// The list is allocated by hand so that it can die before the cursor. The cursor's own destructor
// then runs after the list is freed, so it must not reach back into it.
TEST(ListCursor, ListDestroyedFirstLeavesCursorInert) {
  auto* list = new ElementList(4, nullptr, false);
  Append(*list, {1, 2});
  ListCursor cursor(list, 0);
  delete list;
  EXPECT_EQ(cursor.current, ListCursor::kListDestroyed);
  EXPECT_EQ(cursor.following, ListCursor::kListDestroyed);
  std::int32_t v = 0;
  EXPECT_FALSE(cursor.Next(&v));
  // Reset must not bring the cursor back to life: the list it would index is gone, and Current has
  // to keep failing.
  cursor.Reset(0);
  EXPECT_FALSE(cursor.Current(&v));
}

}  // namespace
}  // namespace vrx::model
