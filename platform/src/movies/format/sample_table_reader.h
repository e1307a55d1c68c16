// Reads a media's sample table ('stbl') into SampleModel entries with
// absolute offsets, sizes, durations, composition offsets, sync flags,
// description and data reference indexes.
#pragma once

#include <cstdint>

#include "movies/format/atoms.h"
#include "movies/model.h"

namespace lumora::platform::movies::format {

// At most this many samples in one movie: the sample tables can describe
// billions of samples in a few bytes, and each one costs memory here.
inline constexpr std::uint64_t kMaxSamplesPerMovie = std::uint64_t(1) << 23;

struct SampleTableLimits {
  std::uint64_t fileSize = 0;                       // samples of self-references must lie inside
  std::uint64_t samplesLeft = kMaxSamplesPerMovie;  // budget shared by the movie's tracks
};

// `media.dataRefs` must already be filled. kMalformedMovieErr for tables
// that overrun their atoms or contradict each other, kMemFullErr when the
// movie holds more samples than kMaxSamplesPerMovie.
std::int32_t ReadSampleTable(const AtomView& stbl, MediaModel* media, SampleTableLimits* limits);

}  // namespace lumora::platform::movies::format
