// The interframe block plan of the Object Compressor and the sample timing
// that follows from it.
//
// The grid of views (columns x rows, numbered row by row from 0) is cut into
// blocks of at most blockEdge x blockEdge views. A block's centre view is a
// key frame; every other view is coded against its neighbour one step toward
// the centre, so any view is reached from its key in at most blockIndex =
// (blockEdge + 1) / 2 frames. In the image track every view is a short run
// of samples, key first and its own frame last, all of blockIndex x d media
// time with d = viewDuration / blockIndex.
//
// Like the rest of the Object Compressor, these return result codes.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <vector>

#include "objectcompressor/object_compressor_globals.h"

namespace vrx::objectcompressor {

inline constexpr std::int32_t kMaxChainLength = 4;
inline constexpr std::int32_t kMaxBlockCells = 100;

// Widths of the blocks that cut n views along one dimension with edge B
// (the leftover is shared with the first full block when it is small).
std::vector<std::int32_t> BlockWidths(std::int32_t n, std::int32_t blockEdge);

// Reference table of a w x h block: for cell (x, y) at y x w + x, the local
// index of the cell it is coded against; one more element holds the key
// cell. Empty when the block has more than kMaxBlockCells cells.
std::vector<std::int16_t> BlockReferenceTable(std::int32_t w, std::int32_t h);

// Builds the plan for a grid; the plan must be zero-filled or hold an
// earlier plan, whose arrays are released first. 0, -50 (null plan, bad
// grid, blockEdge not 1, 3, 5 or 7, or a block beyond kMaxBlockCells), -108.
std::int32_t BuildBlockPlan(std::int32_t columns, std::int32_t rows, std::int32_t blockEdge,
                            BlockPlan* plan);

// Releases the plan's arrays and zeroes it.
void DisposeBlockPlan(BlockPlan* plan);

// The views from entry's own view to the view coded as a key, at most
// kMaxChainLength of them. 0 or -50.
std::int32_t ReferenceChain(std::int32_t entry, const BlockPlan* plan, std::int32_t* count,
                            std::int32_t views[kMaxChainLength]);

// One sample of a view's run in the image track: the stored frame of `view`
// (entry `entry`) lasting `duration`.
struct PlannedSample {
  std::int32_t view;
  std::int32_t entry;
  lumora::TimeValue duration;
  std::int64_t dataOffset;
  std::int32_t dataSize;
  std::int16_t sampleFlags;
};

// The samples that represent `view`, from its key to its own frame. 0 or -50
// (no such view, a broken chain, or a chain longer than blockIndex).
std::int32_t ViewSamples(const BlockPlan* plan, std::int32_t view, std::int32_t blockIndex,
                         lumora::TimeValue viewDuration, PlannedSample samples[kMaxChainLength],
                         std::int32_t* count);

// Where the image track starts using the media, so that track time
// j x viewDuration falls on the start of view j's own frame, the last
// viewDuration / blockIndex of the view's span: (blockIndex - 1) x
// viewDuration / blockIndex when blockIndex divides viewDuration.
inline lumora::TimeValue MediaStartTime(std::int32_t blockIndex, lumora::TimeValue viewDuration) {
  if (blockIndex < 1) return 0;
  return viewDuration - viewDuration / blockIndex;
}

}  // namespace vrx::objectcompressor
