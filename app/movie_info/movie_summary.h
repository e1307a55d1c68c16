// What `vrexport info` reports about a movie, gathered through host
// operations only. Later reports (the VR structure) add their own sections
// beside these.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "movie_info/file_layout.h"

namespace app {

struct ReferenceSummary {
  lumora::OSType type = 0;
  std::vector<std::int32_t> trackIds;  // 0 = an empty slot
  std::vector<bool> missing;           // the ID names no track of the movie
};

struct DataRefSummary {
  lumora::OSType type = 0;
  bool self = false;   // the media is in the movie's own file
  std::string target;  // the file an alias or URL names, when it can be told
};

struct TrackSummary {
  std::int32_t id = 0;
  lumora::OSType mediaType = 0;
  bool enabled = false;
  double width = 0, height = 0;
  std::int16_t layer = 0;
  std::int32_t trackDuration = 0;  // movie time units
  std::int32_t timeScale = 0;      // the media's
  std::int32_t duration = 0;       // media time units
  std::int32_t sampleCount = 0;
  std::vector<lumora::OSType> codecs;  // sample description formats, in order
  std::vector<ReferenceSummary> references;
  std::vector<lumora::OSType> userDataTypes;
  std::vector<DataRefSummary> dataRefs;  // where the media's samples are
};

struct UserDataSummary {
  lumora::OSType type = 0;
  std::int32_t count = 0;
  std::int32_t firstSize = 0;
};

struct MovieSummary {
  std::string path;
  FileLayout layout;
  std::int32_t timeScale = 0;
  std::int32_t duration = 0;
  std::vector<TrackSummary> tracks;
  std::vector<UserDataSummary> userData;
};

// An open movie of a file, closed with the object.
class OpenedMovie {
 public:
  OpenedMovie() = default;
  ~OpenedMovie();
  OpenedMovie(const OpenedMovie&) = delete;
  OpenedMovie& operator=(const OpenedMovie&) = delete;

  // 0, or the platform's result code.
  std::int32_t Open(const std::string& path);
  lumora::Movie movie() const { return movie_; }

 private:
  lumora::Movie movie_ = nullptr;
  std::int16_t fileRef_ = 0;
};

std::int32_t SummarizeMovie(lumora::Movie movie, MovieSummary* summary);

}  // namespace app
