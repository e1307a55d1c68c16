// Adding samples to a media: their descriptions (shared when equal), their
// table entries, and copies of other media's samples with their data.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <map>
#include <string>

#include "movies/model.h"

namespace lumora::platform::movies {

class MovieInstance;

// The 1-based index of a stored description in the media, added when new.
std::uint32_t DescriptionIndexFor(MediaModel& media, const Bytes& stored);

struct SampleRun {
  std::uint32_t dataRefIndex = 1;
  std::int64_t offset = 0;
  std::uint32_t totalSize = 0;  // count samples of totalSize / count bytes
  std::int32_t durationPerSample = 0;
  std::int32_t count = 1;
  bool sync = true;
  std::uint32_t descriptionIndex = 1;
};

// Appends the run's samples; *mediaTime receives the first one's media time.
OSErr AppendSamples(MovieInstance& movie, TrackModel& track, const SampleRun& run,
                    std::int64_t* mediaTime);

// Copies samples of one media, data included, to the end of another media
// of the same type, whose first data reference receives the bytes.
class SampleCopier {
 public:
  SampleCopier(MovieInstance& source, std::uint32_t sourceTrack, MovieInstance& destination,
               std::uint32_t destinationTrack);
  // Copies the samples that cover source media time [from, to); *copiedAt is
  // the destination media time that corresponds to `from`.
  OSErr CopyMediaRange(std::int64_t from, std::int64_t to, std::int64_t* copiedAt);

 private:
  OSErr SourcePath(const TrackModel& track, std::uint32_t dataRefIndex, std::string* path);

  MovieInstance& source_;
  std::uint32_t sourceTrack_;
  MovieInstance& destination_;
  std::uint32_t destinationTrack_;
  std::map<std::uint32_t, std::uint32_t> descriptions_;  // source index -> destination index
  std::map<std::uint32_t, std::string> sourcePaths_;
  std::string destinationPath_;
};

}  // namespace lumora::platform::movies
