// The layout of a flattened movie, worked out before any byte is written:
// the order of the samples in the new 'mdat', their new offsets, and the
// atoms that come before the media data.
#pragma once

#include <cstdint>
#include <vector>

#include "movies/model.h"

namespace lumora::platform::movies::format {

struct Placement {
  std::uint32_t track;   // index into MovieModel::tracks
  std::uint32_t sample;  // index into the track's samples
};

struct FlattenPlan {
  std::vector<Placement> order;  // the samples in file order
  MovieModel movie;              // the movie as written: new offsets, self-references
  Bytes fileType;                // 'ftyp'
  Bytes movieAtom;               // 'moov'
  Bytes mediaDataHeader;         // 'mdat' header, 8 bytes or 16 (64-bit size)
  std::uint64_t payload = 0;     // bytes of sample data in the 'mdat'
};

// Samples are laid out in windows of one second of decode time; within a
// window, track by track, each track's samples in order. The file is
// 'ftyp', 'moov', then the 'mdat' header and the samples.
std::int32_t PlanFlatten(const MovieModel& movie, FlattenPlan* plan);

}  // namespace lumora::platform::movies::format
