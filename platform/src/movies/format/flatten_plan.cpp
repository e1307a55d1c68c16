#include "movies/format/flatten_plan.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <cmath>

#include "movies/format/atoms.h"
#include "movies/format/big_endian.h"
#include "movies/format/movie_file.h"

namespace lumora::platform::movies::format {
namespace {

constexpr std::uint64_t kU32Max = 0xFFFFFFFFu;

// The order of samples in the new 'mdat': windows of one second of decode
// time; within a window, track by track, each track's samples in order.
std::vector<Placement> InterleaveByTime(const MovieModel& movie) {
  struct Cursor {
    std::size_t next = 0;
    long double time = 0;  // decode time of `next`, seconds
  };
  std::vector<Cursor> cursors(movie.tracks.size());
  std::size_t total = 0;
  for (const auto& t : movie.tracks) total += t.media.samples.size();
  std::vector<Placement> order;
  order.reserve(total);
  long double windowEnd = 0;
  while (order.size() < total) {
    // Jump over empty stretches so that long gaps cost nothing.
    long double earliest = INFINITY;
    for (std::size_t t = 0; t < cursors.size(); ++t)
      if (cursors[t].next < movie.tracks[t].media.samples.size())
        earliest = std::min(earliest, cursors[t].time);
    windowEnd = std::max(windowEnd + 1, std::floor(earliest) + 1);
    for (std::size_t t = 0; t < cursors.size(); ++t) {
      const MediaModel& media = movie.tracks[t].media;
      const long double scale = media.timeScale > 0 ? media.timeScale : 1;
      Cursor& c = cursors[t];
      while (c.next < media.samples.size() && c.time < windowEnd) {
        order.push_back(Placement{std::uint32_t(t), std::uint32_t(c.next)});
        c.time += std::max<std::int32_t>(media.samples[c.next].duration, 0) / scale;
        ++c.next;
      }
    }
  }
  return order;
}

Bytes FileTypeAtom() {
  Bytes out;
  AtomWriter w(&out);
  std::size_t ftyp = w.Begin(FourCharCode("ftyp"));
  w.U32(FourCharCode("qt  "));
  w.U32(0x00000200);
  w.U32(FourCharCode("qt  "));
  w.End(ftyp);
  return out;
}

Bytes MediaDataHeader(std::uint64_t payload) {
  Bytes out;
  AtomWriter w(&out);
  if (payload + 8 > kU32Max) {
    w.U32(1);
    w.U32(kMdat);
    w.U64(payload + 16);
  } else {
    w.U32(std::uint32_t(payload + 8));
    w.U32(kMdat);
  }
  return out;
}

}  // namespace

std::int32_t PlanFlatten(const MovieModel& movie, FlattenPlan* plan) {
  for (const auto& t : movie.tracks)
    if (t.media.samples.size() > kU32Max) return kFileTooLargeErr;
  plan->order = InterleaveByTime(movie);
  plan->fileType = FileTypeAtom();
  MovieModel& out = plan->movie;
  out = movie;
  for (auto& track : out.tracks) {
    track.media.dataRefs.assign(1, DataRefModel{FourCharCode("alis"), 1, {}});
    for (auto& s : track.media.samples) s.dataRefIndex = 1;
  }
  SettleDerivedValues(&out);
  plan->payload = 0;
  for (const auto& p : plan->order)
    plan->payload += movie.tracks[p.track].media.samples[p.sample].size;
  plan->mediaDataHeader = MediaDataHeader(plan->payload);

  // The movie atom's size depends on 'stco' or 'co64', which depends on the
  // offsets, which follow the movie atom: settle it in a few rounds (it only
  // grows, once).
  std::uint64_t moovSize = 0;
  for (int round = 0; round < 4; ++round) {
    std::uint64_t pos = plan->fileType.size() + moovSize + plan->mediaDataHeader.size();
    for (const auto& p : plan->order) {
      SampleModel& s = out.tracks[p.track].media.samples[p.sample];
      s.offset = static_cast<std::int64_t>(pos);
      pos += s.size;
    }
    if (std::int32_t err = EncodeMovieAtom(out, &plan->movieAtom)) return err;
    if (plan->movieAtom.size() == moovSize) return kNoErr;
    moovSize = plan->movieAtom.size();
  }
  return kFileTooLargeErr;
}

}  // namespace lumora::platform::movies::format
