/*
 * Turns opaque movie, track, media and user-data handles into model objects and back. A
 * process-wide registry maps live handle addresses to their kind; lookups consult it before they
 * follow a pointer, then search for the track by ID, so a handle stays good when the track vector
 * moves its elements. Handle records are made on first request and belong to their movie, whose
 * destructor unregisters them. A failed lookup leaves a result code in the shared movie error
 * slot; a successful one leaves that slot as it was.
 */
#include "movies/movie_objects.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <unordered_map>

#include "core/movie_error.h"
#include "movies/edit_list.h"
#include "movies/sample_read_ahead.h"

namespace lumora::platform::movies {
namespace {

enum class Kind { kMovie, kTrack, kMedia, kUserData };

// Every live handle of the family and what it is.
std::unordered_map<const void*, Kind>& Registry() {
  static std::unordered_map<const void*, Kind> live;
  return live;
}

// Compares the address without reading through it, so a dangling handle may be passed in. The kind
// must match too, which refuses a track handle given where a media handle is expected.
bool IsLive(const void* p, Kind kind) {
  auto it = Registry().find(p);
  return it != Registry().end() && it->second == kind;
}

template <class Record>
Record* HandleFor(std::map<std::uint32_t, std::unique_ptr<Record>>& table, MovieInstance* movie,
                  std::uint32_t id, Kind kind) {
  // Indexing leaves a null slot the first time an ID is asked for; later requests find the same
  // record, so handles to one track compare equal until the record is dropped.
  auto& slot = table[id];
  if (!slot) {
    slot = std::make_unique<Record>(Record{movie, id});
    Registry()[slot.get()] = kind;
  }
  return slot.get();
}

template <class Record>
void DropHandle(std::map<std::uint32_t, std::unique_ptr<Record>>& table, std::uint32_t id) {
  auto it = table.find(id);
  if (it == table.end()) return;
  // Unregister while the record still exists: erasing the table entry frees it, and its address
  // may then be reused.
  Registry().erase(it->second.get());
  table.erase(it);
}

std::uint64_t NextSerial() {
  static std::uint64_t next = 0;
  return ++next;
}

}  // namespace

void SetMovieError(OSErr error) {
  SetLastMovieError(error);
}
OSErr MovieError() {
  return LastMovieErrorSlot();
}

MovieInstance::MovieInstance() : serial(NextSerial()) {}

MovieInstance::~MovieInstance() {
  for (auto& [id, h] : trackHandles_) Registry().erase(h.get());
  for (auto& [id, h] : mediaHandles_) Registry().erase(h.get());
  for (auto& [id, h] : userDataHandles_) Registry().erase(h.get());
}

// The pointer goes into model.tracks, so it must not be kept across adding or removing a track.
TrackModel* MovieInstance::FindTrack(std::uint32_t id) {
  int i = IndexOfTrack(id);
  return i < 0 ? nullptr : &model.tracks[static_cast<std::size_t>(i)];
}

int MovieInstance::IndexOfTrack(std::uint32_t id) const {
  if (id == 0) return -1;
  for (std::size_t i = 0; i < model.tracks.size(); ++i)
    if (model.tracks[i].id == id) return static_cast<int>(i);
  return -1;
}

TrackModel& MovieInstance::AddTrack() {
  std::uint32_t id = model.nextTrackId;
  // Takes the larger of nextTrackId and the highest ID in use plus one: with nextTrackId 2 and
  // tracks 1 and 5, the new track gets 6 and nextTrackId becomes 7.
  for (const TrackModel& t : model.tracks) id = std::max(id, t.id + 1);
  model.nextTrackId = id + 1;
  TrackModel& t = model.tracks.emplace_back();
  t.id = id;
  return t;
}

void MovieInstance::RemoveTrack(std::uint32_t id) {
  int i = IndexOfTrack(id);
  if (i < 0) return;
  model.tracks.erase(model.tracks.begin() + i);
  DropHandle(trackHandles_, id);
  DropHandle(mediaHandles_, id);
  DropHandle(userDataHandles_, id);
  sampleStarts_.erase(id);
  mediaBeingEdited.erase(id);
  RefreshDuration();
}

Track MovieInstance::TrackHandleFor(std::uint32_t id) {
  return reinterpret_cast<Track>(HandleFor(trackHandles_, this, id, Kind::kTrack));
}

Media MovieInstance::MediaHandleFor(std::uint32_t id) {
  return reinterpret_cast<Media>(HandleFor(mediaHandles_, this, id, Kind::kMedia));
}

UserData MovieInstance::UserDataHandleFor(std::uint32_t trackId) {
  return reinterpret_cast<UserData>(HandleFor(userDataHandles_, this, trackId, Kind::kUserData));
}

// Extends the cached sums from where they stopped: durations 10 and 20 give 0, 10, 30, and an
// appended 5 adds only 35. Negative durations count as 0, so start times never go backwards. A
// list shorter than the cache is noticed by its size and summed again; a duration changed in place
// is not, which is why such edits must call InvalidateSamples.
const std::vector<std::int64_t>& MovieInstance::SampleStarts(const TrackModel& track) {
  auto& starts = sampleStarts_[track.id];
  const auto& samples = track.media.samples;
  if (starts.size() > samples.size() + 1) starts.clear();
  if (starts.empty()) starts.push_back(0);
  for (std::size_t i = starts.size() - 1; i < samples.size(); ++i)
    starts.push_back(starts.back() + std::max<std::int32_t>(samples[i].duration, 0));
  return starts;
}

void MovieInstance::InvalidateSamples(std::uint32_t trackId) {
  sampleStarts_.erase(trackId);
}

void MovieInstance::RefreshDuration() {
  std::int64_t longest = 0;
  for (const TrackModel& t : model.tracks) longest = std::max(longest, TrackDuration(t));
  model.duration = longest;
}

MovieInstance* NewMovieInstance() {
  auto* movie = new MovieInstance();
  Registry()[movie] = Kind::kMovie;
  return movie;
}

std::vector<MovieInstance*> LiveMovies() {
  std::vector<MovieInstance*> movies;
  for (const auto& [p, kind] : Registry())
    if (kind == Kind::kMovie) movies.push_back(static_cast<MovieInstance*>(const_cast<void*>(p)));
  return movies;
}

void DisposeMovieInstance(MovieInstance* movie) {
  if (!movie) return;
  // The movie is unregistered before it is freed, and its serial is read while it still exists.
  // The destructor then unregisters the track, media and user-data handles.
  Registry().erase(movie);
  ForgetReadAhead(movie->serial);
  delete movie;
}

MovieInstance* LookupMovie(Movie movie) {
  if (!movie || !IsLive(movie, Kind::kMovie)) {
    SetMovieError(kInvalidMovieErr);
    return nullptr;
  }
  return reinterpret_cast<MovieInstance*>(movie);
}

std::optional<TrackAccess> LookupTrack(Track track) {
  if (!track || !IsLive(track, Kind::kTrack)) {
    SetMovieError(kStaleTrackErr);
    return std::nullopt;
  }
  auto* rec = reinterpret_cast<TrackHandleRecord*>(track);
  TrackModel* t = rec->movie->FindTrack(rec->trackId);
  if (!t) {
    SetMovieError(kStaleTrackErr);
    return std::nullopt;
  }
  return TrackAccess{rec->movie, t};
}

std::optional<TrackAccess> LookupMedia(Media media) {
  if (!media || !IsLive(media, Kind::kMedia)) {
    SetMovieError(kStaleMediaErr);
    return std::nullopt;
  }
  auto* rec = reinterpret_cast<MediaHandleRecord*>(media);
  TrackModel* t = rec->movie->FindTrack(rec->trackId);
  // A track whose media has no handler type counts as having no media, so the lookup fails
  // although the track exists.
  if (!t || t->media.handlerType == 0) {
    SetMovieError(kStaleMediaErr);
    return std::nullopt;
  }
  return TrackAccess{rec->movie, t};
}

std::optional<UserDataAccess> LookupUserData(UserData userData) {
  if (!userData || !IsLive(userData, Kind::kUserData)) {
    SetMovieError(kStaleUserDataErr);
    return std::nullopt;
  }
  auto* rec = reinterpret_cast<UserDataHandleRecord*>(userData);
  if (rec->trackId == 0) return UserDataAccess{rec->movie, &rec->movie->model.userData};
  TrackModel* t = rec->movie->FindTrack(rec->trackId);
  if (!t) {
    SetMovieError(kStaleUserDataErr);
    return std::nullopt;
  }
  return UserDataAccess{rec->movie, &t->userData};
}

}  // namespace lumora::platform::movies
