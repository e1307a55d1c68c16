#include "exporter/video_source.h"

#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <cstring>
#include <unordered_set>

#include "core/ops.h"
#include "exporter/difference_frames.h"

namespace lumora::platform::exporter {
namespace {

constexpr std::int16_t kSampleNotSync = 1;  // ReadMediaSample's flag of a difference frame

std::unordered_set<const VideoSource*>& LiveSources() {
  static auto* live = new std::unordered_set<const VideoSource*>();
  return *live;
}

// The movie time that a time in the source's scale falls on, rounded to the
// nearest unit so that a frame start converted back and forth stays in its frame.
std::int64_t MovieOffset(const VideoSource& s, TimeValue sourceTime) {
  const std::int64_t scaled = std::int64_t(sourceTime) * s.movieScale;
  return (scaled + s.mediaScale / 2) / s.mediaScale;
}

// Loads the media's description `index` into the source's handle, unless it
// holds it already.
OSErr UseStoredDescription(VideoSource& s, std::int32_t index) {
  if (s.descriptionKey == index) return kNoErr;
  ops::GetMediaSampleDescriptionAt(s.media, index, s.description);
  if (OSErr err = ops::LastMovieError()) return err;
  s.descriptionKey = index;
  return kNoErr;
}

// One seed per description the source can deliver, so the seed changes
// exactly when the description does.
std::int32_t SeedOf(std::int32_t descriptionKey) {
  return descriptionKey > 0 ? descriptionKey : (0x40000000 | -descriptionKey);
}

OSErr AnswerSize(const VideoSource& s, OSType type, Fixed* out) {
  Fixed width = 0, height = 0;
  ops::GetTrackSize(s.track, &width, &height);
  if (width <= 0 || height <= 0) {
    // A track without a size of its own shows its first image at that image's size.
    Handle d = ops::NewHandleBlock(0);
    if (!d) return ops::LastMemoryError();
    ops::GetMediaSampleDescriptionAt(s.media, 1, d);
    if (ops::GetHandleBlockSize(d) >= BlockSize(kImageDescriptionSize)) {
      const auto* head = reinterpret_cast<const ImageDescription*>(*d);
      width = Fixed(head->width) << 16;
      height = Fixed(head->height) << 16;
    }
    ops::DisposeHandleBlock(d);
  }
  if (width <= 0 || height <= 0) return kSourcePropertyUnavailableErr;
  *out = type == kSourceWidthProperty ? width : height;
  return kNoErr;
}

}  // namespace

OSErr NewVideoSource(const Settings* settings, Movie movie, Track track, TimeValue start,
                     TimeValue duration, VideoSource** out) {
  *out = nullptr;
  Media media = ops::GetTrackMediaOf(track);
  if (!media) return kInvalidMediaErr;
  const TimeScale mediaScale = ops::GetMediaTimeScaleValue(media);
  const TimeScale movieScale = ops::GetMovieTimeScaleValue(movie);
  if (mediaScale <= 0 || movieScale <= 0) return kInvalidMediaErr;
  Handle data = ops::NewHandleBlock(0);
  Handle description = data ? ops::NewHandleBlock(0) : nullptr;
  if (!description) {
    if (data) ops::DisposeHandleBlock(data);
    return kMemFullErr;
  }
  auto* s = new VideoSource();
  s->settings = settings;
  s->movie = movie;
  s->track = track;
  s->media = media;
  s->mediaScale = mediaScale;
  s->movieScale = movieScale;
  s->start = start;
  s->duration = duration;
  s->data = data;
  s->description = description;
  LiveSources().insert(s);
  *out = s;
  return kNoErr;
}

void DisposeVideoSource(VideoSource* source) {
  if (!source || !LiveSources().erase(source)) return;
  ops::DisposeHandleBlock(source->data);
  ops::DisposeHandleBlock(source->description);
  delete source;
}

VideoSource* LiveSource(Word refCon) {
  auto* s = reinterpret_cast<VideoSource*>(refCon);
  return LiveSources().count(s) ? s : nullptr;
}

OSErr SourcePropertyProc(Word refCon, std::int32_t, OSType type, void* value) {
  VideoSource* s = LiveSource(refCon);
  if (!s || !value) return kParamErr;
  if (type == kSourceWidthProperty || type == kSourceHeightProperty)
    return AnswerSize(*s, type, static_cast<Fixed*>(value));
  if (!s->settings || !*s->settings) return kSourcePropertyUnavailableErr;
  const compression::CompressionSettings& settings = **s->settings;
  switch (type) {
    case kSourceSpatialProperty:
      std::memcpy(value, &settings.spatial, sizeof settings.spatial);
      return kNoErr;
    case kSourceTemporalProperty:
      std::memcpy(value, &settings.temporal, sizeof settings.temporal);
      return kNoErr;
    case kSourceDataRateProperty:
      std::memcpy(value, &settings.dataRate, sizeof settings.dataRate);
      return kNoErr;
    case kSourceCodecSettingsProperty: {
      const auto& bytes = settings.codecSettings;
      Handle h = ops::NewHandleBlock(BlockSize(bytes.size()));
      if (!h) return ops::LastMemoryError();
      if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
      *static_cast<Handle*>(value) = h;
      return kNoErr;
    }
    default:
      return kSourcePropertyUnavailableErr;
  }
}

OSErr SourceDataProc(Word refCon, MovieExportGetDataParams* p) {
  VideoSource* s = LiveSource(refCon);
  if (!s || !p || p->recordSize < std::int32_t(sizeof *p) || p->requestedTime < 0) return kParamErr;
  const std::int64_t offset = MovieOffset(*s, p->requestedTime);
  if (offset >= s->duration) return kEOFErr;
  const TimeValue movieTime = TimeValue(s->start + offset);
  const TimeValue mediaTime = ops::TrackTimeToMediaTimeValue(movieTime, s->track);
  if (mediaTime < 0) {
    // Past the track's last edit the video has ended; inside it, an empty
    // edit shows nothing there is to deliver.
    return movieTime >= ops::GetTrackDurationValue(s->track) ? OSErr(kEOFErr)
                                                             : OSErr(kSampleNotFoundErr);
  }
  const std::int32_t number = ops::MediaTimeToSampleNumber(mediaTime, s->media);
  if (number <= 0) return kEOFErr;
  std::int32_t size = 0, descriptionIndex = 0, count = 0;
  TimeValue sampleTime = 0, sampleDuration = 0;
  std::int16_t flags = 0;
  if (OSErr err =
          ops::ReadMediaSample(s->media, s->data, 0, &size, mediaTime, &sampleTime, &sampleDuration,
                               nullptr, &descriptionIndex, 1, &count, &flags))
    return err;
  if (flags & kSampleNotSync) {
    // Rebuild the image shown from the key frame before it; the rebuilt
    // image is a key frame of its own.
    if (OSErr err = RebuildShownImage(s->media, number, s->data, s->description, &size)) return err;
    s->descriptionKey = -descriptionIndex;
    flags = 0;
  } else if (OSErr err = UseStoredDescription(*s, descriptionIndex)) {
    return err;
  }
  // The description names this frame's size, so the pair decodes as a still image too.
  if (ops::GetHandleBlockSize(s->description) >= BlockSize(kImageDescriptionSize))
    reinterpret_cast<ImageDescription*>(*s->description)->dataSize = size;
  const TimeValue into = mediaTime - sampleTime;  // how far the request lies inside the sample
  p->actualTime = p->requestedTime > into ? p->requestedTime - into : 0;
  p->dataPtr = *s->data;
  p->dataSize = size;
  p->desc = s->description;
  p->descType = FourCharCode("vide");
  p->descSeed = SeedOf(s->descriptionKey);
  p->actualSampleCount = 1;
  p->durationPerSample = sampleDuration;
  p->sampleFlags = flags;
  return kNoErr;
}

}  // namespace lumora::platform::exporter
