/*
 * Manages the life of a host movie, its file reference and a list of TrackObjects built from it.
 * OpenMovie, CreateMovieFile or NewMovie supplies the movie, or the constructor borrows one, and
 * ownsMovie then decides whether saving and closing touch it. BuildTrackList takes a snapshot of
 * the tracks; the Find methods let the host pick a track and then map it to the listed object by
 * its track ID. The list belongs to this object even when the movie is borrowed.
 */
#include "model/movie_object.h"

#include <lumora/result_codes.h>

#include <memory>
#include <new>

#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/element_list.h"
#include "model/track_object.h"

namespace vrx::model {
namespace {

constexpr lumora::BlockSize kReadOpenFreeMemory = 0xC8000;
constexpr std::int32_t kLastOldLoadVersion = 0x02508000;
constexpr std::int16_t kOldLoadFlags = 0x10;
constexpr std::uint32_t kCreateFlags = 0x90000000u;
constexpr lumora::OSType kPlatformVersion = lumora::FourCharCode("lumv");
constexpr std::int32_t kMatchMediaType = 1;

// Total free bytes the host reports.
lumora::BlockSize QueryFreeMemory() {
  return host::FreeMemoryAvailable();
}

// Versions up to the last old one (or a failed query, which leaves 0) load
// and create movies with the extra flag.
bool UsesOldLoadFlags() {
  std::int32_t version = 0;
  host::QuerySystemAttribute(kPlatformVersion, &version);
  return version <= kLastOldLoadVersion;
}

}  // namespace

MovieObject::MovieObject(const lumora::FileSpec& fileSpec)
    : FileObject(fileSpec), ownsMovie(true) {}

MovieObject::MovieObject(lumora::Movie borrowed) : movie(borrowed), ownsMovie(false) {}

MovieObject::~MovieObject() {
  // The TrackObjects were built from this movie, so they are deleted while it still exists; a
  // borrowed movie itself is left alone.
  DisposeTrackList();
  if (ownsMovie) CloseMovie();
}

void MovieObject::OpenMovie(std::int8_t permission) {
  if (!ownsMovie || !hasSpec) return;
  // The check comes before anything is opened, so running short of memory leaves no file reference
  // behind.
  if (permission == 1 && QueryFreeMemory() < kReadOpenFreeMemory)
    throw ResultCode{lumora::kMemFullErr};
  ThrowResult(host::OpenMovieFileRef(&spec, &movieFileRef, permission));
  const std::int16_t flags = UsesOldLoadFlags() ? kOldLoadFlags : 0;
  std::int16_t resourceId = 0;
  // If loading throws, movieFileRef stays set, and CloseMovie or the destructor closes the file
  // later.
  ThrowResult(host::LoadMovieFromFile(&movie, movieFileRef, &resourceId, nullptr, flags, nullptr));
}

void MovieObject::CreateMovieFile(lumora::OSType creator) {
  // The flags are combined unsigned because the top bit is set; with the old-load flag the value
  // is 0x90000010, converted to signed only for the call.
  const std::uint32_t flags = kCreateFlags | (UsesOldLoadFlags() ? kOldLoadFlags : 0);
  ThrowResult(host::CreateMovieFileWithMovie(&spec, creator, 0, std::int32_t(flags), &movieFileRef,
                                             &movie));
}

void MovieObject::NewMovie() {
  movie = host::NewEmptyMovie(0);
  // Ownership is set before the error check, so a movie returned together with an error is still
  // disposed by CloseMovie.
  ownsMovie = true;
  ThrowResult(host::LastMovieError());
}

void MovieObject::SaveMovie() {
  if (ownsMovie) ThrowResult(host::StoreMovieInFile(movie, movieFileRef, nullptr, nullptr));
}

void MovieObject::CloseMovie() {
  if (!ownsMovie) return;
  if (movie) host::DisposeMovieObject(movie);
  // Clearing both fields makes a second call harmless, such as the destructor's after an explicit
  // close.
  movie = nullptr;
  if (movieFileRef != 0) host::CloseMovieFileRef(movieFileRef);
  movieFileRef = 0;
}

std::uint32_t MovieObject::CountTracksOfType(lumora::OSType type) const {
  const std::int32_t count = host::CountMovieTracks(movie);
  if (count <= 0) return 0;
  if (type == 0) return std::uint32_t(count);
  std::uint32_t matches = 0;
  for (std::int32_t i = 1; i <= count; ++i) {
    // Reset for each track so that a query that fills in nothing cannot count the previous track's
    // type again; 0 never matches, since type 0 has already returned above.
    lumora::OSType mediaType = 0;
    host::GetMediaHandlerType(host::GetTrackMediaOf(host::GetIndexedMovieTrack(movie, i)),
                              &mediaType, nullptr, nullptr);
    if (mediaType == type) ++matches;
  }
  return matches;
}

void MovieObject::BuildTrackList() {
  DisposeTrackList();
  tracks = new ElementList(kPointerElementSize, nullptr, false);
  const std::uint32_t count = CountTracksOfType(0);
  for (std::uint32_t i = 1; i <= count; ++i) {
    // The unique_ptr keeps the new object until the list holds its pointer, so a failed insertion
    // deletes it. Entries inserted earlier stay in tracks and go with the next DisposeTrackList.
    auto track = std::make_unique<TrackObject>(movie, std::int32_t(i), false);
    TrackObject* pointer = track.get();
    if (tracks->InsertElements(1, kLastIndex, &pointer, 0) == 0)
      throw ResultCode{lumora::kParamErr};
    track.release();
  }
}

void MovieObject::DisposeTrackList() {
  if (!tracks) return;
  // The list stores bare pointers, so the objects are deleted through it before the list itself
  // goes.
  for (std::uint32_t i = 1; i <= tracks->count; ++i) delete TrackAt(std::int32_t(i));
  delete tracks;
  tracks = nullptr;
}

TrackObject* MovieObject::TrackAt(std::int32_t index) const {
  TrackObject* track = nullptr;
  if (!tracks || !tracks->GetElement(index, &track)) return nullptr;
  return track;
}

std::uint32_t MovieObject::TrackCount() const {
  return tracks ? tracks->count : 0;
}

TrackObject* MovieObject::FindTrackByID(std::int32_t id) const {
  for (std::uint32_t i = 1; i <= TrackCount(); ++i) {
    TrackObject* entry = TrackAt(std::int32_t(i));
    if (host::GetTrackIDOf(entry->track) == id) return entry;
  }
  return nullptr;
}

TrackObject* MovieObject::ListedTrackWithIDOf(lumora::Track track) const {
  // The error read here must belong to the lookup that produced the track, so callers pass the
  // host's result straight in, with no other host call between.
  if (!track || host::LastMovieError() != 0) return nullptr;
  return FindTrackByID(host::GetTrackIDOf(track));
}

TrackObject* MovieObject::FindTrackOfType(lumora::OSType type, std::int32_t index) const {
  if (!tracks) return nullptr;
  // The index counts tracks of the given type, not list positions; the ID then leads to the listed
  // object.
  return ListedTrackWithIDOf(host::FindIndexedTrack(movie, index, type, kMatchMediaType));
}

TrackObject* MovieObject::FindReferencedTrack(lumora::Track track, lumora::OSType referenceType,
                                              std::int32_t index) const {
  if (!tracks) return nullptr;
  return ListedTrackWithIDOf(host::GetTrackReferenceAt(track, referenceType, index));
}

TrackObject* MovieObject::NewTrack(lumora::Fixed trackWidth, lumora::Fixed trackHeight,
                                   lumora::OSType mediaType, lumora::TimeScale timeScale,
                                   lumora::Handle dataReference, lumora::OSType dataReferenceType,
                                   std::int16_t volume) {
  // Only a failed allocation gives null; an exception thrown by the TrackObject constructor still
  // reaches the caller.
  return new (std::nothrow) TrackObject(movie, trackWidth, trackHeight, mediaType, timeScale,
                                        dataReference, dataReferenceType, volume);
}

}  // namespace vrx::model
