// A track's edit list: which media time is shown at which track time.
//
// Edits follow one another from track time 0; each lasts trackDuration
// movie units and shows the media from mediaTime on at its rate (mediaTime
// -1: nothing is shown). Conversions between the movie's and the media's
// time scales go through 128-bit products; a media time at a track time is
// rounded down, a track time of a media time is rounded up, so that mapping a
// sample's start to the track and back lands on that same sample.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <vector>

#include "movies/model.h"

namespace lumora::platform::movies {

std::int64_t TrackDuration(const TrackModel& track);

// Media units shown by movie units at a rate.
std::int64_t MovieToMedia(std::int64_t movieUnits, TimeScale movieScale, TimeScale mediaScale,
                          Fixed rate);
// Movie units needed to show media units at a rate (rounded up when roundUp).
std::int64_t MediaToMovie(std::int64_t mediaUnits, TimeScale mediaScale, TimeScale movieScale,
                          Fixed rate, bool roundUp);

struct EditPosition {
  std::size_t index;   // into track.edits
  std::int64_t start;  // track time of the edit's start
};
// The edit that contains track time t, if any.
bool FindEdit(const TrackModel& track, std::int64_t t, EditPosition* where);

// Media time shown at track time t, or -1 (empty edit, outside the track).
std::int64_t TrackToMediaTime(const TrackModel& track, TimeScale movieScale, std::int64_t t);

Fixed EditRateAt(const TrackModel& track, std::int64_t t);

// Makes an edit boundary at track time t (0 <= t <= duration).
void SplitEditsAt(TrackModel& track, TimeScale movieScale, std::int64_t t);

// Inserts an edit at track time `at` (-1: the end). A gap up to `at` is
// filled with an empty edit; an edit that contains `at` is split.
OSErr InsertEdit(TrackModel& track, TimeScale movieScale, std::int64_t at, const EditModel& edit);

OSErr DeleteEdits(TrackModel& track, TimeScale movieScale, std::int64_t start,
                  std::int64_t duration);

// Stretches or squeezes the span (start, oldDuration) to newDuration.
OSErr ScaleEdits(TrackModel& track, TimeScale movieScale, std::int64_t start,
                 std::int64_t oldDuration, std::int64_t newDuration);

// Joins neighbours that continue one another exactly.
void MergeEdits(TrackModel& track, TimeScale movieScale);

// Converts every edit's duration to a new movie time scale.
void RescaleEditDurations(TrackModel& track, TimeScale oldScale, TimeScale newScale);

}  // namespace lumora::platform::movies
