// The files a movie's media are read from, opened once and kept open while
// the movie lives, the way a data handler keeps its file: reading a sample
// then costs one pread instead of resolving its data reference and opening
// the file again.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "movies/model.h"

namespace lumora::platform::movies {

class MovieInstance;

class MediaFiles {
 public:
  MediaFiles();
  ~MediaFiles();
  MediaFiles(const MediaFiles&) = delete;
  MediaFiles& operator=(const MediaFiles&) = delete;

  // The descriptor of the file the track's data reference names, open for
  // reading; it stays valid until the next call or Clear. The errors of
  // resolving the reference or opening the file.
  OSErr Open(const MovieInstance& movie, const TrackModel& track, std::uint32_t dataRefIndex,
             int* fd);

  // Closes every file (they are opened again when next read).
  void Clear();

 private:
  struct File;
  struct Binding {
    DataRefModel ref;       // the reference as it was resolved
    std::string moviePath;  // the movie's own file then (self-references)
    File* file = nullptr;
  };

  std::map<std::pair<std::uint32_t, std::uint32_t>, Binding> bindings_;  // (track, data ref)
  std::map<std::string, std::unique_ptr<File>> files_;                   // by path
};

}  // namespace lumora::platform::movies
