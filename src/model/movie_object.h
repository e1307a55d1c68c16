// MovieObject: one host movie with the movie file that holds it, and a list
// of TrackObjects, one per track in the movie's order. It either owns the
// movie (opened, created or made new here) or borrows one that belongs to
// someone else, which it never disposes.
#pragma once

#include <lumora/types.h>

#include <cstdint>

#include "model/file_object.h"

namespace vrx::model {

class ElementList;
class TrackObject;

class MovieObject : public FileObject {
 public:
  // The movie file a FileSpec names; no movie until opened or created.
  explicit MovieObject(const lumora::FileSpec& fileSpec);
  // Wraps a movie without owning it; the file side is unusable.
  explicit MovieObject(lumora::Movie borrowed);
  ~MovieObject() override;

  // Opens and loads the movie (permission 1 = read). Only for an owning
  // object with a FileSpec; a read-only open needs 819,200 free bytes.
  void OpenMovie(std::int8_t permission);
  // Creates the file (replacing one) with a new empty movie.
  void CreateMovieFile(lumora::OSType creator);
  void NewMovie();
  void SaveMovie();
  // Disposes an owned movie and closes its file; never throws.
  void CloseMovie();

  // Tracks whose media has this type; 0 counts every track.
  std::uint32_t CountTracksOfType(lumora::OSType type) const;
  // Replaces every TrackObject: pointers taken before become invalid.
  void BuildTrackList();
  void DisposeTrackList();
  // Lookups return null when nothing matches or the list was not built.
  TrackObject* FindTrackByID(std::int32_t id) const;
  TrackObject* FindTrackOfType(lumora::OSType type, std::int32_t index) const;
  TrackObject* FindReferencedTrack(lumora::Track track, lumora::OSType referenceType,
                                   std::int32_t index) const;
  // A new track with new media in this movie, owned by the caller and not
  // listed; null when it cannot be allocated.
  TrackObject* NewTrack(lumora::Fixed trackWidth, lumora::Fixed trackHeight,
                        lumora::OSType mediaType, lumora::TimeScale timeScale,
                        lumora::Handle dataReference, lumora::OSType dataReferenceType,
                        std::int16_t volume);

  // The track object at a 1-based list index (0x7FFFFFFF the last), or null.
  TrackObject* TrackAt(std::int32_t index) const;
  std::uint32_t TrackCount() const;

  lumora::Movie movie = nullptr;
  std::int16_t movieFileRef = 0;
  bool ownsMovie;
  ElementList* tracks = nullptr;

 private:
  TrackObject* ListedTrackWithIDOf(lumora::Track track) const;
};

}  // namespace vrx::model
