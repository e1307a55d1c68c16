// Track references: typed lists of track IDs held by a track, indexes from 1.
// A slot may be empty (ID 0); a reference may name a track that is missing.
#include <lumora/result_codes.h>

#include <algorithm>

#include "core/ops.h"
#include "movies/movie_objects.h"

namespace lumora::platform::ops {

using namespace lumora::platform::movies;

namespace {

// Beyond this many slots of one type a reference index is refused, so that a
// wild index cannot make an enormous list.
constexpr std::int32_t kMaxReferenceIndex = 0xFFFF;

// Records a result and returns it. Success goes through here as well: Fail(kNoErr) clears an
// earlier error.
OSErr Fail(OSErr err) {
  SetMovieError(err);
  return err;
}

TrackReferenceModel* FindType(TrackModel& track, OSType type) {
  for (TrackReferenceModel& r : track.references)
    if (r.type == type) return &r;
  return nullptr;
}

// Makes an empty list the first time a type is used. The returned reference is valid only until
// another type is added to the track.
TrackReferenceModel& TypeSlot(TrackModel& track, OSType type) {
  if (TrackReferenceModel* r = FindType(track, type)) return *r;
  track.references.push_back(TrackReferenceModel{type, {}});
  return track.references.back();
}

// Both tracks, which must be of one movie.
OSErr Pair(Track track, Track referenced, TrackAccess* a, TrackAccess* b) {
  // The outputs are written only when both lookups succeed and the movies match.
  auto x = LookupTrack(track);
  if (!x) return MovieError();
  auto y = LookupTrack(referenced);
  if (!y) return MovieError();
  // References are stored as bare track IDs, which mean something only within one movie.
  if (x->movie != y->movie) return kTrackNotInMovieErr;
  *a = *x;
  *b = *y;
  return kNoErr;
}

}  // namespace

OSErr AddTrackReferenceTo(Track track, Track referenced, OSType type, std::int32_t* index) {
  TrackAccess a{}, b{};
  if (OSErr err = Pair(track, referenced, &a, &b)) return Fail(err);
  // Type 0 is reserved: NextTrackReferenceType takes it as "from the start" and returns it as "no
  // more".
  if (type == 0) return Fail(kParamErr);
  TrackReferenceModel& slot = TypeSlot(*a.track, type);
  if (std::int32_t(slot.trackIds.size()) >= kMaxReferenceIndex) return Fail(kParamErr);
  slot.trackIds.push_back(b.track->id);
  // Indexes count from 1, so the size after the append is the new reference's index.
  if (index) *index = static_cast<std::int32_t>(slot.trackIds.size());
  return Fail(kNoErr);
}

OSErr SetTrackReferenceAt(Track track, Track referenced, OSType type, std::int32_t index) {
  TrackAccess a{}, b{};
  if (OSErr err = Pair(track, referenced, &a, &b)) return Fail(err);
  if (type == 0 || index < 1 || index > kMaxReferenceIndex) return Fail(kParamErr);
  TrackReferenceModel& slot = TypeSlot(*a.track, type);
  // An index past the end makes the slots up to it; the ones between stay empty.
  if (std::size_t(index) > slot.trackIds.size()) slot.trackIds.resize(std::size_t(index), 0);
  // If the list held only ID 7 and the index is 3, it now reads 7, 0 and the new ID.
  slot.trackIds[std::size_t(index) - 1] = b.track->id;
  return Fail(kNoErr);
}

std::int32_t GetTrackReferenceIDAt(Track track, OSType type, std::int32_t index) {
  auto t = LookupTrack(track);
  if (!t) return 0;
  TrackReferenceModel* r = FindType(*t->track, type);
  if (!r || index < 1 || std::size_t(index) > r->trackIds.size()) {
    Fail(kTrackReferenceNotFoundErr);
    return 0;
  }
  Fail(kNoErr);
  // An empty slot gives 0 with kNoErr, while a missing one gives 0 with an error.
  return static_cast<std::int32_t>(r->trackIds[std::size_t(index) - 1]);
}

Track GetTrackReferenceAt(Track track, OSType type, std::int32_t index) {
  auto t = LookupTrack(track);
  if (!t) return nullptr;
  const std::int32_t id = GetTrackReferenceIDAt(track, type, index);
  // Both a failure and an empty slot end in null; the movie error, already set by the call above,
  // tells them apart.
  if (MovieError() != kNoErr || id == 0) return nullptr;
  // Checked first because TrackHandleFor makes a record for whatever ID it is given, even one with
  // no track.
  if (!t->movie->FindTrack(std::uint32_t(id))) {
    Fail(kTrackIdNotFoundErr);
    return nullptr;
  }
  return t->movie->TrackHandleFor(std::uint32_t(id));
}

std::int32_t CountTrackReferences(Track track, OSType type) {
  auto t = LookupTrack(track);
  if (!t) return 0;
  Fail(kNoErr);
  // Empty slots count too, so the result is the highest index that can be read.
  TrackReferenceModel* r = FindType(*t->track, type);
  return r ? static_cast<std::int32_t>(r->trackIds.size()) : 0;
}

OSType NextTrackReferenceType(Track track, OSType after) {
  auto t = LookupTrack(track);
  if (!t) return 0;
  Fail(kNoErr);
  const auto& refs = t->track->references;
  auto it = refs.begin();
  if (after != 0) {
    // Continues behind the given type in stored order; a type the track does not hold ends the
    // listing with 0.
    it = std::find_if(refs.begin(), refs.end(), [&](const auto& r) { return r.type == after; });
    if (it == refs.end()) return 0;
    ++it;
  }
  // Types whose lists have been emptied are passed over: with an empty first list and a filled
  // second one, starting from 0 gives the second type.
  for (; it != refs.end(); ++it)
    if (!it->trackIds.empty()) return it->type;
  return 0;
}

OSErr DeleteTrackReferenceAt(Track track, OSType type, std::int32_t index) {
  auto t = LookupTrack(track);
  if (!t) return MovieError();
  TrackReferenceModel* r = FindType(*t->track, type);
  if (!r || index < 1 || std::size_t(index) > r->trackIds.size())
    return Fail(kTrackReferenceNotFoundErr);
  // Later references move down by one: deleting index 1 of 7, 9 leaves 9 at index 1, so a loop
  // that deletes several should run from the highest index. An emptied list stays in place, which
  // lets NextTrackReferenceType still continue from its type.
  r->trackIds.erase(r->trackIds.begin() + (index - 1));
  return Fail(kNoErr);
}

}  // namespace lumora::platform::ops
