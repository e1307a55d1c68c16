// Tracks of a movie: finding, making, disposing, copying their settings, and
// their properties.
#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>

#include "core/ops.h"
#include "movies/edit_list.h"
#include "movies/media_data.h"
#include "movies/movie_objects.h"

namespace lumora::platform::ops {

using namespace lumora::platform::movies;

namespace {

constexpr std::uint32_t kTrackEnabled = 1;

// Resolves a track handle for most functions here and clears the movie error when that works. On
// failure it returns null, leaves the error as LookupTrack left it and does not touch *movie, so
// callers start that pointer at null. A function that rejects an argument afterwards has to set
// its error after this call.
TrackModel* Checked(Track track, MovieInstance** movie = nullptr) {
  auto t = LookupTrack(track);
  if (!t) return nullptr;
  if (movie) *movie = t->movie;
  SetMovieError(kNoErr);
  return t->track;
}

}  // namespace

std::int32_t CountMovieTracks(Movie movie) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return 0;
  SetMovieError(kNoErr);
  return static_cast<std::int32_t>(m->model.tracks.size());
}

Track GetIndexedMovieTrack(Movie movie, std::int32_t index) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return nullptr;
  // Indexes run from 1 to the track count. The lower test matters for 0, which would pass the size
  // test and then wrap round in the subtraction below.
  if (index < 1 || std::size_t(index) > m->model.tracks.size()) {
    SetMovieError(kBadTrackIndexErr);
    return nullptr;
  }
  SetMovieError(kNoErr);
  return m->TrackHandleFor(m->model.tracks[std::size_t(index) - 1].id);
}

Track FindMovieTrackByID(Movie movie, std::int32_t id) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return nullptr;
  // The sign is tested before the conversion, since a negative id would become a large unsigned
  // one.
  if (id <= 0 || !m->FindTrack(std::uint32_t(id))) {
    SetMovieError(kTrackIdNotFoundErr);
    return nullptr;
  }
  SetMovieError(kNoErr);
  return m->TrackHandleFor(std::uint32_t(id));
}

// Counts only the tracks that pass the filters: bit 1 of flags compares the media type, bit 4 asks
// for an enabled track, and with neither it is plain indexing. With tracks 'vide', disabled 'soun'
// and enabled 'soun', index 1 with type 'soun' and flags 5 gives the third. Finding nothing
// returns null but leaves the error at kNoErr, unlike GetIndexedMovieTrack.
Track FindIndexedTrack(Movie movie, std::int32_t index, OSType type, std::int32_t flags) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return nullptr;
  SetMovieError(kNoErr);
  if (index < 1) return nullptr;
  std::int32_t seen = 0;
  for (const TrackModel& t : m->model.tracks) {
    if ((flags & 1) && t.media.handlerType != type) continue;
    if ((flags & 4) && !(t.flags & kTrackEnabled)) continue;
    if (++seen == index) return m->TrackHandleFor(t.id);
  }
  return nullptr;
}

std::int32_t GetTrackIDOf(Track track) {
  TrackModel* t = Checked(track);
  return t ? static_cast<std::int32_t>(t->id) : 0;
}

Movie GetTrackOwnerMovie(Track track) {
  MovieInstance* m = nullptr;
  return Checked(track, &m) ? m->handle() : nullptr;
}

Media GetTrackMediaOf(Track track) {
  MovieInstance* m = nullptr;
  TrackModel* t = Checked(track, &m);
  // A track whose handler type is still 0 has no media to hand out. The result is then null with
  // the error at kNoErr, so null alone does not mean a bad track.
  if (!t || t->media.handlerType == 0) return nullptr;
  return m->MediaHandleFor(t->id);
}

Track NewTrackInMovie(Movie movie, Fixed width, Fixed height, std::int16_t volume) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return nullptr;
  // Tested before AddTrack, so a refused call leaves the movie unchanged. Zero sizes are accepted.
  if (width < 0 || height < 0) {
    SetMovieError(kParamErr);
    return nullptr;
  }
  TrackModel& t = m->AddTrack();
  // Includes kTrackEnabled, so a new track starts enabled.
  t.flags = 0x3;
  t.width = width;
  t.height = height;
  t.volume = volume;
  SetMovieError(kNoErr);
  return m->TrackHandleFor(t.id);
}

void DisposeTrackObject(Track track) {
  MovieInstance* m = nullptr;
  TrackModel* t = Checked(track, &m);
  if (!t) return;
  // Taken by value because t must not be used once RemoveTrack has run. The loop writes 0 over
  // matching ids instead of erasing them, so other entries keep their positions: {3, 5, 7} becomes
  // {3, 0, 7} when track 5 goes.
  const std::uint32_t id = t->id;
  // References to the disposed track from the others are emptied.
  for (TrackModel& other : m->model.tracks)
    for (TrackReferenceModel& ref : other.references)
      for (std::uint32_t& target : ref.trackIds)
        if (target == id) target = 0;
  m->RemoveTrack(id);
  SetMovieError(kNoErr);
}

OSErr AddEmptyTrackLike(Track source, Movie destination, Handle dataRef, OSType dataRefType,
                        Track* newTrack) {
  if (newTrack) *newTrack = nullptr;
  auto s = LookupTrack(source);
  if (!s) return MovieError();
  MovieInstance* d = LookupMovie(destination);
  if (!d) return MovieError();
  DataRefModel ref;
  const bool haveRef = DataRefFromHandle(dataRef, dataRefType, &ref);
  // A null dataRef is allowed and leads to the movie's default below; only a handle that yields no
  // reference is an error.
  if (dataRef && !haveRef) {
    SetMovieError(kInvalidDataRefErr);
    return kInvalidDataRefErr;
  }
  // Copy what is needed before the destination's track list can grow (the
  // source may live in the same movie).
  const TrackModel& from = *s->track;
  TrackModel shape;
  shape.flags = from.flags;
  shape.layer = from.layer;
  shape.alternateGroup = from.alternateGroup;
  shape.volume = from.volume;
  shape.matrix = from.matrix;
  shape.width = from.width;
  shape.height = from.height;
  // Of the media only the description of its kind is taken over. Samples, edits, user data and
  // track references stay at their defaults, which is what makes the new track empty.
  shape.media.handlerType = from.media.handlerType;
  shape.media.handlerName = from.media.handlerName;
  shape.media.timeScale = from.media.timeScale;
  shape.media.language = from.media.language;
  shape.media.quality = from.media.quality;
  shape.media.mediaInfoHeader = from.media.mediaInfoHeader;
  shape.media.mediaInfoHeaderType = from.media.mediaInfoHeaderType;
  // The caller's reference wins over the movie's default. With neither, the media starts without
  // data references.
  if (haveRef)
    shape.media.dataRefs.push_back(ref);
  else if (d->defaultDataRef)
    shape.media.dataRefs.push_back(*d->defaultDataRef);
  TrackModel& t = d->AddTrack();
  // The assignment below replaces the whole record, so the id that AddTrack gave must be put into
  // shape first or it would be lost.
  shape.id = t.id;
  t = std::move(shape);
  SetMovieError(kNoErr);
  if (newTrack) *newTrack = d->TrackHandleFor(t.id);
  return kNoErr;
}

OSErr CopyTrackSettingsTo(Track source, Track destination) {
  auto s = LookupTrack(source);
  if (!s) return MovieError();
  auto d = LookupTrack(destination);
  if (!d) return MovieError();
  // Copying a track onto itself changes nothing and still succeeds. The flags, and with them the
  // enabled state, are not among the copied settings, and user data is replaced, not merged.
  if (s->track != d->track) {
    d->track->matrix = s->track->matrix;
    d->track->width = s->track->width;
    d->track->height = s->track->height;
    d->track->layer = s->track->layer;
    d->track->volume = s->track->volume;
    d->track->alternateGroup = s->track->alternateGroup;
    d->track->userData = s->track->userData;
    d->track->media.language = s->track->media.language;
    d->track->media.quality = s->track->media.quality;
  }
  SetMovieError(kNoErr);
  return kNoErr;
}

// Properties

Boolean GetTrackEnabledState(Track track) {
  TrackModel* t = Checked(track);
  return t && (t->flags & kTrackEnabled) ? 1 : 0;
}

void SetTrackEnabledState(Track track, Boolean enabled) {
  // Only the enabled bit changes: flags 0x3 become 0x2 when disabled and 0x3 again when enabled.
  if (TrackModel* t = Checked(track))
    t->flags = enabled ? (t->flags | kTrackEnabled) : (t->flags & ~kTrackEnabled);
}

std::int16_t GetTrackLayerValue(Track track) {
  TrackModel* t = Checked(track);
  // 0 is also a valid layer, so only the movie error tells a bad track from layer 0.
  return t ? t->layer : 0;
}

void SetTrackLayerValue(Track track, std::int16_t layer) {
  if (TrackModel* t = Checked(track)) t->layer = layer;
}

std::int16_t GetTrackVolumeValue(Track track) {
  TrackModel* t = Checked(track);
  return t ? t->volume : 0;
}

void SetTrackVolumeValue(Track track, std::int16_t volume) {
  if (TrackModel* t = Checked(track)) t->volume = volume;
}

void GetTrackMatrixOf(Track track, MatrixRecord* matrix) {
  TrackModel* t = Checked(track);
  // A bad track leaves *matrix as it was, and a null matrix is ignored without an error, while
  // SetTrackMatrixOf reports kParamErr for null.
  if (t && matrix) *matrix = t->matrix;
}

void SetTrackMatrixOf(Track track, const MatrixRecord* matrix) {
  TrackModel* t = Checked(track);
  if (!t) return;
  if (!matrix) {
    SetMovieError(kParamErr);
    return;
  }
  t->matrix = *matrix;
}

void GetTrackSize(Track track, Fixed* width, Fixed* height) {
  TrackModel* t = Checked(track);
  // Either pointer may be null. For a bad track the outputs are set to 0.
  if (width) *width = t ? t->width : 0;
  if (height) *height = t ? t->height : 0;
}

void SetTrackSize(Track track, Fixed width, Fixed height) {
  TrackModel* t = Checked(track);
  if (!t) return;
  // Both values are checked before either is stored, so a refused call never leaves a half-changed
  // size.
  if (width < 0 || height < 0) {
    SetMovieError(kParamErr);
    return;
  }
  t->width = width;
  t->height = height;
}

}  // namespace lumora::platform::ops
