// The files a movie's media are read from, opened once and kept open while
// the movie lives, the way a data handler keeps its file: reading a sample
// then costs one pread instead of resolving its data reference and opening
// the file again.
#pragma once

#include <lumora/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "files/file_changes.h"
#include "movies/model.h"

namespace lumora::platform::movies {

class MovieInstance;

// One open media file. Shared, so that a read begun elsewhere (samples read
// ahead) keeps the descriptor open until it ends, even when the movie lets
// the file go meanwhile.
class MediaFile {
 public:
  MediaFile(int fd, const files::FileIdentity& identity);
  ~MediaFile();
  MediaFile(const MediaFile&) = delete;
  MediaFile& operator=(const MediaFile&) = delete;

  int fd() const { return fd_; }
  const files::FileIdentity& identity() const { return identity_; }

 private:
  int fd_;
  files::FileIdentity identity_;
};

class MediaFiles {
 public:
  MediaFiles();
  ~MediaFiles();
  MediaFiles(const MediaFiles&) = delete;
  MediaFiles& operator=(const MediaFiles&) = delete;

  // The open file the track's data reference names; the errors of resolving
  // the reference or opening the file.
  OSErr Source(const MovieInstance& movie, const TrackModel& track, std::uint32_t dataRefIndex,
               std::shared_ptr<const MediaFile>* file);

  // Reads `size` bytes at `offset` of the file the track's data reference
  // names into the memory `destination` gives once the file is open (so
  // that a reference that cannot be resolved changes nothing; null from it
  // is kMemFullErr). kEOFErr when the file ends first; the errors of
  // resolving the reference or opening the file.
  OSErr Read(const MovieInstance& movie, const TrackModel& track, std::uint32_t dataRefIndex,
             std::int64_t offset, std::size_t size, const std::function<void*()>& destination);

  // Closes every file (they are opened again when next read).
  void Clear();

 private:
  struct Binding {
    DataRefModel ref;       // the reference as it was resolved
    std::string moviePath;  // the movie's own file then (self-references)
    std::shared_ptr<const MediaFile> file;
  };

  std::map<std::pair<std::uint32_t, std::uint32_t>, Binding> bindings_;  // (track, data ref)
  std::map<std::string, std::shared_ptr<const MediaFile>> files_;        // by path
};

}  // namespace lumora::platform::movies
