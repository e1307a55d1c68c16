/*
 * Checks how a grid of views is cut into blocks, in which order the views are coded, which views
 * each one depends on, and how long each sample lasts. BuildBlockPlan has to come first: it fills
 * the arrays that ReferenceChain walks from a view to its key and that ViewSamples turns into
 * timed samples. The Plan helper owns those arrays and replays both passes over them, storage and
 * then timing. Some tests compare small grids with results written out in full, others check rules
 * that must hold for larger grids, and the rest cover arguments, damaged entries and memory.
 */
#include "objectcompressor/block_plan.h"

#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <cstdlib>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "host/host_ops.h"

namespace vrx::objectcompressor {
namespace {

using Ints = std::vector<std::int32_t>;
using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

// A plan that releases its arrays at the end of the test.
struct Plan {
  // Zeroed because both the destructor and a rebuild release whatever the plan holds, and the
  // destructor runs even if the build was refused.
  BlockPlan plan{};
  ~Plan() { DisposeBlockPlan(&plan); }
  // The entries are one flat array with two numbers per entry: the view at 2j and the view it
  // refers to at 2j + 1.
  Pairs Entries() const {
    Pairs out;
    for (std::int32_t j = 0; j < plan.entryCount; ++j)
      out.push_back({plan.entries[2 * j], plan.entries[2 * j + 1]});
    return out;
  }
  // The result starts with the entry's own view and ends with the key. Each step codes one view
  // from the next, so the order is the reverse of the decoding order.
  Ints Chain(std::int32_t entry) const {
    std::int32_t views[kMaxChainLength];
    std::int32_t n = 0;
    EXPECT_EQ(ReferenceChain(entry, &plan, &n, views), 0);
    return Ints(views, views + n);
  }
  // Pass 1: each entry's chain from its key to its own view; a view is
  // stored the first time it is coded.
  Ints StorageOrder() const {
    Ints stored;
    std::set<std::int32_t> seen;
    for (std::int32_t j = 0; j < plan.entryCount; ++j) {
      // Walked backwards so that a reference is stored before the view that needs it. With five
      // views in a row, entry 1 has the chain 0, 1, 2: view 2 is already stored, so 1 and then 0
      // are added, although view 1 has its own entry only later.
      const Ints chain = Chain(j);
      for (auto v = chain.rbegin(); v != chain.rend(); ++v)
        if (seen.insert(*v).second) stored.push_back(*v);
    }
    return stored;
  }
  // Pass 2: (view, duration) of every sample, view by view.
  Pairs Samples(std::int32_t blockIndex, lumora::TimeValue viewDuration) const {
    Pairs out;
    for (std::int32_t view = 0; view < plan.viewCount; ++view) {
      PlannedSample samples[kMaxChainLength];
      std::int32_t n = 0;
      EXPECT_EQ(ViewSamples(&plan, view, blockIndex, viewDuration, samples, &n), 0);
      for (std::int32_t k = 0; k < n; ++k) out.push_back({samples[k].view, samples[k].duration});
    }
    return out;
  }
};

// One row or column of n views, the largest allowed block, and the widths expected from first to
// last.
struct WidthCase {
  std::int32_t n, edge;
  Ints widths;
};

class BlockWidthsTest : public ::testing::TestWithParam<WidthCase> {};

// The widths add up to n and none exceeds the edge. In these cases a remainder of at least half
// the edge, rounded up, forms a block of its own in front, as 8 with edge 5 gives 3 and 5. A
// smaller one is joined with a full block and the sum is halved: 36 leaves 1, and 1 + 5 becomes 3
// and 3.
TEST_P(BlockWidthsTest, CutsOneDimension) {
  EXPECT_EQ(BlockWidths(GetParam().n, GetParam().edge), GetParam().widths);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockWidthsTest,
                         ::testing::Values(WidthCase{36, 5, {3, 3, 5, 5, 5, 5, 5, 5}},
                                           WidthCase{12, 5, {3, 4, 5}}, WidthCase{8, 5, {3, 5}},
                                           WidthCase{10, 7, {5, 5}}, WidthCase{4, 5, {4}},
                                           WidthCase{1, 7, {1}}, WidthCase{4, 3, {2, 2}},
                                           WidthCase{9, 3, {3, 3, 3}}, WidthCase{11, 7, {4, 7}},
                                           WidthCase{5, 1, {1, 1, 1, 1, 1}}));

struct PlanCase {
  // Makes a failing case print its name instead of the raw bytes of the struct.
  friend void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::int32_t columns, rows, edge;
  // Expected (view, reference) pairs in entry order. A reference of 0 marks a key.
  Pairs entries;
  Ints stored;
  Pairs samples;  // (view, duration) with viewDuration 600
  lumora::TimeValue mediaStart;
};

class PlanExampleTest : public ::testing::TestWithParam<PlanCase> {};

// Compares the whole path for a small grid: entries, storage order, samples and start time. With
// five views, view 1 depends only on view 2, so its samples are view 2 for 400 and then itself for
// 200. View 0 needs three samples of 200, and the key fills all 600 alone.
TEST_P(PlanExampleTest, EntriesStorageAndTiming) {
  const PlanCase& c = GetParam();
  Plan p;
  ASSERT_EQ(BuildBlockPlan(c.columns, c.rows, c.edge, &p.plan), 0);
  EXPECT_EQ(p.plan.viewCount, c.columns * c.rows);
  EXPECT_EQ(p.Entries(), c.entries);
  EXPECT_EQ(p.StorageOrder(), c.stored);
  // The longest chain a block can need: the key in the middle plus one view per step to the
  // border. Edges 1, 3, 5 and 7 give 1, 2, 3 and 4.
  const std::int32_t blockIndex = (c.edge + 1) / 2;
  EXPECT_EQ(p.Samples(blockIndex, 600), c.samples);
  // Media time begins inside the first view, past the frames that are shown only as references.
  // With a view duration of 600 and three slots of 200, that is 400.
  EXPECT_EQ(MediaStartTime(blockIndex, 600), c.mediaStart);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, PlanExampleTest,
    ::testing::Values(
        PlanCase{"EdgeOne",
                 3,
                 1,
                 1,
                 {{0, 0}, {1, 0}, {2, 0}},
                 {0, 1, 2},
                 {{0, 600}, {1, 600}, {2, 600}},
                 0},
        PlanCase{"ThreeByOne",
                 3,
                 1,
                 3,
                 {{1, 0}, {0, 1}, {2, 1}},
                 {1, 0, 2},
                 {{1, 300}, {0, 300}, {1, 600}, {1, 300}, {2, 300}},
                 300},
        PlanCase{"FiveByOne",
                 5,
                 1,
                 5,
                 {{2, 0}, {0, 1}, {1, 2}, {3, 2}, {4, 3}},
                 {2, 1, 0, 3, 4},
                 {{2, 200},
                  {1, 200},
                  {0, 200},
                  {2, 400},
                  {1, 200},
                  {2, 600},
                  {2, 400},
                  {3, 200},
                  {2, 200},
                  {3, 200},
                  {4, 200}},
                 400},
        // View 1 refers to view 0, which reads as "no reference": it is a key.
        PlanCase{"FourByOneEdgeThree",
                 4,
                 1,
                 3,
                 {{0, 0}, {2, 0}, {1, 0}, {3, 2}},
                 {0, 2, 1, 3},
                 {{0, 600}, {1, 600}, {2, 600}, {2, 300}, {3, 300}},
                 300},
        PlanCase{"SmallerThanEdge",
                 4,
                 1,
                 5,
                 {{1, 0}, {0, 1}, {2, 1}, {3, 2}},
                 {1, 0, 2, 3},
                 {{1, 400}, {0, 200}, {1, 600}, {1, 400}, {2, 200}, {1, 200}, {2, 200}, {3, 200}},
                 400},
        PlanCase{"ThreeByThree",
                 3,
                 3,
                 3,
                 {{4, 0}, {0, 4}, {1, 4}, {2, 4}, {3, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}},
                 {4, 0, 1, 2, 3, 5, 6, 7, 8},
                 {{4, 300},
                  {0, 300},
                  {4, 300},
                  {1, 300},
                  {4, 300},
                  {2, 300},
                  {4, 300},
                  {3, 300},
                  {4, 600},
                  {4, 300},
                  {5, 300},
                  {4, 300},
                  {6, 300},
                  {4, 300},
                  {7, 300},
                  {4, 300},
                  {8, 300}},
                 300}),
    [](const auto& info) { return info.param.name; });

// The grid is a single block with its key in the middle, at row 3, column 3, which is view 3 x 7 +
// 3 = 24. The corners reach it diagonally in steps of 8, view 3 straight down in steps of 7.
// Entries are not in view order, so viewEntry is needed to find the one for a view.
TEST(BlockPlan, SevenBySevenCornerChainHasFourViews) {
  Plan p;
  ASSERT_EQ(BuildBlockPlan(7, 7, 7, &p.plan), 0);
  EXPECT_EQ(p.Chain(p.plan.viewEntry[0]), (Ints{0, 8, 16, 24}));
  EXPECT_EQ(p.Chain(p.plan.viewEntry[48]), (Ints{48, 40, 32, 24}));
  EXPECT_EQ(p.Chain(p.plan.viewEntry[3]), (Ints{3, 10, 17, 24}));
  EXPECT_EQ(p.Chain(p.plan.viewEntry[24]), (Ints{24}));
}

// Invariants of every plan: one entry per view, the keys first, chains of
// neighbours inside one block ending at a key within blockIndex views, and
// runs of blockIndex x d that end on the view's own frame.
struct GridCase {
  std::int32_t columns, rows, edge;
};

class PlanInvariantTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(PlanInvariantTest, HoldsForGrid) {
  const GridCase& g = GetParam();
  Plan p;
  ASSERT_EQ(BuildBlockPlan(g.columns, g.rows, g.edge, &p.plan), 0);
  const std::int32_t blockIndex = (g.edge + 1) / 2;
  const std::int32_t viewCount = g.columns * g.rows;
  ASSERT_EQ(p.plan.entryCount, viewCount);
  std::set<std::int32_t> views;
  const Ints colBlocks = BlockWidths(g.columns, g.edge);
  const Ints rowBlocks = BlockWidths(g.rows, g.edge);
  // Returns the index of the block that contains a position. With widths 3, 4, 5, position 3 skips
  // the first block and lands in block 1. The position must be less than the sum of the widths, or
  // the loop would read past the end.
  auto blockOf = [](const Ints& widths, std::int32_t at) {
    std::int32_t start = 0, k = 0;
    while (at >= start + widths[std::size_t(k)]) start += widths[std::size_t(k++)];
    return k;
  };
  // One key per block: a 10 x 7 grid with edge 7 has two column blocks and one row block, so two
  // keys.
  const std::int32_t keyCount = std::int32_t(colBlocks.size() * rowBlocks.size());
  for (std::int32_t j = 0; j < p.plan.entryCount; ++j) {
    const std::int32_t view = p.plan.entries[2 * j];
    views.insert(view);
    EXPECT_EQ(p.plan.viewEntry[view], j);
    // A freshly built plan has no stored frames yet, so all entries must still hold these starting
    // values.
    EXPECT_EQ(p.plan.dataSize[j], -1);
    EXPECT_EQ(p.plan.sampleFlags[j], 0);
    EXPECT_EQ(p.plan.dataOffset[j], 0);
    // Checked in this direction only. A later entry may also hold 0, because a view that refers to
    // view 0 looks the same as a key.
    if (j < keyCount) {
      EXPECT_EQ(p.plan.entries[2 * j + 1], 0) << "keys come first";
    }
    const Ints chain = p.Chain(j);
    ASSERT_LE(std::int32_t(chain.size()), blockIndex);
    for (std::size_t k = 1; k < chain.size(); ++k) {
      const std::int32_t a = chain[k - 1], b = chain[k];
      // Row and column are compared separately, because neighbouring view numbers need not be
      // neighbours in the grid: with 12 columns, views 11 and 12 lie at opposite ends of two rows.
      EXPECT_LE(std::abs(a % g.columns - b % g.columns), 1);
      EXPECT_LE(std::abs(a / g.columns - b / g.columns), 1);
      EXPECT_EQ(blockOf(colBlocks, a % g.columns), blockOf(colBlocks, b % g.columns));
      EXPECT_EQ(blockOf(rowBlocks, a / g.columns), blockOf(rowBlocks, b / g.columns));
    }
    EXPECT_EQ(p.plan.entries[2 * p.plan.viewEntry[chain.back()] + 1], 0);
  }
  // There are as many entries as views, so a full set of distinct views means that none is missing
  // or repeated.
  EXPECT_EQ(std::int32_t(views.size()), viewCount);
  const lumora::TimeValue viewDuration = 600;
  const lumora::TimeValue d = viewDuration / blockIndex;
  for (std::int32_t view = 0; view < viewCount; ++view) {
    PlannedSample s[kMaxChainLength];
    std::int32_t n = 0;
    ASSERT_EQ(ViewSamples(&p.plan, view, blockIndex, viewDuration, s, &n), 0);
    lumora::TimeValue total = 0;
    for (std::int32_t k = 0; k < n; ++k) total += s[k].duration;
    EXPECT_EQ(total, blockIndex * d);
    EXPECT_EQ(s[n - 1].view, view);
    // The view's own frame lasts one slot when references come before it. A key has no references
    // and fills all the slots by itself.
    EXPECT_EQ(s[n - 1].duration, n == 1 ? blockIndex * d : d);
  }
}

// When blockIndex does not divide the view duration, every view still spans
// exactly one view duration, so track time j x viewDuration lands on view j's
// own frame for every view, the last one included.
TEST(BlockPlan, ViewsSpanTheirWholeDurationWhenItDoesNotDivide) {
  // The blocks here are 3, 4 and 5 wide, so the row has keys as well as chains of two and three
  // views.
  Plan p;
  ASSERT_EQ(BuildBlockPlan(12, 1, 5, &p.plan), 0);
  const std::int32_t blockIndex = 3;
  for (const lumora::TimeValue viewDuration : {50, 601, 600, 7}) {
    SCOPED_TRACE(viewDuration);
    // Rounded down: 601 gives 200 and 7 gives 2. The last sample of a chain keeps exactly this
    // length, so the remainder has to go into the samples before it.
    const lumora::TimeValue d = viewDuration / blockIndex;
    const lumora::TimeValue mediaStart = MediaStartTime(blockIndex, viewDuration);
    lumora::TimeValue viewStart = 0;  // media time
    for (std::int32_t view = 0; view < 12; ++view) {
      PlannedSample s[kMaxChainLength];
      std::int32_t n = 0;
      ASSERT_EQ(ViewSamples(&p.plan, view, blockIndex, viewDuration, s, &n), 0);
      lumora::TimeValue t = viewStart, ownFrameStart = 0;
      for (std::int32_t k = 0; k < n; ++k) {
        ownFrameStart = t;
        t += s[k].duration;
      }
      EXPECT_EQ(t - viewStart, viewDuration);
      if (n > 1) {
        EXPECT_EQ(t - ownFrameStart, d);
      }
      // Track time view x viewDuration maps to media time mediaStart + that.
      const lumora::TimeValue shown = mediaStart + view * viewDuration;
      // The end is exclusive. For duration 601, view 0 follows its key and its own frame covers
      // 401 up to but not including 601, so a start time of 3 slots less one, 400, would still
      // show the key.
      EXPECT_GE(shown, ownFrameStart) << "view " << view;
      EXPECT_LT(shown, t) << "view " << view;
      // Carries the summed durations on, so that even one lost unit per view adds up and shows in
      // the later views.
      viewStart = t;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, PlanInvariantTest,
                         ::testing::Values(GridCase{36, 5, 5}, GridCase{24, 1, 7},
                                           GridCase{12, 12, 3}, GridCase{10, 7, 7},
                                           GridCase{18, 9, 5}, GridCase{2, 2, 7},
                                           GridCase{7, 3, 1}));

// The entries here are view 1 (the key), view 0 and view 2, so view 2 needs entries 0 and 2. Each
// entry gets different values, which exposes a lookup by view number: the key would then report
// size 1001 instead of 1000.
TEST(BlockPlan, SamplesCarryTheStoredFrameOfTheirEntry) {
  Plan p;
  ASSERT_EQ(BuildBlockPlan(3, 1, 3, &p.plan), 0);
  for (std::int32_t j = 0; j < 3; ++j) {
    p.plan.dataSize[j] = 1000 + j;
    // Larger than 32 bits can hold, so an offset cut short on its way into the sample would fail
    // the test.
    p.plan.dataOffset[j] = 5000000000LL + j;
    p.plan.sampleFlags[j] = std::int16_t(j == 0 ? 0 : 1);
  }
  PlannedSample s[kMaxChainLength];
  std::int32_t n = 0;
  ASSERT_EQ(ViewSamples(&p.plan, 2, 2, 600, s, &n), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(s[0].entry, 0);  // the key, view 1
  EXPECT_EQ(s[0].dataSize, 1000);
  EXPECT_EQ(s[0].sampleFlags, 0);
  EXPECT_EQ(s[1].entry, 2);
  EXPECT_EQ(s[1].dataOffset, 5000000002LL);
  EXPECT_EQ(s[1].sampleFlags, 1);
}

// The edge must be odd and from 1 to 7. The block count and the null entries pointer together show
// that a refused call leaves nothing behind.
TEST(BlockPlan, RefusesBadArgumentsBeforeAllocating) {
  const auto before = host::CountLiveBlocks();
  BlockPlan plan{};
  for (std::int32_t edge : {9, 0, 2, 4, -1, 8}) {
    EXPECT_EQ(BuildBlockPlan(5, 5, edge, &plan), lumora::kParamErr) << edge;
  }
  EXPECT_EQ(BuildBlockPlan(5, 5, 5, nullptr), lumora::kParamErr);
  EXPECT_EQ(BuildBlockPlan(0, 5, 5, &plan), lumora::kParamErr);
  EXPECT_EQ(BuildBlockPlan(5, -1, 5, &plan), lumora::kParamErr);
  // The product is 10,000,000,000, which does not fit in 32 bits, so the size has to be refused
  // before it is used as a view count.
  EXPECT_EQ(BuildBlockPlan(100000, 100000, 5, &plan), lumora::kParamErr);
  EXPECT_EQ(plan.entries, nullptr);
  EXPECT_EQ(host::CountLiveBlocks(), before);
}

TEST(BlockPlan, ChainAndSampleQueriesCheckTheirArguments) {
  Plan p;
  ASSERT_EQ(BuildBlockPlan(5, 1, 5, &p.plan), 0);
  std::int32_t views[kMaxChainLength];
  std::int32_t n = 0;
  // Five views give entries 0 to 4, so -1 and 5 are the nearest indices outside the range.
  EXPECT_EQ(ReferenceChain(-1, &p.plan, &n, views), lumora::kParamErr);
  EXPECT_EQ(ReferenceChain(5, &p.plan, &n, views), lumora::kParamErr);
  EXPECT_EQ(ReferenceChain(0, nullptr, &n, views), lumora::kParamErr);
  PlannedSample s[kMaxChainLength];
  EXPECT_EQ(ViewSamples(&p.plan, 5, 3, 600, s, &n), lumora::kParamErr);
  // A chain of 3 does not fit in 2 time slots.
  EXPECT_EQ(ViewSamples(&p.plan, 0, 2, 600, s, &n), lumora::kParamErr);
  // A cycle in damaged entries stops after four views.
  p.plan.entries[2 * 0 + 1] = 4;  // the key now refers to view 4
  // The walk goes 4, 3, 2 and then back to 4 without meeting a key. The length limit is what ends
  // it and keeps it inside the views array.
  EXPECT_EQ(ReferenceChain(p.plan.viewEntry[4], &p.plan, &n, views), lumora::kParamErr);
}

TEST(BlockPlan, RebuildReleasesTheEarlierArrays) {
  const auto before = host::CountLiveBlocks();
  {
    // The inner scope ends the plan's life before the last count, so that count covers the
    // destructor too.
    Plan p;
    ASSERT_EQ(BuildBlockPlan(12, 5, 5, &p.plan), 0);
    ASSERT_EQ(BuildBlockPlan(3, 3, 3, &p.plan), 0);
    EXPECT_EQ(p.plan.viewCount, 9);
    // Five blocks are the five arrays of one plan: entries, viewEntry, dataSize, sampleFlags and
    // dataOffset. Ten would mean that the first build's arrays were still allocated.
    EXPECT_EQ(host::CountLiveBlocks(), before + 5);
  }
  EXPECT_EQ(host::CountLiveBlocks(), before);
}

TEST(BlockPlan, ReferenceTableOfEvenBlockKeysLeftAndAbove) {
  // 4 x 2: key cell (1, 0); cells refer one step toward it.
  const std::vector<std::int16_t> t = BlockReferenceTable(4, 2);
  // The first eight values are the cells row by row, each naming the cell it refers to: cell 3
  // refers to 2, cell 2 to 1, and the key, cell 1, to itself. In the second row cell 7 goes
  // diagonally to 2. The ninth value is the key's own cell number.
  EXPECT_EQ(t, (std::vector<std::int16_t>{1, 1, 1, 2, 1, 1, 1, 2, 1}));
  // 110 cells are refused with an empty table, while 100 are accepted and give 100 references plus
  // the one extra value.
  EXPECT_TRUE(BlockReferenceTable(11, 10).empty());
  EXPECT_EQ(BlockReferenceTable(10, 10).size(), 101u);
}

}  // namespace
}  // namespace vrx::objectcompressor
