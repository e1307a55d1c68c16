// Where a video sample's bytes lie in a file, and reading them from there
// on any thread. A track's picture refers to its sample this way instead of
// holding a copy of the bytes, so that a tile drawn ahead costs the drawing
// thread neither a read nor a comparison: it only makes sure the file is the
// one, unchanged, that the tile was read from.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace lumora::platform::movies {
class MovieInstance;
struct TrackModel;
}  // namespace lumora::platform::movies

namespace lumora::platform::imaging {

// A file's identity and the marks of any change to it: a write changes its
// size or its change time (which the file system gives at a fine grain once
// it has been asked for).
struct FileState {
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0, changedNs = 0;
  bool operator==(const FileState&) const = default;
};

// Bytes read from a file: a read fills them, so growing them writes no
// zeros first (a tile is some hundred kilobytes, read over and over into
// the same buffers).
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using SampleBytes = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

struct SampleLocation {
  std::string path;
  std::uint64_t device = 0, inode = 0;  // the file the movie read it from
  std::int64_t offset = 0;
  std::uint32_t size = 0;
};

// The file, offset and size of sample `number` (from 1) of a media, with the
// identity of the file the movie reads its samples from (the one it holds
// open, which is what the path names unless a file was put in its place
// since); false when the sample has no data in a regular file that can be
// found. Calling thread only (it reads the movie).
bool LocateSample(Media media, std::int32_t number, SampleLocation* out);

// The path of the file a data reference of a media names (calling thread
// only; the last answer is kept while the reference and the movie's own
// file stay as they were, since resolving an alias looks at the file system).
bool ResolveSampleFile(Media media, const movies::MovieInstance& movie,
                       const movies::TrackModel& track, std::uint32_t dataRefIndex,
                       std::string* path);

// The state of the regular file at a path; false when there is none.
bool StateOfFile(const std::string& path, FileState* state);

// Reads a located sample's bytes into `out` (made location.size bytes long
// once the file is known to hold them, so that a damaged size allocates
// nothing), from the file at its path when that is still the same regular file, and gives the
// file's state as the bytes were read (unchanged during the read). Any
// thread. kFileNotFoundErr when the file has gone, kPictureSourceGoneErr
// when the path names another file or the file no longer holds the sample or
// changed while it was read, kIOErr for a failed read.
OSErr ReadLocatedSample(const SampleLocation& location, SampleBytes* out, FileState* state);

// Reads `size` bytes at `offset` of the regular file at a path, with the
// state of the file as they were read (unchanged during the read). Any
// thread. The errors of ReadLocatedSample, but any file will do.
OSErr ReadFileBytes(const std::string& path, std::int64_t offset, std::uint32_t size,
                    SampleBytes* out, FileState* state);

}  // namespace lumora::platform::imaging
