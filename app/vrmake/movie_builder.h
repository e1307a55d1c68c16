// A new movie file being written. Media go into a hidden file beside the
// output; Commit stores the movie there and renames it to the output, so
// that a failure leaves neither a partial output nor a damaged earlier file.
#pragma once

#include <lumora/types.h>

#include <string>

#include "vrmake/be_bytes.h"

namespace app::vr {

inline constexpr lumora::Fixed kFixedOne = 0x00010000;

class MovieBuilder {
 public:
  MovieBuilder(const std::string& outputPath, lumora::TimeScale timeScale);
  ~MovieBuilder();
  MovieBuilder(const MovieBuilder&) = delete;
  MovieBuilder& operator=(const MovieBuilder&) = delete;

  lumora::Movie movie() const { return movie_; }
  lumora::TimeScale timeScale() const { return timeScale_; }

  // A new track (width and height in pixels) with a new media of that type,
  // its data in the movie file.
  lumora::Track NewTrack(lumora::OSType mediaType, lumora::TimeScale mediaScale, int width,
                         int height, std::int16_t volume = 0);
  // Appends count samples of data.size() / count bytes each to the track's
  // media; returns the media time of the first. Sample descriptions are in
  // their in-memory form.
  lumora::TimeValue AddSamples(lumora::Track track, const Bytes& data, const Bytes& description,
                               lumora::TimeValue durationPerSample, std::int32_t count = 1,
                               std::int16_t flags = 0);
  // Shows media time [mediaStart, mediaStart + duration) at trackStart.
  void InsertSegment(lumora::Track track, lumora::TimeValue trackStart,
                     lumora::TimeValue mediaStart, lumora::TimeValue duration);
  // Puts the whole media into the track at the given track time.
  void FinishTrack(lumora::Track track, lumora::TimeValue trackStart = 0);
  // Index of the new reference from `from` to `to`.
  std::int32_t AddReference(lumora::Track from, lumora::Track to, lumora::OSType type);
  void AddMovieUserData(lumora::OSType type, const Bytes& data);

  // Stores the movie and moves the file to the output path.
  void Commit();

 private:
  std::string outputPath_, workPath_;
  lumora::TimeScale timeScale_;
  lumora::Movie movie_ = nullptr;
  std::int16_t fileRef_ = 0;
  bool committed_ = false;
};

// An in-memory sample description: the 16-byte header (host order) and the
// rest as stored.
Bytes PlainDescription(lumora::OSType format, const Bytes& rest = {});

}  // namespace app::vr
