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

// Copies samples of one media to the end of another media of the same type.
// With kData the sample data comes along, into the file of the destination's
// first data reference; with kReferences the new samples point at the data
// where it already is, through a data reference (an alias) to that file.
class SampleCopier {
 public:
  enum class Mode { kData, kReferences };
  SampleCopier(MovieInstance& source, std::uint32_t sourceTrack, MovieInstance& destination,
               std::uint32_t destinationTrack, Mode mode);
  // Copies the samples that cover source media time [from, to); *copiedAt is
  // the destination media time that corresponds to `from`.
  OSErr CopyMediaRange(std::int64_t from, std::int64_t to, std::int64_t* copiedAt);

 private:
  OSErr SourcePath(const TrackModel& track, std::uint32_t dataRefIndex, std::string* path);
  // The destination's data reference for the file of a source data
  // reference, added when the destination has none for it yet.
  OSErr ReferenceFor(const TrackModel& source, std::uint32_t sourceDataRef, MediaModel& media,
                     std::uint32_t* index);
  std::uint32_t DescriptionFor(const MediaModel& sourceMedia, std::uint32_t sourceIndex,
                               MediaModel& media);

  MovieInstance& source_;
  std::uint32_t sourceTrack_;
  MovieInstance& destination_;
  std::uint32_t destinationTrack_;
  Mode mode_;
  std::map<std::uint32_t, std::uint32_t> descriptions_;  // source index -> destination index
  std::map<std::uint32_t, std::string> sourcePaths_;
  std::map<std::uint32_t, std::uint32_t> references_;  // source data ref -> destination's
  std::string destinationPath_;
};

}  // namespace lumora::platform::movies
