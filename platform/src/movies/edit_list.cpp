/*
 * Maintains a track's edit list, whose edits lie end to end in movie time and each show a stretch
 * of media at a rate, or nothing when mediaTime is negative. An edit stores no start, so FindEdit
 * and the loops here derive positions by summing durations. Insertion, deletion and scaling first
 * call SplitEditsAt so that edits begin and end at the affected times, then change whole edits,
 * and finish with MergeEdits. Time conversions multiply in 128 bits before dividing and saturate
 * to 64.
 */
#include "movies/edit_list.h"

#include <lumora/result_codes.h>

#include <algorithm>

namespace lumora::platform::movies {
namespace {

using Wide = __int128;

std::int64_t Clamp64(Wide v) {
  if (v > Wide(INT64_MAX)) return INT64_MAX;
  if (v < Wide(INT64_MIN)) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

// Integer division truncates toward zero, so a negative inexact quotient needs one less: -7 / 2
// gives -3, and the floor is -4.
Wide FloorDiv(Wide a, Wide b) {
  Wide q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Negating twice turns the floor into a ceiling: for 7 / 2, the floor of -3.5 is -4, giving 4.
Wide CeilDiv(Wide a, Wide b) {
  return -FloorDiv(-a, b);
}

std::int64_t MediaSpan(const EditModel& e, TimeScale movieScale, TimeScale mediaScale) {
  return MovieToMedia(e.trackDuration, movieScale, mediaScale, e.rate);
}

}  // namespace

std::int64_t TrackDuration(const TrackModel& track) {
  std::int64_t total = 0;
  for (const EditModel& e : track.edits) total += std::max<std::int64_t>(e.trackDuration, 0);
  return total;
}

// The rate is 16.16, hence the 0x10000 in the divisor. At rate 1.0, 300 units of a 600 scale give
// 22050 units of a 44100 scale. Fractions round down, also for negative results.
std::int64_t MovieToMedia(std::int64_t movieUnits, TimeScale movieScale, TimeScale mediaScale,
                          Fixed rate) {
  if (movieScale <= 0) return 0;
  return Clamp64(FloorDiv(Wide(movieUnits) * mediaScale * rate, Wide(movieScale) * 0x10000));
}

// Divides by the magnitude of the rate, so a reversed edit still gets a positive length. At rate
// 1.0, 1001 units of a 30000 scale are 20.02 units of a 600 scale: 20, or 21 with roundUp.
std::int64_t MediaToMovie(std::int64_t mediaUnits, TimeScale mediaScale, TimeScale movieScale,
                          Fixed rate, bool roundUp) {
  if (mediaScale <= 0 || rate == 0) return 0;
  const Wide num = Wide(mediaUnits) * movieScale * 0x10000;
  const Wide den = Wide(mediaScale) * (rate < 0 ? -Wide(rate) : Wide(rate));
  return Clamp64(roundUp ? CeilDiv(num, den) : FloorDiv(num, den));
}

// Each edit covers its start but not its end, so a time on a boundary belongs to the later edit,
// and the track's total duration belongs to none. Edits of zero length are never found. When the
// result is false, where is untouched.
bool FindEdit(const TrackModel& track, std::int64_t t, EditPosition* where) {
  if (t < 0) return false;
  std::int64_t start = 0;
  for (std::size_t i = 0; i < track.edits.size(); ++i) {
    const std::int64_t d = std::max<std::int64_t>(track.edits[i].trackDuration, 0);
    if (t < start + d) {
      *where = {i, start};
      return true;
    }
    start += d;
  }
  return false;
}

// Returns -1 both outside the edits and inside an empty edit, so callers cannot tell the two apart
// by the result.
std::int64_t TrackToMediaTime(const TrackModel& track, TimeScale movieScale, std::int64_t t) {
  EditPosition p;
  if (!FindEdit(track, t, &p)) return -1;
  const EditModel& e = track.edits[p.index];
  if (e.mediaTime < 0) return -1;
  return e.mediaTime + MovieToMedia(t - p.start, movieScale, track.media.timeScale, e.rate);
}

// Times outside the edits report a rate of 1.0.
Fixed EditRateAt(const TrackModel& track, std::int64_t t) {
  EditPosition p;
  if (!FindEdit(track, t, &p)) return 0x00010000;
  return track.edits[p.index].rate;
}

// Leaves the total duration unchanged, and does nothing when t is already a boundary or lies
// outside the edits. With equal scales and rate 1.0, an edit of 100 from media time 0 split at 40
// becomes 40 from 0 and 60 from 40. An empty edit keeps its negative mediaTime in both halves.
void SplitEditsAt(TrackModel& track, TimeScale movieScale, std::int64_t t) {
  EditPosition p;
  if (!FindEdit(track, t, &p) || p.start == t) return;
  EditModel first = track.edits[p.index];
  EditModel second = first;
  first.trackDuration = t - p.start;
  second.trackDuration -= first.trackDuration;
  if (second.mediaTime >= 0)
    second.mediaTime +=
        MovieToMedia(first.trackDuration, movieScale, track.media.timeScale, first.rate);
  track.edits[p.index] = first;
  track.edits.insert(track.edits.begin() + static_cast<std::ptrdiff_t>(p.index) + 1, second);
}

// A negative time or one at or past the end appends. An insertion past the end first fills the gap
// with an empty edit: at 150 in a track of 100, that edit lasts 50. An insertion inside pushes the
// later edits back by the new duration.
OSErr InsertEdit(TrackModel& track, TimeScale movieScale, std::int64_t at, const EditModel& edit) {
  if (edit.trackDuration <= 0) return kNoErr;
  const std::int64_t duration = TrackDuration(track);
  if (at < 0 || at >= duration) {
    if (at > duration) track.edits.push_back(EditModel{at - duration, -1, 0x00010000});
    track.edits.push_back(edit);
  } else {
    SplitEditsAt(track, movieScale, at);
    EditPosition p;
    // After the split an edit starts exactly at this time, and the range check above ensures that
    // one is found.
    FindEdit(track, at, &p);
    track.edits.insert(track.edits.begin() + static_cast<std::ptrdiff_t>(p.index), edit);
  }
  MergeEdits(track, movieScale);
  return kNoErr;
}

// Later edits move forward to close the gap. A range reaching past the end removes only what
// exists, because splitting there does nothing.
OSErr DeleteEdits(TrackModel& track, TimeScale movieScale, std::int64_t start,
                  std::int64_t duration) {
  if (start < 0 || duration < 0) return kParamErr;
  if (duration == 0) return kNoErr;
  SplitEditsAt(track, movieScale, start);
  SplitEditsAt(track, movieScale, start + duration);
  std::vector<EditModel> kept;
  std::int64_t t = 0;
  for (const EditModel& e : track.edits) {
    // After the two splits no edit straddles either end of the range, so the start time alone
    // decides whether it goes.
    if (t < start || t >= start + duration) kept.push_back(e);
    t += e.trackDuration;
  }
  track.edits = std::move(kept);
  MergeEdits(track, movieScale);
  return kNoErr;
}

OSErr ScaleEdits(TrackModel& track, TimeScale movieScale, std::int64_t start,
                 std::int64_t oldDuration, std::int64_t newDuration) {
  if (start < 0 || oldDuration <= 0 || newDuration < 0) return kParamErr;
  const std::int64_t end = start + oldDuration;
  if (end > TrackDuration(track)) return kParamErr;
  SplitEditsAt(track, movieScale, start);
  SplitEditsAt(track, movieScale, end);
  // Boundaries inside the span move to start + (p - start) * new / old, rounded.
  auto mapped = [&](std::int64_t p) {
    // Doubling both terms and adding oldDuration rounds halves up. The end of the span maps to
    // exactly start + newDuration, so the new lengths add up to newDuration.
    return start +
           Clamp64((Wide(p - start) * newDuration * 2 + oldDuration) / (Wide(oldDuration) * 2));
  };
  std::vector<EditModel> out;
  std::int64_t t = 0;
  for (EditModel e : track.edits) {
    const std::int64_t d = e.trackDuration;
    if (t >= start && t < end) {
      // Lengths are differences of mapped boundaries. Three edits of 1 squeezed from 3 to 2 have
      // boundaries 0, 1, 1, 2, so the middle one gets no length and is dropped. A newDuration of 0
      // drops the whole span.
      const std::int64_t nd = mapped(t + d) - mapped(t);
      if (nd > 0) {
        // The rate changes inversely to the length so that the edit still covers about the same
        // media: 100 units at 1.0 stretched to 200 play at 0.5. The lower bound of 1 stops a very
        // small rate from rounding to zero.
        if (e.mediaTime >= 0)
          e.rate = static_cast<Fixed>(
              std::clamp<Wide>((Wide(e.rate) * d * 2 + nd) / (Wide(nd) * 2), 1, INT32_MAX));
        e.trackDuration = nd;
        out.push_back(e);
      }
    } else {
      out.push_back(e);
    }
    t += d;
  }
  track.edits = std::move(out);
  MergeEdits(track, movieScale);
  return kNoErr;
}

// Drops edits without a positive duration and joins neighbours that continue each other.
// Neighbouring empty edits join whatever their rates. Indices taken from FindEdit beforehand may
// no longer fit.
void MergeEdits(TrackModel& track, TimeScale movieScale) {
  std::vector<EditModel> out;
  for (const EditModel& e : track.edits) {
    if (e.trackDuration <= 0) continue;
    if (!out.empty()) {
      EditModel& last = out.back();
      if (last.mediaTime < 0 && e.mediaTime < 0) {
        last.trackDuration += e.trackDuration;
        continue;
      }
      if (last.mediaTime >= 0 && e.mediaTime >= 0 && last.rate == e.rate) {
        // Join only when the first edit's media span is exact, so that the
        // joined edit shows exactly the same media.
        const Wide num = Wide(last.trackDuration) * track.media.timeScale * last.rate;
        // For a media scale of 44100, a movie scale of 600 and rate 1.0, an edit of 10 spans
        // exactly 735 media units and may join; an edit of 1 spans 73.5 and stays separate.
        const Wide den = Wide(movieScale) * 0x10000;
        if (den > 0 && num % den == 0 &&
            last.mediaTime + MediaSpan(last, movieScale, track.media.timeScale) == e.mediaTime) {
          last.trackDuration += e.trackDuration;
          continue;
        }
      }
    }
    out.push_back(e);
  }
  track.edits = std::move(out);
}

void RescaleEditDurations(TrackModel& track, TimeScale oldScale, TimeScale newScale) {
  if (oldScale <= 0 || newScale <= 0 || oldScale == newScale) return;
  // Convert positions, not lengths, so that rounding does not accumulate.
  std::int64_t oldPos = 0, newPos = 0;
  for (EditModel& e : track.edits) {
    oldPos += e.trackDuration;
    // From scale 600 to 1000, three edits of 1 end at 2, 3 and 5 and so last 2, 1 and 2; rounding
    // each length alone would give 6 in total. An edit can come out with zero length, and it stays
    // in the list because nothing is merged here.
    const std::int64_t p = Clamp64((Wide(oldPos) * newScale * 2 + oldScale) / (Wide(oldScale) * 2));
    e.trackDuration = p - newPos;
    newPos = p;
  }
}

}  // namespace lumora::platform::movies
