// Questions about a track's time line: which sample is shown when, the next
// interesting time, and how much media data a span of the track uses.
#pragma once

#include <lumora/types.h>

#include <cstdint>

#include "movies/model.h"

namespace lumora::platform::movies {

class MovieInstance;

inline constexpr std::uint16_t kNextMediaSample = 0x0001;
inline constexpr std::uint16_t kNextMediaEdit = 0x0002;
inline constexpr std::uint16_t kNextTrackEdit = 0x0004;
inline constexpr std::uint16_t kNextSyncSample = 0x0008;
inline constexpr std::uint16_t kNextStep = 0x0010;
inline constexpr std::uint16_t kNextEdgeOK = 0x4000;
inline constexpr std::uint16_t kNextIgnoreActiveRange = 0x8000;

// Index (from 0) of the sample that covers a media time, or -1.
std::int64_t SampleAtMediaTime(MovieInstance& movie, const TrackModel& track,
                               std::int64_t mediaTime);

// The next interesting track time at or after `time` (-1 when none) and how
// long what starts there lasts, in movie units.
void NextInterestingTime(MovieInstance& movie, const TrackModel& track, std::uint16_t flags,
                         std::int64_t time, Fixed rate, std::int64_t* next, std::int64_t* duration);

// A media type or characteristic: 'eyes' visual, 'ears' audible, 'step'
// stepping frame by frame.
bool TrackMatchesAnyType(const TrackModel& track, const OSType* types, int count);

// Bytes of the samples that the track shows within (start, duration).
std::int64_t TrackDataSize(MovieInstance& movie, const TrackModel& track, std::int64_t start,
                           std::int64_t duration);

}  // namespace lumora::platform::movies
