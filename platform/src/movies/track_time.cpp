/*
 * Answers time line questions by walking a track's edits in order, where each edit starts at the
 * sum of the durations before it. A movie time inside an edit is converted to media time, the
 * sample is found by binary search in the list from SampleStarts, and sample boundaries are
 * converted back when a track time is wanted. That list must ascend and hold one entry more than
 * there are samples, the last being the end of the media. Edit durations are in movie units, an
 * edit's mediaTime is in media units, and a negative mediaTime means that the edit shows no media.
 */
#include "movies/track_time.h"

#include <algorithm>
#include <vector>

#include "movies/edit_list.h"
#include "movies/movie_objects.h"

namespace lumora::platform::movies {
namespace {

bool IsVisual(OSType type) {
  static const OSType kVisual[] = {FourCharCode("vide"), FourCharCode("pano"),
                                   FourCharCode("obje"), FourCharCode("STpn"),
                                   FourCharCode("text"), FourCharCode("sbtl")};
  return std::find(std::begin(kVisual), std::end(kVisual), type) != std::end(kVisual);
}

// Keeps the earliest time offered, with -1 meaning none yet. On a tie the first offer stays, so a
// sample that begins exactly with its edit keeps the sample's duration, because samples are
// offered before edits.
struct Candidate {
  std::int64_t time = -1;
  std::int64_t duration = 0;
  void Offer(std::int64_t t, std::int64_t d) {
    if (t < 0) return;
    if (time < 0 || t < time) {
      time = t;
      duration = d;
    }
  }
};

// The first sample boundary inside one edit at or after `from` (after it,
// when !edgeOK). A sample that began before the edit starts at the edit.
void SampleInEdit(MovieInstance& movie, const TrackModel& track, const EditModel& e,
                  std::int64_t editStart, std::int64_t from, bool edgeOK, bool syncOnly,
                  TimeScale movieScale, Candidate* out) {
  const auto& starts = movie.SampleStarts(track);
  const auto& samples = track.media.samples;
  if (samples.empty() || e.mediaTime < 0 || e.rate <= 0) return;
  const TimeScale mediaScale = track.media.timeScale;
  const std::int64_t editEnd = editStart + e.trackDuration;
  const std::int64_t local = std::max(from, editStart);
  const std::int64_t mt =
      e.mediaTime + MovieToMedia(local - editStart, movieScale, mediaScale, e.rate);
  // Finds the sample that covers mt: the first start beyond it, less one. With starts {0, 100,
  // 200, 300}, mt 150 gives sample 1. The end entry is left out of the search, so a time past the
  // media still gives the last sample, 2.
  auto it = std::upper_bound(starts.begin(), starts.end() - 1, mt);
  std::int64_t i = std::max<std::int64_t>(0, (it - starts.begin()) - 1);
  auto trackTimeOf = [&](std::int64_t mediaTime) {
    if (mediaTime <= e.mediaTime) return editStart;
    // At rate 1, with 600 movie units and 30 media units a second, a sample 15 media units into an
    // edit that starts at 1200 is shown at 1500.
    return editStart + MediaToMovie(mediaTime - e.mediaTime, mediaScale, movieScale, e.rate, true);
  };
  for (; i < std::int64_t(samples.size()); ++i) {
    const std::int64_t t = trackTimeOf(starts[std::size_t(i)]);
    // Starts ascend, so no later sample can begin inside this edit either.
    if (t >= editEnd) return;
    // The covering sample usually began before `from` and is passed over here. For samples at 0,
    // 100 and 200 and `from` 100, the answer is 100 with edgeOK and 200 without.
    const bool passes = edgeOK ? t >= from : t > from;
    if (!passes) continue;
    if (syncOnly && !samples[std::size_t(i)].sync) continue;
    // A sample that runs on past the edit lasts only until the edit ends.
    const std::int64_t end = std::min(editEnd, trackTimeOf(starts[std::size_t(i) + 1]));
    out->Offer(t, std::max<std::int64_t>(end - t, 0));
    return;
  }
}

}  // namespace

std::int64_t SampleAtMediaTime(MovieInstance& movie, const TrackModel& track,
                               std::int64_t mediaTime) {
  const auto& starts = movie.SampleStarts(track);
  if (track.media.samples.empty() || mediaTime < 0 || mediaTime >= starts.back()) return -1;
  auto it = std::upper_bound(starts.begin(), starts.end(), mediaTime);
  // Where samples share a start because one has no duration, this picks the last of them: starts
  // {0, 10, 10, 20} and time 10 give 2.
  return (it - starts.begin()) - 1;
}

void NextInterestingTime(MovieInstance& movie, const TrackModel& track, std::uint16_t flags,
                         std::int64_t time, Fixed rate, std::int64_t* next,
                         std::int64_t* duration) {
  *next = -1;
  *duration = 0;
  (void)rate;  // only forward searches are asked for
  bool edgeOK = flags & kNextEdgeOK;
  // A negative activeStart means that no active range is set.
  const bool limited = !(flags & kNextIgnoreActiveRange) && movie.activeStart >= 0;
  if (limited && time < movie.activeStart) {
    // A search from before the active range starts at its beginning.
    time = movie.activeStart;
    edgeOK = true;
  }
  const TimeScale movieScale = movie.model.timeScale;
  Candidate best;
  std::int64_t editStart = 0;
  for (const EditModel& e : track.edits) {
    const std::int64_t editEnd = editStart + e.trackDuration;
    // Edits that end at or before the time cannot contribute, and edits without length are never
    // reported.
    if (e.trackDuration > 0 && editEnd > time) {
      // The sync flag restricts the search to sync samples only when it stands alone; together
      // with kNextMediaSample or kNextStep any sample will do.
      if (flags & (kNextMediaSample | kNextStep | kNextSyncSample))
        SampleInEdit(movie, track, e, editStart, time, edgeOK,
                     (flags & kNextSyncSample) && !(flags & (kNextMediaSample | kNextStep)),
                     movieScale, &best);
      // Edits without media count here too, though SampleInEdit offers nothing for them.
      if ((flags & (kNextMediaEdit | kNextTrackEdit)) &&
          (edgeOK ? editStart >= time : editStart > time))
        best.Offer(editStart, e.trackDuration);
    }
    // Later edits start at editEnd or after, so none of them can offer an earlier time.
    if (best.time >= 0 && best.time < editEnd) break;
    editStart = editEnd;
  }
  if (best.time < 0) return;
  if (limited) {
    const std::int64_t end = std::int64_t(movie.activeStart) + movie.activeDuration;
    // The active range excludes its end. A result outside it counts as none, and one inside has
    // its duration cut at the end.
    if (best.time < movie.activeStart || best.time >= end) return;
    best.duration = std::min(best.duration, end - best.time);
  }
  *next = best.time;
  *duration = best.duration;
}

bool TrackMatchesAnyType(const TrackModel& track, const OSType* types, int count) {
  const OSType type = track.media.handlerType;
  for (int i = 0; i < count; ++i) {
    const OSType want = types[i];
    if (want == type) return true;
    if (want == FourCharCode("eyes") && IsVisual(type)) return true;
    if (want == FourCharCode("ears") && type == FourCharCode("soun")) return true;
    // A visual track without samples answers 'eyes' but not 'step'.
    if (want == FourCharCode("step") && IsVisual(type) && !track.media.samples.empty()) return true;
  }
  return false;
}

std::int64_t TrackDataSize(MovieInstance& movie, const TrackModel& track, std::int64_t start,
                           std::int64_t duration) {
  const auto& starts = movie.SampleStarts(track);
  const auto& samples = track.media.samples;
  const TimeScale movieScale = movie.model.timeScale;
  const TimeScale mediaScale = track.media.timeScale;
  std::vector<bool> used(samples.size(), false);  // a sample shown by several edits counts once
  std::int64_t editStart = 0;
  const std::int64_t end = start + duration;
  for (const EditModel& e : track.edits) {
    const std::int64_t editEnd = editStart + e.trackDuration;
    const std::int64_t a = std::max(start, editStart), b = std::min(end, editEnd);
    if (e.mediaTime >= 0 && a < b && !samples.empty()) {
      const std::int64_t m0 =
          e.mediaTime + MovieToMedia(a - editStart, movieScale, mediaScale, e.rate);
      const std::int64_t m1 =
          e.mediaTime + MovieToMedia(b - editStart, movieScale, mediaScale, e.rate);
      // Steps back to the sample that covers m0, so a partly shown sample counts with its full
      // size. With starts {0, 100, 200, 300}, m0 150 and m1 250 mark samples 1 and 2.
      auto first = std::upper_bound(starts.begin(), starts.end() - 1, m0);
      std::size_t i = std::size_t(std::max<std::ptrdiff_t>(0, (first - starts.begin()) - 1));
      for (; i < samples.size() && starts[i] < m1; ++i) used[i] = true;
    }
    editStart = editEnd;
  }
  std::int64_t total = 0;
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (used[i]) total += samples[i].size;
  return total;
}

}  // namespace lumora::platform::movies
