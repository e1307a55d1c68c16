// What the Object Compressor learns about a source object movie before it
// exports it: the object, image and hotspot tracks, the grid of views and
// their timing, and the movie's media data size (the default target size).
#pragma once

#include <lumora/types.h>

#include <cstdint>

#include "objectcompressor/object_compressor_globals.h"

namespace vrx::objectcompressor {

// The 'obji' record's fields that the compressor reads (big-endian at these
// byte offsets).
inline constexpr std::size_t kObjectViewStatesOffset = 6;
inline constexpr std::size_t kObjectColumnsOffset = 16;
inline constexpr std::size_t kObjectRowsOffset = 20;

std::uint32_t ObjectColumns(const ObjectSampleRecord& record);
std::uint32_t ObjectRows(const ObjectSampleRecord& record);
std::uint32_t ObjectViewStates(const ObjectSampleRecord& record);  // 0 counts as 1

// Rows of the grid of views the image track holds: the views of every view
// state follow each other, state by state, row by row. The compressor plans
// its blocks over this grid, so that the views of a second state are
// compressed and timed like those of the first instead of being dropped.
std::uint64_t ObjectGridRows(const ObjectSampleRecord& record);

// Fills `info` for `movie`; 0, -50 (not an object movie this component can
// read: no 'obje' track, no 'imgt' reference to a video track, a hotspot
// track without media, an empty grid), or the host's error.
lumora::ComponentResult AnalyseObjectMovie(lumora::Movie movie, ObjectMovieInfo* info);

// The 'obji' record of the object track's first sample.
lumora::ComponentResult ReadObjectSample(lumora::Track objectTrack, lumora::Media objectMedia,
                                         ObjectSampleRecord* record);

}  // namespace vrx::objectcompressor
