// A frame source over one video track of a movie: what the host movie
// exporter's property and data procedures work on. The reference constant
// the procedures get is the source's address; it is checked against the live
// sources before use, so a stale or foreign one gives -50.
#pragma once

#include <lumora/movie_export.h>
#include <lumora/types.h>

#include <cstdint>
#include <optional>

#include "compression/compression_settings.h"

namespace lumora::platform::exporter {

using Settings = std::optional<compression::CompressionSettings>;

struct VideoSource {
  const Settings* settings = nullptr;  // the exporter's, read at every question
  Movie movie = nullptr;
  Track track = nullptr;
  Media media = nullptr;
  TimeScale mediaScale = 0;
  TimeScale movieScale = 0;
  TimeValue start = 0;           // movie time
  TimeValue duration = 0;        // movie time
  Handle data = nullptr;         // the last delivered frame's bytes
  Handle description = nullptr;  // and its description
  // Which description the handle holds: the media's description index, or
  // its negative for the uncompressed image rebuilt from difference frames.
  std::int32_t descriptionKey = 0;
};

// A source over `track` of `movie` for (start, duration), reading the
// exporter's settings through `settings`. -108 when memory runs out.
OSErr NewVideoSource(const Settings* settings, Movie movie, Track track, TimeValue start,
                     TimeValue duration, VideoSource** out);
void DisposeVideoSource(VideoSource* source);

// The source behind a reference constant, or null when it is not a live one.
VideoSource* LiveSource(Word refCon);

OSErr SourcePropertyProc(Word refCon, std::int32_t trackId, OSType propertyType,
                         void* propertyValue);
OSErr SourceDataProc(Word refCon, MovieExportGetDataParams* params);

}  // namespace lumora::platform::exporter
