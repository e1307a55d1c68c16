// Whole movies: making and disposing, settings, time scale, active range,
// current time, data size, time conversion.
#include <lumora/result_codes.h>

#include <algorithm>

#include "core/ops.h"
#include "memory/blocks.h"
#include "movies/edit_list.h"
#include "movies/media_data.h"
#include "movies/movie_objects.h"
#include "movies/track_time.h"

namespace lumora::platform::ops {

using namespace lumora::platform::movies;

OSErr LastMovieError() {
  return MovieError();
}

Movie NewEmptyMovie(std::int32_t) {
  MovieInstance* m = NewMovieInstance();
  SetMovieError(kNoErr);
  return m->handle();
}

void DisposeMovieObject(Movie movie) {
  MovieInstance* m = LookupMovie(movie);
  // LookupMovie has already recorded the error, so a null result needs only an early return.
  if (!m) return;
  DisposeMovieInstance(m);
  SetMovieError(kNoErr);
}

OSErr SetNewMovieOption(Movie movie, std::int32_t option) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return MovieError();
  m->newMovieOption = option;
  SetMovieError(kNoErr);
  return kNoErr;
}

OSErr SetMovieDefaultDataReference(Movie movie, Handle dataRef, OSType type) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return MovieError();
  // Decoded into a local first, so a reference that is refused leaves the movie's previous default
  // in place.
  DataRefModel ref;
  if (!DataRefFromHandle(dataRef, type, &ref)) {
    SetMovieError(kParamErr);
    return kParamErr;
  }
  m->defaultDataRef = std::move(ref);
  SetMovieError(kNoErr);
  return kNoErr;
}

OSErr CopyMovieSettingsTo(Movie source, Movie destination) {
  MovieInstance* s = LookupMovie(source);
  if (!s) return MovieError();
  MovieInstance* d = LookupMovie(destination);
  if (!d) return MovieError();
  // Copying a movie onto itself would change nothing and just reports success. Between two movies,
  // the destination's user data is replaced, not merged, and its tracks are left alone.
  if (s != d) {
    d->model.preferredRate = s->model.preferredRate;
    d->model.preferredVolume = s->model.preferredVolume;
    d->model.matrix = s->model.matrix;
    d->model.previewTime = s->model.previewTime;
    d->model.previewDuration = s->model.previewDuration;
    d->model.posterTime = s->model.posterTime;
    d->model.selectionTime = s->model.selectionTime;
    d->model.selectionDuration = s->model.selectionDuration;
    d->model.userData = s->model.userData;
  }
  SetMovieError(kNoErr);
  return kNoErr;
}

std::int64_t MeasureMovieDataSize(Movie movie, TimeValue start, TimeValue duration) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return 0;
  // The 0 returned here is also a valid size for an empty range; callers tell the two apart by the
  // movie error.
  if (start < 0 || duration < 0) {
    SetMovieError(kParamErr);
    return 0;
  }
  std::int64_t total = 0;
  for (const TrackModel& t : m->model.tracks) total += TrackDataSize(*m, t, start, duration);
  SetMovieError(kNoErr);
  return total;
}

TimeScale GetMovieTimeScaleValue(Movie movie) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return 0;
  SetMovieError(kNoErr);
  return m->model.timeScale;
}

void SetMovieTimeScaleTo(Movie movie, TimeScale scale) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return;
  if (scale <= 0) {
    SetMovieError(kParamErr);
    return;
  }
  // Edit durations are rescaled while the model still holds the old scale, which the conversion
  // needs. The movie duration is derived from the edits, so it is refreshed last.
  for (TrackModel& t : m->model.tracks) RescaleEditDurations(t, m->model.timeScale, scale);
  m->model.timeScale = scale;
  m->RefreshDuration();
  SetMovieError(kNoErr);
}

TimeValue GetMovieDurationValue(Movie movie) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return 0;
  m->RefreshDuration();
  SetMovieError(kNoErr);
  // The model keeps the duration in 64 bits; one that does not fit the 32-bit result is reported
  // as INT32_MAX.
  return static_cast<TimeValue>(std::min<std::int64_t>(m->model.duration, INT32_MAX));
}

void GetMovieActiveRange(Movie movie, TimeValue* start, TimeValue* duration) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return;
  // Either output may be null. Both values are -1 while no active range is set.
  if (start) *start = m->activeStart;
  if (duration) *duration = m->activeDuration;
  SetMovieError(kNoErr);
}

void SetMovieActiveRange(Movie movie, TimeValue start, TimeValue duration) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return;
  // A start of -1 clears the range whatever the duration is. Any other negative value is refused
  // and the earlier range stays.
  if (start == -1) {
    m->activeStart = m->activeDuration = -1;
  } else if (start < 0 || duration < 0) {
    SetMovieError(kParamErr);
    return;
  } else {
    m->activeStart = start;
    m->activeDuration = duration;
  }
  SetMovieError(kNoErr);
}

TimeValue GetMovieCurrentTime(Movie movie, TimeRecord* record) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return 0;
  if (record) *record = TimeRecord{m->currentTime, m->model.timeScale, nullptr};
  SetMovieError(kNoErr);
  return m->currentTime;
}

void SetMovieCurrentTime(Movie movie, TimeValue time) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return;
  if (time < 0) {
    SetMovieError(kParamErr);
    return;
  }
  m->currentTime = time;
  SetMovieError(kNoErr);
}

void ConvertTimeRecordScale(TimeRecord* record, TimeScale scale) {
  // Scales must be positive: the old one is the divisor below. A refused record is left unchanged.
  if (!record || record->scale <= 0 || scale <= 0) {
    SetMovieError(kParamErr);
    return;
  }
  // Round to nearest, halves away from zero.
  const __int128 num = __int128(record->value) * scale;
  const __int128 den = record->scale;
  // Division truncates toward zero, so half the divisor is added with the sign of the product.
  // From scale 2 to 1, the value 5 gives (5 + 1) / 2 = 3 and -5 gives (-5 - 1) / 2 = -3. The
  // product is held in 128 bits because it can exceed 64.
  __int128 q = (num >= 0 ? num + den / 2 : num - den / 2) / den;
  // Raising the scale can push the result out of the 64-bit range; it is pinned to the nearest
  // limit instead of wrapping.
  record->value = static_cast<TimeValue64>(std::clamp<__int128>(q, INT64_MIN, INT64_MAX));
  record->scale = scale;
  SetMovieError(kNoErr);
}

void NextInterestingMovieTime(Movie movie, std::int16_t flags, std::int16_t typeCount,
                              const OSType* types, TimeValue time, Fixed rate, TimeValue* next,
                              TimeValue* duration) {
  // Both outputs are set before the first check, so a caller sees -1 and 0 on the error returns
  // too.
  if (next) *next = -1;
  if (duration) *duration = 0;
  MovieInstance* m = LookupMovie(movie);
  if (!m) return;
  if (typeCount < 0 || (typeCount > 0 && !types)) {
    SetMovieError(kParamErr);
    return;
  }
  std::int64_t best = -1, bestDuration = 0;
  for (const TrackModel& t : m->model.tracks) {
    // Tracks with flag bit 0 clear take no part in the search.
    if (!(t.flags & 1)) continue;
    // A type count of 0 means no filter, and only then may the type list be null.
    if (typeCount > 0 && !TrackMatchesAnyType(t, types, typeCount)) continue;
    std::int64_t n = -1, d = 0;
    NextInterestingTime(*m, t, static_cast<std::uint16_t>(flags), time, rate, &n, &d);
    if (n >= 0 && (best < 0 || n < best || (n == best && d < bestDuration))) {
      best = n;
      bestDuration = d;
    }
  }
  // When no track has a matching time, best is still -1 and passes through the limit unchanged.
  // That is reported with kNoErr, so callers must test the time itself.
  if (next) *next = static_cast<TimeValue>(std::min<std::int64_t>(best, INT32_MAX));
  if (duration) *duration = static_cast<TimeValue>(std::min<std::int64_t>(bestDuration, INT32_MAX));
  SetMovieError(kNoErr);
}

}  // namespace lumora::platform::ops
