// Track edits and track time: inserting media, scaling, deleting, copying a
// segment of one track into another, and the track's time questions.
#include <lumora/result_codes.h>

#include <algorithm>
#include <map>

#include "core/ops.h"
#include "movies/edit_list.h"
#include "movies/media_data.h"
#include "movies/movie_objects.h"
#include "movies/sample_store.h"
#include "movies/track_time.h"

namespace lumora::platform::ops {

using namespace lumora::platform::movies;

namespace {

// Saturates instead of wrapping, so a 64-bit track time of 3,000,000,000 comes back as
// 2,147,483,647 and not as a negative time.
TimeValue Clamp32(std::int64_t v) {
  return static_cast<TimeValue>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Rounds to the nearest unit by adding half the divisor; doubling both sides keeps that half
// whole. For v = 1 from scale 600 to 1000 this is (2000 + 600) / 1200 = 2. A source scale of 0 or
// less returns v unchanged, which also avoids dividing by zero.
std::int64_t Rescale(std::int64_t v, TimeScale from, TimeScale to) {
  if (from == to || from <= 0) return v;
  const __int128 num = __int128(v) * to * 2 + from;
  return static_cast<std::int64_t>(num / (__int128(from) * 2));
}

// Success goes through here as well: Fail(kNoErr) records that the call succeeded, so MovieError()
// reflects the latest result.
OSErr Fail(OSErr err) {
  SetMovieError(err);
  return err;
}

}  // namespace

OSErr InsertMediaRange(Track track, TimeValue trackStart, TimeValue mediaTime,
                       TimeValue mediaDuration, Fixed rate) {
  auto t = LookupTrack(track);
  if (!t) return MovieError();
  TrackModel& tr = *t->track;
  if (tr.media.handlerType == 0) return Fail(kInvalidMediaErr);
  if (mediaTime < 0 || mediaDuration < 0 || rate <= 0 || trackStart < -1) return Fail(kParamErr);
  // The range may reach the larger of the stored duration and the last entry of SampleStarts, so a
  // smaller stored duration does not reject samples that are there.
  const std::int64_t mediaLength = std::max(tr.media.duration, t->movie->SampleStarts(tr).back());
  // The sum is widened first, since two large 32-bit values could overflow before the comparison.
  if (std::int64_t(mediaTime) + mediaDuration > mediaLength) return Fail(kInvalidDurationErr);
  const TimeScale movieScale = t->movie->model.timeScale;
  // Nearest movie unit: movie units = media units * movie scale / (media scale * rate).
  const __int128 num = __int128(mediaDuration) * movieScale * 0x10000;
  const __int128 den = __int128(tr.media.timeScale) * rate;
  // Rate is 16.16 fixed point, which the factor 0x10000 cancels; adding den before halving rounds
  // to nearest. 101 media units at scale 1000 and rate 0x10000 in a movie of scale 600 give 60.6,
  // so 61 movie units; at rate 0x20000 they give 30.3, so 30.
  const std::int64_t length = static_cast<std::int64_t>((num * 2 + den) / (den * 2));
  InsertEdit(tr, movieScale, trackStart, EditModel{length, mediaTime, rate});
  t->movie->RefreshDuration();
  return Fail(kNoErr);
}

OSErr ScaleTrackSpan(Track track, TimeValue start, TimeValue oldDuration, TimeValue newDuration) {
  auto t = LookupTrack(track);
  if (!t) return MovieError();
  // Scaling nothing to nothing succeeds without touching the edits; a zero on just one side is
  // left for ScaleEdits to judge.
  if (oldDuration == 0 && newDuration == 0) return Fail(kNoErr);
  OSErr err = ScaleEdits(*t->track, t->movie->model.timeScale, start, oldDuration, newDuration);
  // Runs before err is returned, so the movie's duration is brought up to date whether or not
  // scaling succeeded.
  t->movie->RefreshDuration();
  return Fail(err);
}

OSErr DeleteTrackSpan(Track track, TimeValue start, TimeValue duration) {
  auto t = LookupTrack(track);
  if (!t) return MovieError();
  OSErr err = DeleteEdits(*t->track, t->movie->model.timeScale, start, duration);
  t->movie->RefreshDuration();
  return Fail(err);
}

Fixed GetTrackEditRateAt(Track track, TimeValue time) {
  auto t = LookupTrack(track);
  if (!t) return 0;
  SetMovieError(kNoErr);
  return EditRateAt(*t->track, time);
}

TimeValue GetTrackDurationValue(Track track) {
  auto t = LookupTrack(track);
  if (!t) return 0;
  SetMovieError(kNoErr);
  return Clamp32(TrackDuration(*t->track));
}

// Adds up the empty edits that come before the first one showing media. Edits of 300 (empty), 600
// (media) and 100 (empty) give 300. A track with only empty edits gives its whole length, and one
// without edits gives 0.
TimeValue GetTrackStartOffset(Track track) {
  auto t = LookupTrack(track);
  if (!t) return 0;
  SetMovieError(kNoErr);
  std::int64_t offset = 0;
  for (const EditModel& e : t->track->edits) {
    if (e.mediaTime >= 0) break;
    offset += e.trackDuration;
  }
  return Clamp32(offset);
}

// The result -1 can mean a failed lookup or a time at which no media is shown; the movie error
// tells the two apart.
TimeValue TrackTimeToMediaTimeValue(TimeValue time, Track track) {
  auto t = LookupTrack(track);
  if (!t) return -1;
  SetMovieError(kNoErr);
  return Clamp32(TrackToMediaTime(*t->track, t->movie->model.timeScale, time));
}

void NextInterestingTrackTime(Track track, std::int16_t flags, TimeValue time, Fixed rate,
                              TimeValue* next, TimeValue* duration) {
  // Both outputs are optional and get their "nothing found" values before the lookup, so they are
  // defined even for a bad track.
  if (next) *next = -1;
  if (duration) *duration = 0;
  auto t = LookupTrack(track);
  if (!t) return;
  std::int64_t n = -1, d = 0;
  // The cast keeps a set top bit from being sign-extended if the flags are widened.
  NextInterestingTime(*t->movie, *t->track, static_cast<std::uint16_t>(flags), time, rate, &n, &d);
  if (next) *next = Clamp32(n);
  if (duration) *duration = Clamp32(d);
  SetMovieError(kNoErr);
}

// Walks the source's edits, cuts each to the requested span, copies or references the media it
// shows, and inserts a matching edit in the destination. Pieces land one after another, and empty
// edits are carried over as empty.
OSErr CopyTrackSegment(Track source, Track destination, TimeValue sourceStart, TimeValue duration,
                       TimeValue destinationStart) {
  auto s = LookupTrack(source);
  if (!s) return MovieError();
  auto d = LookupTrack(destination);
  if (!d) return MovieError();
  if (sourceStart < 0 || duration < 0 || destinationStart < -1) return Fail(kParamErr);
  // The loop inserts into the destination while working from the source, so the two must be
  // different tracks.
  if (s->track == d->track) return Fail(kParamErr);
  if (d->track->media.handlerType == 0) return Fail(kInvalidMediaErr);
  if (s->track->media.handlerType != d->track->media.handlerType)
    return Fail(kMediaTypesDontMatchErr);

  MovieInstance& sm = *s->movie;
  MovieInstance& dm = *d->movie;
  // Ids are kept because track pointers may not survive adding samples; the loop looks the tracks
  // up again by id.
  const std::uint32_t sourceId = s->track->id, destinationId = d->track->id;
  const TimeScale sourceScale = sm.model.timeScale, destinationScale = dm.model.timeScale;
  // Copy the edits first: adding samples may move the destination's model.
  const std::vector<EditModel> edits = s->track->edits;
  // The end of the track is resolved once, before anything is inserted; from then on `at` moves
  // forward with each piece.
  std::int64_t at = destinationStart < 0 ? TrackDuration(*d->track) : destinationStart;
  const std::int64_t end = std::int64_t(sourceStart) + duration;
  std::int64_t editStart = 0;
  // Into a media being edited the samples' data is copied (to the file of
  // its data reference); otherwise the new samples refer to the data where
  // it is, and nothing is written.
  const SampleCopier::Mode mode = dm.mediaBeingEdited.count(destinationId)
                                      ? SampleCopier::Mode::kData
                                      : SampleCopier::Mode::kReferences;
  SampleCopier copier(sm, sourceId, dm, destinationId, mode);
  for (const EditModel& e : edits) {
    const std::int64_t editEnd = editStart + e.trackDuration;
    // [a, b) is the part of this edit inside the requested span; when a >= b they do not overlap
    // and the edit is skipped.
    const std::int64_t a = std::max<std::int64_t>(sourceStart, editStart);
    const std::int64_t b = std::min(end, editEnd);
    if (a < b) {
      // Rescaling both ends and subtracting keeps rounding errors from piling up. Three adjoining
      // one-unit pieces from time 0, scale 600 to 1000, have ends at 0, 2, 3 and 5, so lengths 2,
      // 1 and 2; rescaling each length alone would give 6 in total.
      const std::int64_t length =
          Rescale(b, sourceScale, destinationScale) - Rescale(a, sourceScale, destinationScale);
      EditModel piece{length, -1, e.rate};
      if (e.mediaTime >= 0) {
        const TimeScale mediaScale = sm.FindTrack(sourceId)->media.timeScale;
        const std::int64_t m0 =
            e.mediaTime + MovieToMedia(a - editStart, sourceScale, mediaScale, e.rate);
        const std::int64_t m1 =
            e.mediaTime + MovieToMedia(b - editStart, sourceScale, mediaScale, e.rate);
        std::int64_t copiedAt = 0;
        // A span too short to advance the media by one unit gives m1 == m0; asking for at least
        // one unit still copies the sample shown there.
        if (OSErr err = copier.CopyMediaRange(m0, std::max(m1, m0 + 1), &copiedAt))
          return Fail(err);
        piece.mediaTime = copiedAt;
      }
      TrackModel* dt = dm.FindTrack(destinationId);
      InsertEdit(*dt, destinationScale, at, piece);
      at += length;
    }
    // Advances for skipped edits too, since an edit's start is known only as the sum of the
    // durations before it.
    editStart = editEnd;
  }
  dm.RefreshDuration();
  return Fail(kNoErr);
}

}  // namespace lumora::platform::ops
