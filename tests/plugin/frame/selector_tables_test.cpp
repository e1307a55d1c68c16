// The three selector tables, read directly: which selectors each component
// implements, their layout words, and the results of the lookup's edges.
#include <gtest/gtest.h>
#include <lumora/component_call.h>
#include <lumora/result_codes.h>

#include "frame/component_tables.h"
#include "frame/selector_table.h"

namespace {

using vrx::frame::kFlattenerTable;
using vrx::frame::kObjectCompressorTable;
using vrx::frame::kSplitterTable;
using vrx::frame::LookupSelector;
using vrx::frame::SelectorTable;

// One selector with the answer expected from each table. The layout word is shared, so components
// that implement a selector must agree on its layout; it is not compared where the expected answer
// is 0.
struct SelectorCase {
  std::int16_t selector;
  int flattener, splitter, objectCompressor;  // expected CanDoSelector answers
  std::uint32_t layout;                       // layout word where implemented
};

// Every selector the tables cover, and the edges just outside them.
const SelectorCase kCases[] = {
    {-7, 0, 0, 0, 0},         {-6, 0, 0, 0, 0},         {-5, 0, 0, 0, 0},
    {-4, 1, 1, 1, 0x0F0},     {-3, 1, 1, 1, 0x2F0},     {-2, 1, 1, 1, 0x3F0},
    {-1, 1, 1, 1, 0x3F0},     {0x00, 0, 0, 0, 0},       {0x01, 0, 0, 0, 0},
    {0x7F, 0, 0, 0, 0},       {0x80, 0, 0, 0, 0},       {0x81, 1, 1, 1, 0x3FFF0},
    {0x82, 0, 0, 0, 0},       {0x83, 0, 0, 0, 0},       {0x84, 1, 1, 1, 0xFF0},
    {0x85, 0, 0, 0, 0},       {0x86, 1, 1, 1, 0x3FFF0}, {0x87, 0, 0, 0, 0},
    {0x88, 1, 1, 1, 0xFFFF0}, {0x89, 0, 0, 1, 0xFF0},   {0x8A, 0, 0, 1, 0xFFFF0},
    {0x8B, 1, 1, 1, 0x3FF0},  {0x8C, 1, 1, 1, 0x3F0},   {0x8D, 1, 1, 1, 0x3F0},
    {0x8E, 1, 1, 1, 0x3F0},   {0x8F, 0, 0, 1, 0x3F0},   {0x90, 1, 1, 1, 0x3F0},
    {0x91, 0, 0, 0, 0},       {0xFF, 0, 0, 0, 0},       {0x100, 0, 0, 0, 0},
    {0x101, 0, 0, 0, 0},      {0x102, 0, 0, 0, 0},      {0x17F, 0, 0, 0, 0},
    {0x180, 0, 0, 0, 0},      {0x7FFF, 0, 0, 0, 0},     {-0x8000, 0, 0, 0, 0},
};

void PrintTo(const SelectorCase& c, std::ostream* os) {
  *os << "selector " << c.selector;
}

class SelectorTableTest : public ::testing::TestWithParam<SelectorCase> {};

// Checks one selector in one table against the three possible outcomes: a real handler with its
// layout word, no entry at all (handler 0), or a not-implemented marker. The last two both count
// as "cannot do" and differ only in the handler value and in what happens to the out word.
void ExpectEntry(const SelectorTable& table, const SelectorCase& c, int expected,
                 const char* component) {
  SCOPED_TRACE(component);
  EXPECT_EQ(vrx::frame::TableCanDo(table, c.selector), expected);
  // A start value that no expected layout has, so it shows whether the lookup wrote to the word.
  std::uint32_t layout = 0xDEADBEEF;
  const lumora::Word handler = LookupSelector(table, c.selector, &layout);
  if (expected) {
    EXPECT_NE(handler, 0u);
    // The marker is a non-zero value too, so a check against 0 alone would let it pass as a
    // handler.
    EXPECT_NE(handler, vrx::frame::kNotImplemented);
    EXPECT_EQ(layout, c.layout);
  } else if (handler == 0) {
    EXPECT_EQ(layout, 0xDEADBEEFu) << "a selector without an entry leaves the out word alone";
  } else {
    EXPECT_EQ(handler, vrx::frame::kNotImplemented);
    EXPECT_EQ(layout, 0u) << "marker entries carry layout 0";
  }
}

TEST_P(SelectorTableTest, CanDoAndLayoutMatchEachComponent) {
  const SelectorCase& c = GetParam();
  ExpectEntry(kFlattenerTable, c, c.flattener, "Flattener");
  ExpectEntry(kSplitterTable, c, c.splitter, "Splitter");
  ExpectEntry(kObjectCompressorTable, c, c.objectCompressor, "Object Compressor");
}

INSTANTIATE_TEST_SUITE_P(AllSelectors, SelectorTableTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           // Test names may not contain a minus sign, so -4 becomes minus_4 and
                           // 0x81 becomes selector_129. Widening to int first lets -0x8000 be
                           // negated without overflow, giving minus_32768.
                           const int s = info.param.selector;
                           return (s < 0 ? "minus_" : "selector_") + std::to_string(s < 0 ? -s : s);
                         });

// Tells the two kinds of refusal apart by the out word: a marker sets it to 0, a missing entry
// leaves the 7 put there beforehand.
TEST(SelectorTableLookup, MarkerEntriesAndMissingEntriesAreTold) {
  std::uint32_t layout = 7;
  // 0x82 has a not-implemented entry in block 1; 0x91 lies beyond the block.
  EXPECT_EQ(LookupSelector(kFlattenerTable, 0x82, &layout), vrx::frame::kNotImplemented);
  EXPECT_EQ(layout, 0u);
  // Set again because the lookup above wrote 0; the next check needs a value that it can find
  // unchanged.
  layout = 7;
  EXPECT_EQ(LookupSelector(kFlattenerTable, 0x91, &layout), 0u);
  EXPECT_EQ(layout, 7u);
  // Block 2 of the Flattener holds two not-implemented entries; the Object
  // Compressor has none at all.
  EXPECT_EQ(LookupSelector(kFlattenerTable, 0x101, &layout), vrx::frame::kNotImplemented);
  // The marker lookup has just cleared the word, so it is refilled before the missing entry is
  // tried.
  layout = 7;
  EXPECT_EQ(LookupSelector(kObjectCompressorTable, 0x101, &layout), 0u);
  EXPECT_EQ(layout, 7u);
}

// Compares handler values across the tables. A selector implemented by several components may
// still have separate handlers: 0x84 and 0x90 are shared by Flattener and Splitter only, 0x8E by
// all three, while 0x8B differs between Flattener and Splitter.
TEST(SelectorTableLookup, SharedHandlersAreOneFunction) {
  std::uint32_t layout = 0;
  // Returns only the handler; the layout word is written to a scratch variable that no check
  // reads.
  const auto handler = [&](const SelectorTable& t, std::int16_t s) {
    return LookupSelector(t, s, &layout);
  };
  EXPECT_EQ(handler(kFlattenerTable, 0x84), handler(kSplitterTable, 0x84));
  EXPECT_NE(handler(kFlattenerTable, 0x84), handler(kObjectCompressorTable, 0x84));
  EXPECT_EQ(handler(kFlattenerTable, 0x90), handler(kSplitterTable, 0x90));
  EXPECT_NE(handler(kFlattenerTable, 0x90), handler(kObjectCompressorTable, 0x90));
  EXPECT_EQ(handler(kFlattenerTable, 0x8E), handler(kSplitterTable, 0x8E));
  EXPECT_EQ(handler(kFlattenerTable, 0x8E), handler(kObjectCompressorTable, 0x8E));
  EXPECT_NE(handler(kFlattenerTable, 0x8B), handler(kSplitterTable, 0x8B));
}

TEST(DispatchRequest, MarkersAndMissingEntriesAnswerWithoutTheHost) {
  // The six entries serve selectors -6 to -1 in that order, so the index is the selector plus 6:
  // -6 meets the no-op at index 0, and -5 the unimplemented marker at index 1.
  const vrx::frame::SelectorEntry negative[6] = {
      vrx::frame::kNoOpEntry,          vrx::frame::kUnimplementedEntry,
      vrx::frame::kUnimplementedEntry, vrx::frame::kUnimplementedEntry,
      vrx::frame::kUnimplementedEntry, vrx::frame::kUnimplementedEntry};
  // Only the negative block is filled; the others are null with a count of 0, so a selector in
  // them must be refused by the count without the pointer being followed.
  const SelectorTable table{negative, 0, nullptr, 0, nullptr, 0, nullptr};
  lumora::ComponentRequest<0> request{};
  request.head.what = -6;  // the no-op marker: accepted, result 0
  EXPECT_EQ(vrx::frame::DispatchRequest(table, &request.head, 0), lumora::kNoErr);
  // A no-op counts as implemented: the can-do answer is 1 although the request does nothing but
  // succeed.
  EXPECT_EQ(vrx::frame::TableCanDo(table, -6), 1);
  request.head.what = -5;
  EXPECT_EQ(vrx::frame::DispatchRequest(table, &request.head, 0), lumora::kBadComponentSelector);
  request.head.what = 0x00;  // block 0 is empty here
  EXPECT_EQ(vrx::frame::DispatchRequest(table, &request.head, 0), lumora::kBadComponentSelector);
  // A null request gets the same refusal instead of being read.
  EXPECT_EQ(vrx::frame::DispatchRequest(table, nullptr, 0), lumora::kBadComponentSelector);
}

}  // namespace
