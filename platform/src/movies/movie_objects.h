// The objects behind Movie, Track, Media and UserData handles.
//
// A MovieInstance owns its MovieModel and knows where its media data lives
// (its own file, which self-references name, and the movie's default data
// reference). Track, media and user-data handles are small records that name
// a track of a movie by ID; every handle is registered while it lives, so a
// disposed or foreign handle is refused with a result code instead of being
// followed.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "movies/media_files.h"
#include "movies/model.h"

namespace lumora::platform::movies {

class MovieInstance;

struct TrackHandleRecord {
  MovieInstance* movie;
  std::uint32_t trackId;
};
struct MediaHandleRecord {
  MovieInstance* movie;
  std::uint32_t trackId;
};
struct UserDataHandleRecord {
  MovieInstance* movie;
  std::uint32_t trackId;  // 0: the movie's own user data
};

class MovieInstance {
 public:
  MovieInstance();
  ~MovieInstance();
  MovieInstance(const MovieInstance&) = delete;
  MovieInstance& operator=(const MovieInstance&) = delete;

  Movie handle() { return reinterpret_cast<Movie>(this); }

  // Never the same for two movies of the process (addresses may be reused).
  const std::uint64_t serial;

  MovieModel model;
  std::string filePath;  // the movie's own file, empty when it has none
  TimeValue activeStart = -1;
  TimeValue activeDuration = -1;
  TimeValue currentTime = 0;
  std::int32_t newMovieOption = 0;
  std::optional<DataRefModel> defaultDataRef;
  // Tracks whose media are between BeginMediaEditing and EndMediaEditing:
  // a segment copied into one of them brings its sample data along; into
  // any other, only references to where the data already is.
  std::set<std::uint32_t> mediaBeingEdited;
  MediaFiles mediaFiles;  // where samples are read from

  TrackModel* FindTrack(std::uint32_t id);
  // The track's position in model.tracks, or -1.
  int IndexOfTrack(std::uint32_t id) const;
  TrackModel& AddTrack();  // a new track with a fresh ID, at the end
  void RemoveTrack(std::uint32_t id);

  Track TrackHandleFor(std::uint32_t id);
  Media MediaHandleFor(std::uint32_t id);
  UserData UserDataHandleFor(std::uint32_t trackId);

  // Start times of the media's samples in media units (n + 1 entries, the last
  // one the sum of all durations), kept up to date as samples are appended.
  const std::vector<std::int64_t>& SampleStarts(const TrackModel& track);
  // Forgets cached timing after samples were changed other than by appending.
  void InvalidateSamples(std::uint32_t trackId);

  // Updates model.duration from the tracks' edits.
  void RefreshDuration();

 private:
  std::map<std::uint32_t, std::unique_ptr<TrackHandleRecord>> trackHandles_;
  std::map<std::uint32_t, std::unique_ptr<MediaHandleRecord>> mediaHandles_;
  std::map<std::uint32_t, std::unique_ptr<UserDataHandleRecord>> userDataHandles_;
  std::map<std::uint32_t, std::vector<std::int64_t>> sampleStarts_;
};

// Handle lookups. Each records its failure for LastMovieError and answers null.
MovieInstance* LookupMovie(Movie movie);

// Every movie alive now, in no particular order.
std::vector<MovieInstance*> LiveMovies();

struct TrackAccess {
  MovieInstance* movie;
  TrackModel* track;
};
std::optional<TrackAccess> LookupTrack(Track track);
std::optional<TrackAccess> LookupMedia(Media media);

struct UserDataAccess {
  MovieInstance* movie;
  std::vector<UserDataItemModel>* items;
};
std::optional<UserDataAccess> LookupUserData(UserData userData);

// The result the next LastMovieError reports.
void SetMovieError(OSErr error);
OSErr MovieError();

// Creates a movie instance and registers its handle.
MovieInstance* NewMovieInstance();
void DisposeMovieInstance(MovieInstance* movie);

}  // namespace lumora::platform::movies
