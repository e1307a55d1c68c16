/*
 * Finds the tracks of an object movie and works out how many views it holds and how long each
 * lasts. The object track is located first, because its first sample gives the grid and its track
 * references lead to the image and hotspot tracks. The grid size then divides the image media's
 * duration into views. Results go straight into the caller's ObjectMovieInfo, whose analysed flag
 * is cleared at the start and set at the very end, so after a failure the other fields may be only
 * partly filled.
 */
#include "objectcompressor/object_movie_analysis.h"

#include <lumora/result_codes.h>

#include <cstring>

#include "host/host_ops.h"

namespace vrx::objectcompressor {
namespace {

using lumora::OSErr;

constexpr lumora::OSType kObjectMediaType = lumora::FourCharCode("obje");
constexpr lumora::OSType kVideoMediaType = lumora::FourCharCode("vide");
constexpr lumora::OSType kImageReference = lumora::FourCharCode("imgt");
constexpr lumora::OSType kHotspotReference = lumora::FourCharCode("hott");
constexpr lumora::OSType kObjectInfoAtom = lumora::FourCharCode("obji");

// Assembling the value byte by byte works for any host byte order and any alignment of the record.
std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}

lumora::OSType MediaTypeOf(lumora::Media media) {
  lumora::OSType type = 0;
  host::GetMediaHandlerType(media, &type, nullptr, nullptr);
  return type;
}

}  // namespace

std::uint32_t ObjectColumns(const ObjectSampleRecord& record) {
  return BigEndian32(record.bytes + kObjectColumnsOffset);
}

std::uint32_t ObjectRows(const ObjectSampleRecord& record) {
  return BigEndian32(record.bytes + kObjectRowsOffset);
}

// The field is 16 bits wide. Taking 0 as 1 matters because a factor of 0 would empty the grid and
// make the analysis refuse the movie.
std::uint32_t ObjectViewStates(const ObjectSampleRecord& record) {
  const std::uint8_t* p = record.bytes + kObjectViewStatesOffset;
  const std::uint32_t states = (std::uint32_t(p[0]) << 8) | p[1];
  return states == 0 ? 1 : states;
}

std::uint64_t ObjectGridRows(const ObjectSampleRecord& record) {
  // Widening before the multiplication keeps the product from wrapping, as it stays below 2^48.
  // With 10 rows and 2 view states the grid has 20 rows.
  return std::uint64_t(ObjectRows(record)) * ObjectViewStates(record);
}

lumora::ComponentResult ReadObjectSample(lumora::Track objectTrack, lumora::Media objectMedia,
                                         ObjectSampleRecord* record) {
  lumora::Handle sample = host::NewHandleBlock(4);
  if (!sample) return lumora::kMemFullErr;
  // Every exit after the allocation goes through this helper so that the sample handle is released
  // on each path.
  auto finish = [&](lumora::ComponentResult r) {
    host::DisposeHandleBlock(sample);
    return r;
  };
  // The first sample is looked up at the media time that corresponds to the start of the track.
  lumora::TimeValue time =
      host::TrackTimeToMediaTimeValue(host::GetTrackStartOffset(objectTrack), objectTrack);
  if (OSErr err = host::LastMovieError()) return finish(err);
  // -1 is taken to mean that no media time belongs to that track time. The start time of media
  // sample 1 is used instead.
  if (time == -1) {
    lumora::TimeValue duration = 0;
    host::MediaSampleNumberToTime(objectMedia, 1, &time, &duration);
    if (OSErr err = host::LastMovieError()) return finish(err);
  }
  if (OSErr err = host::ReadMediaSample(objectMedia, sample, 0, nullptr, time, nullptr, nullptr,
                                        nullptr, nullptr, 1, nullptr, nullptr))
    return finish(err);
  // The sample's data is itself an atom container, so its handle is searched directly.
  const lumora::AtomRef atom =
      host::FindChildAtom(sample, lumora::kParentIsContainer, kObjectInfoAtom, 1, 0);
  if (!atom) {
    const OSErr err = host::LastMovieError();
    // A missing atom must not look like success, so a generic code stands in when the host reports
    // no error.
    return finish(err ? err : lumora::kAtomNotFoundErr);
  }
  // A stored record shorter than 88 bytes leaves zeros behind it, not the contents of an earlier
  // analysis.
  std::memset(record->bytes, 0, sizeof record->bytes);
  if (OSErr err =
          host::CopyAtomDataOut(sample, atom, 1, sizeof record->bytes, record->bytes, nullptr))
    return finish(err);
  return finish(lumora::kNoErr);
}

lumora::ComponentResult AnalyseObjectMovie(lumora::Movie movie, ObjectMovieInfo* info) {
  if (!movie || !info) return lumora::kParamErr;
  info->analysed = 0;
  // Remembered so that the dialog can tell whether a later request concerns the same movie.
  info->sourceMovie = movie;
  // Covers the whole movie, not a selection. 2,500,000 bytes become 2500.
  info->sourceDataSize =
      float(host::MeasureMovieDataSize(movie, 0, host::GetMovieDurationValue(movie))) * 0.001f;

  info->objectTrack = nullptr;
  info->objectMedia = nullptr;
  const std::int32_t trackCount = host::CountMovieTracks(movie);
  // The loop does not stop at a match, so with several object tracks the last one is used.
  for (std::int32_t i = 1; i <= trackCount; ++i) {
    lumora::Track track = host::GetIndexedMovieTrack(movie, i);
    lumora::Media media = track ? host::GetTrackMediaOf(track) : nullptr;
    if (media && MediaTypeOf(media) == kObjectMediaType) {
      info->objectTrack = track;
      info->objectMedia = media;
    }
  }
  if (!info->objectTrack) return lumora::kParamErr;

  if (lumora::ComponentResult r =
          ReadObjectSample(info->objectTrack, info->objectMedia, &info->objectSample))
    return r;

  if (host::CountTrackReferences(info->objectTrack, kImageReference) == 0) return lumora::kParamErr;
  // Only the first image reference is followed, and any further ones are ignored.
  lumora::Track image = host::GetTrackReferenceAt(info->objectTrack, kImageReference, 1);
  lumora::Media imageMedia = image ? host::GetTrackMediaOf(image) : nullptr;
  if (!imageMedia || MediaTypeOf(imageMedia) != kVideoMediaType) return lumora::kParamErr;
  info->imageTrack = image;
  info->imageMedia = imageMedia;

  // Grids beyond what 32-bit view numbers hold are refused; an empty grid
  // leaves no duration per view.
  const std::uint64_t views =
      std::uint64_t(ObjectColumns(info->objectSample)) * ObjectGridRows(info->objectSample);
  // Rejecting 0 also protects the division by viewCount below.
  if (views == 0 || views > INT32_MAX) return lumora::kParamErr;
  info->viewCount = std::int32_t(views);
  info->imageTimeScale = host::GetMediaTimeScaleValue(imageMedia);
  info->imageDuration = host::GetMediaDurationValue(imageMedia);
  // Integer division drops the remainder: 36 columns by 19 rows with one state make 684 views, and
  // a duration of 10000 gives each 14 units with 424 left over.
  info->viewDuration = info->imageDuration / info->viewCount;

  info->hotspotTrack = nullptr;
  // Hotspots are optional. Without a reference, or with one to a track that is not video,
  // hotspotTrack stays null and the analysis still succeeds.
  if (lumora::Track hotspots = host::GetTrackReferenceAt(info->objectTrack, kHotspotReference, 1)) {
    lumora::Media media = host::GetTrackMediaOf(hotspots);
    if (!media) return lumora::kParamErr;
    if (MediaTypeOf(media) == kVideoMediaType) info->hotspotTrack = hotspots;
  }
  info->analysed = 1;
  return lumora::kNoErr;
}

}  // namespace vrx::objectcompressor
