/*
 * Cuts a grid of views into blocks, decides which view each one is coded against, and turns that
 * into timed samples. BuildBlockPlan sizes the blocks with BlockWidths, takes the references
 * inside each from BlockReferenceTable, and stores key entries ahead of all difference entries.
 * entries maps an entry to its view and reference, viewEntry maps a view back to its entry, and
 * ReferenceChain alternates between the two. ViewSamples reverses such a chain and gives each
 * frame its duration.
 */
#include "objectcompressor/block_plan.h"

#include <lumora/result_codes.h>

#include <limits>
#include <new>

#include "host/host_ops.h"

namespace vrx::objectcompressor {
namespace {

struct PlanPair {
  std::int32_t view;
  std::int32_t reference;
};

bool IsBlockEdge(std::int32_t edge) {
  return edge == 1 || edge == 3 || edge == 5 || edge == 7;
}

std::int32_t Sign(std::int32_t v) {
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Allocates `count` uninitialised elements of T as a host pointer block.
template <class T>
T* AllocArray(std::int32_t count) {
  return reinterpret_cast<T*>(host::AllocBlock(lumora::BlockSize(count) * sizeof(T)));
}

void FreeArray(void* p) {
  if (p) host::FreeBlock(static_cast<lumora::Ptr>(p));
}

}  // namespace

// A small leftover is merged with one full block and split in two, which avoids a very narrow
// block. For edge 5, n = 12 leaves 2 and gives 3, 4, 5; n = 13 leaves 3, which is large enough to
// stand alone, and gives 3, 5, 5.
std::vector<std::int32_t> BlockWidths(std::int32_t n, std::int32_t edge) {
  std::vector<std::int32_t> widths;
  if (n < 1 || edge < 1) return widths;
  const std::int32_t q = n / edge;
  const std::int32_t r = n % edge;
  const std::int32_t blocks = q + (r > 0 ? 1 : 0);
  widths.assign(std::size_t(blocks), edge);
  if (r == 0) return widths;
  if (r < edge / 2 + 1 && blocks > 1) {
    widths[0] = (r + edge) / 2;
    widths[1] = (r + edge) - widths[0];
  } else {
    widths[0] = r;
  }
  return widths;
}

std::vector<std::int16_t> BlockReferenceTable(std::int32_t w, std::int32_t h) {
  // Each side is bounded before the product is formed, so w * h cannot overflow.
  if (w < 1 || h < 1 || w > kMaxBlockCells || h > kMaxBlockCells || w * h > kMaxBlockCells)
    return {};
  // The centre, rounded toward the start for even sizes: a width of 5 gives 2, a width of 4 gives
  // 1.
  const std::int32_t cx = (w + 1) / 2 - 1;
  const std::int32_t cy = (h + 1) / 2 - 1;
  std::vector<std::int16_t> table(std::size_t(w * h + 1));
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      // Each axis moves at most one cell, so diagonal steps count as one. In a 5 x 5 block, cell 5
      // at (0, 1) refers to cell 11 at (1, 2), which refers to the key, cell 12. The key refers to
      // itself.
      const std::int32_t tx = x + Sign(cx - x);
      const std::int32_t ty = y + Sign(cy - y);
      table[std::size_t(y * w + x)] = std::int16_t(ty * w + tx);
    }
  }
  table[std::size_t(w * h)] = std::int16_t(cy * w + cx);
  return table;
}

void DisposeBlockPlan(BlockPlan* plan) {
  if (!plan) return;
  FreeArray(plan->entries);
  FreeArray(plan->viewEntry);
  FreeArray(plan->dataSize);
  FreeArray(plan->dataOffset);
  FreeArray(plan->sampleFlags);
  *plan = BlockPlan{};
}

std::int32_t BuildBlockPlan(std::int32_t columns, std::int32_t rows, std::int32_t blockEdge,
                            BlockPlan* plan) {
  if (!plan || !IsBlockEdge(blockEdge) || columns < 1 || rows < 1) return lumora::kParamErr;
  // Every array entry is at most 8 bytes: keep the largest array within
  // what a 32-bit count of bytes can name.
  if (std::int64_t(columns) * rows > std::numeric_limits<std::int32_t>::max() / 8)
    return lumora::kParamErr;
  const std::int32_t viewCount = columns * rows;
  const std::vector<std::int32_t> blockColumns = BlockWidths(columns, blockEdge);
  const std::vector<std::int32_t> blockRows = BlockWidths(rows, blockEdge);

  // Collected apart from the plan, so a rejected block or a failed reserve leaves the caller's
  // earlier plan as it was.
  std::vector<PlanPair> keys;
  std::vector<PlanPair> differences;
  try {
    keys.reserve(blockColumns.size() * blockRows.size());
    differences.reserve(std::size_t(viewCount));
    std::int32_t r0 = 0;
    for (std::int32_t h : blockRows) {
      std::int32_t c0 = 0;
      for (std::int32_t w : blockColumns) {
        const std::vector<std::int16_t> table = BlockReferenceTable(w, h);
        if (table.empty()) return lumora::kParamErr;
        // Turns a cell of the block into a view of the grid. With 10 columns and a 5-wide block at
        // row 5, column 5, cell 12 is (5 + 2) x 10 + 5 + 2 = 77.
        auto viewOf = [&](std::int32_t i) { return (r0 + i / w) * columns + c0 + i % w; };
        const std::int32_t key = table[std::size_t(w * h)];
        keys.push_back({viewOf(key), 0});
        for (std::int32_t i = 0; i < w * h; ++i) {
          if (i != key) differences.push_back({viewOf(i), viewOf(table[std::size_t(i)])});
        }
        c0 += w;
      }
      r0 += h;
    }
  } catch (const std::bad_alloc&) {
    return lumora::kMemFullErr;
  }

  DisposeBlockPlan(plan);
  // Equals viewCount, since the blocks cover the grid and each view is once either a key or a
  // difference.
  const std::int32_t entryCount = std::int32_t(keys.size() + differences.size());
  // Starts zeroed so that DisposeBlockPlan can release a partly allocated plan. The caller's plan
  // receives the arrays only once they are filled; if an allocation fails, it stays empty.
  BlockPlan built{};
  built.entries = AllocArray<std::int32_t>(entryCount * 2);
  built.viewEntry = AllocArray<std::int32_t>(viewCount);
  built.dataSize = AllocArray<std::int32_t>(entryCount);
  built.dataOffset = AllocArray<std::int64_t>(entryCount);
  built.sampleFlags = AllocArray<std::int16_t>(entryCount);
  if (!built.entries || !built.viewEntry || !built.dataSize || !built.dataOffset ||
      !built.sampleFlags) {
    DisposeBlockPlan(&built);
    return lumora::kMemFullErr;
  }
  built.entryCount = entryCount;
  built.viewCount = viewCount;
  std::int32_t j = 0;
  // Keys go first, so entries 0 to keys.size() - 1 are the key frames and a difference always has
  // a higher entry number than any key.
  for (const std::vector<PlanPair>* list : {&keys, &differences}) {
    for (const PlanPair& pair : *list) {
      built.entries[2 * j] = pair.view;
      built.entries[2 * j + 1] = pair.reference;
      ++j;
    }
  }
  for (std::int32_t v = 0; v < viewCount; ++v) built.viewEntry[v] = -1;
  for (j = 0; j < entryCount; ++j) {
    built.viewEntry[built.entries[2 * j]] = j;
    built.dataSize[j] = -1;
    built.dataOffset[j] = 0;
    built.sampleFlags[j] = 0;
  }
  *plan = built;
  return 0;
}

// Follows references from the entry's own view until it meets a reference of 0, the value stored
// with keys. count is written only on success, while views may already be partly filled when an
// error is returned.
std::int32_t ReferenceChain(std::int32_t entry, const BlockPlan* plan, std::int32_t* count,
                            std::int32_t views[kMaxChainLength]) {
  if (!plan || !plan->entries || !count || entry < 0 || entry >= plan->entryCount)
    return lumora::kParamErr;
  std::int32_t n = 0;
  views[n++] = plan->entries[2 * entry];
  std::int32_t reference = plan->entries[2 * entry + 1];
  while (reference != 0) {
    // The length test stops a circular chain and keeps writes inside views. Four places suffice
    // for a 7 x 7 block: a corner is three steps from the centre, plus the key itself.
    if (n == kMaxChainLength || reference < 0 || reference >= plan->viewCount)
      return lumora::kParamErr;
    const std::int32_t next = plan->viewEntry[reference];
    if (next < 0 || next >= plan->entryCount) return lumora::kParamErr;
    views[n++] = reference;
    reference = plan->entries[2 * next + 1];
  }
  *count = n;
  return 0;
}

std::int32_t ViewSamples(const BlockPlan* plan, std::int32_t view, std::int32_t blockIndex,
                         lumora::TimeValue viewDuration, PlannedSample samples[kMaxChainLength],
                         std::int32_t* count) {
  if (!plan || !plan->viewEntry || !count || view < 0 || view >= plan->viewCount || blockIndex < 1)
    return lumora::kParamErr;
  std::int32_t chain[kMaxChainLength];
  std::int32_t length = 0;
  if (const std::int32_t err = ReferenceChain(plan->viewEntry[view], plan, &length, chain))
    return err;
  // A longer chain would need more steps of d than the view has.
  if (length > blockIndex) return lumora::kParamErr;
  // The key's sample takes what is left of the view after the chain's own
  // steps of d, so every view spans exactly viewDuration even when
  // blockIndex does not divide it (views would drift a little each view and
  // the last ones fall past the track's end). When it divides, that is
  // (blockIndex - length + 1) x d.
  const lumora::TimeValue d = viewDuration / blockIndex;
  // The chain runs from the view's own frame back to the key, but a difference frame needs its
  // reference decoded first, so it is read backwards. With viewDuration 100 and blockIndex 3, d is
  // 33: two frames last 67 and 33, three last 34, 33 and 33.
  for (std::int32_t k = 0; k < length; ++k) {
    const std::int32_t v = chain[length - 1 - k];  // key first
    const std::int32_t e = plan->viewEntry[v];
    samples[k] = {v,
                  e,
                  k == 0 ? lumora::TimeValue(viewDuration - std::int64_t(length - 1) * d) : d,
                  plan->dataOffset[e],
                  plan->dataSize[e],
                  plan->sampleFlags[e]};
  }
  *count = length;
  return 0;
}

}  // namespace vrx::objectcompressor
