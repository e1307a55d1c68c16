// The picture of what a track or a movie shows at a time: the compressed
// image of the video sample shown then, recorded as a picture without
// decoding it. A sample that lies in a file is referred to by the file, its
// offset and size, and read only when the picture is drawn (so that a tile
// drawn ahead is never read twice); others are copied in. A difference
// frame cannot be decoded alone, so for one the frames from the key frame
// before it are decoded and the image shown is recorded uncompressed
// instead.
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "codecs/image_description.h"
#include "core/movie_error.h"
#include "core/ops.h"
#include "graphics/picture_format.h"
#include "imaging/draw_ahead.h"
#include "imaging/sample_files.h"

namespace lumora::platform::graphics {
namespace {

constexpr OSType kVideoMediaType = FourCharCode("vide");
constexpr std::int16_t kSampleNotSync = 1;  // ReadMediaSample's flag of a difference frame

// Disposes a handle at the end of a scope.
struct HandleGuard {
  Handle h = nullptr;
  HandleGuard() = default;
  explicit HandleGuard(Handle handle) : h(handle) {}
  HandleGuard(HandleGuard&& other) noexcept : h(other.h) { other.h = nullptr; }
  HandleGuard& operator=(HandleGuard&& other) noexcept {
    std::swap(h, other.h);
    return *this;
  }
  ~HandleGuard() {
    if (h) ops::DisposeHandleBlock(h);
  }
};

// The compressed image a video track shows at a track time, with where it
// lands in movie coordinates. Its bytes are the media's sample at
// `mediaTime`, of `size` bytes: referred to where they lie in a file
// (`sample`), or else read when the picture is made, straight into it; or an
// image rebuilt from difference frames (`rebuilt`).
struct ShownImage {
  std::vector<std::uint8_t> description;
  Media media = nullptr;  // set when the bytes are the sample's
  TimeValue mediaTime = 0;
  std::int32_t size = 0;
  std::optional<imaging::SampleLocation> sample;
  std::vector<std::uint8_t> rebuilt;
  Rect destination{};

  bool inMedia() const { return media != nullptr; }
  bool inFile() const { return sample.has_value(); }
  std::size_t dataSize() const {
    return inMedia() ? static_cast<std::size_t>(size) : rebuilt.size();
  }
};

std::int16_t ToPixels(Fixed f) {
  return static_cast<std::int16_t>(std::clamp(f >> 16, -32768, 32767));
}

// Reads the sample at a media time; its data only when `data` is given.
OSErr ReadSampleAt(Media media, TimeValue mediaTime, Handle data, Handle description,
                   std::int32_t* size, std::int16_t* flags) {
  std::int32_t descriptionIndex = 0, count = 0;
  TimeValue sampleTime = 0, duration = 0;
  return ops::ReadMediaSample(media, data, 0, size, mediaTime, &sampleTime, &duration, description,
                              &descriptionIndex, 1, &count, flags);
}

// Decodes the frames from the key frame at or before sample `last` up to it
// into an image of the description's size, and gives that image back as an
// uncompressed 'raw ' image: description and data.
OSErr RebuildShownImage(Media media, std::int32_t last, Handle description, ShownImage* out) {
  std::int32_t first = last;
  for (; first > 1; --first) {
    TimeValue t = 0, d = 0;
    ops::MediaSampleNumberToTime(media, first, &t, &d);
    std::int32_t size = 0;
    std::int16_t flags = 0;
    if (OSErr err = ReadSampleAt(media, t, nullptr, nullptr, &size, &flags)) return err;
    if (!(flags & kSampleNotSync)) break;
  }
  std::int16_t width = 0, height = 0;
  std::memcpy(&width, *description + 32, 2);
  std::memcpy(&height, *description + 34, 2);
  const Rect bounds{0, 0, height, width};
  GWorldPtr world = nullptr;
  if (OSErr err = ops::NewOffscreenImage(&world, 32, &bounds, nullptr, nullptr, 0)) return err;
  struct WorldGuard {
    GWorldPtr w;
    ~WorldGuard() { ops::DisposeOffscreen(w); }
  } worldGuard{world};
  Word sequence = 0;
  if (OSErr err = ops::BeginDecompressionSequence(&sequence, description, world, nullptr, nullptr,
                                                  0, nullptr, 0, kCodecHighQuality, nullptr))
    return err;
  struct SequenceGuard {
    Word s;
    ~SequenceGuard() { ops::EndDecompressionSequence(s); }
  } sequenceGuard{sequence};
  HandleGuard data{ops::NewHandleBlock(0)};
  if (!data.h) return kMemFullErr;
  for (std::int32_t n = first; n <= last; ++n) {
    TimeValue t = 0, d = 0;
    ops::MediaSampleNumberToTime(media, n, &t, &d);
    std::int32_t size = 0;
    std::int16_t flags = 0;
    if (OSErr err = ReadSampleAt(media, t, data.h, nullptr, &size, &flags)) return err;
    if (OSErr err = ops::DecompressSequenceFrameData(sequence, *data.h, size, 0)) return err;
  }
  PixMapHandle pm = ops::GetOffscreenPixelMap(world);
  std::int32_t max = 0;
  const OSType raw = FourCharCode("raw ");
  if (OSErr err =
          ops::MaxCompressedSizeFor(pm, &bounds, 32, kCodecLosslessQuality, raw, nullptr, &max))
    return err;
  HandleGuard rawDescription{
      ops::NewHandleBlock(static_cast<BlockSize>(kImageDescriptionHeadSize))};
  if (!rawDescription.h) return kMemFullErr;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(max));
  if (OSErr err = ops::CompressImageInto(pm, &bounds, 32, kCodecLosslessQuality, raw, nullptr,
                                         nullptr, 0, 0, nullptr, nullptr, rawDescription.h,
                                         reinterpret_cast<Ptr>(bytes.data())))
    return err;
  std::int32_t written = 0;
  std::memcpy(&written, *rawDescription.h + 44, 4);
  if (written < 0 || written > max) return kCodecErr;
  out->description.assign(*rawDescription.h,
                          *rawDescription.h + ops::GetHandleBlockSize(rawDescription.h));
  bytes.resize(static_cast<std::size_t>(written));
  out->rebuilt = std::move(bytes);
  return kNoErr;
}

// Fills `out` and returns true when the track shows an image at `time`; false
// with LastMovieError set on failure, or with it 0 when nothing is shown.
bool ImageShownAt(Track track, TimeValue time, ShownImage* out) {
  Media media = ops::GetTrackMediaOf(track);
  if (!media) return false;
  OSType mediaType = 0;
  ops::GetMediaHandlerType(media, &mediaType, nullptr, nullptr);
  if (mediaType != kVideoMediaType) {
    SetLastMovieError(kInvalidMediaErr);
    return false;
  }
  const TimeValue mediaTime = ops::TrackTimeToMediaTimeValue(time, track);
  if (mediaTime < 0) {
    SetLastMovieError(kNoErr);  // an empty edit, or outside the track: no picture
    return false;
  }
  HandleGuard description{ops::NewHandleBlock(0)};
  if (!description.h) {
    SetLastMovieError(kMemFullErr);
    return false;
  }
  std::int32_t size = 0;
  std::int16_t flags = 0;
  if (OSErr err = ReadSampleAt(media, mediaTime, nullptr, description.h, &size, &flags)) {
    SetLastMovieError(err);
    return false;
  }
  const BlockSize descriptionSize = ops::GetHandleBlockSize(description.h);
  if (descriptionSize < static_cast<BlockSize>(kImageDescriptionHeadSize) || size < 0) {
    SetLastMovieError(kBadImageDescriptionErr);
    return false;
  }
  if (flags & kSampleNotSync) {
    const std::int32_t number = ops::MediaTimeToSampleNumber(mediaTime, media);
    if (OSErr err = RebuildShownImage(media, number, description.h, out)) {
      SetLastMovieError(err);
      return false;
    }
  } else {
    out->description.assign(*description.h, *description.h + descriptionSize);
    out->media = media;
    out->mediaTime = mediaTime;
    out->size = size;
    // Descriptions in movie files leave the data size 0; a picture's image
    // carries its own, so that it decodes alone.
    std::memcpy(out->description.data() + 44, &size, 4);
    imaging::SampleLocation location;
    if (size > 0 &&
        imaging::LocateSample(media, ops::MediaTimeToSampleNumber(mediaTime, media), &location) &&
        location.size == static_cast<std::uint32_t>(size) &&
        IsStorableSample(out->description.data(), out->description.size(), location))
      out->sample = std::move(location);
  }
  std::int16_t width = 0, height = 0;
  std::memcpy(&width, out->description.data() + 32, 2);
  std::memcpy(&height, out->description.data() + 34, 2);
  // The track's own size and place in the movie, when it has one.
  Fixed trackWidth = 0, trackHeight = 0;
  ops::GetTrackSize(track, &trackWidth, &trackHeight);
  MatrixRecord matrix{};
  ops::GetTrackMatrixOf(track, &matrix);
  const std::int16_t w = trackWidth > 0 ? ToPixels(trackWidth) : width;
  const std::int16_t h = trackHeight > 0 ? ToPixels(trackHeight) : height;
  const std::int16_t dh = ToPixels(matrix.matrix[2][0]), dv = ToPixels(matrix.matrix[2][1]);
  out->destination =
      Rect{dv, dh, static_cast<std::int16_t>(dv + h), static_cast<std::int16_t>(dh + w)};
  if (out->destination.bottom <= out->destination.top ||
      out->destination.right <= out->destination.left) {
    SetLastMovieError(kBadImageDescriptionErr);
    return false;
  }
  return true;
}

// Reads an image's sample into a handle, which must then hold exactly it.
OSErr ReadImageInto(const ShownImage& image, Handle h) {
  std::int32_t size = 0;
  if (OSErr err = ReadSampleAt(image.media, image.mediaTime, h, nullptr, &size, nullptr))
    return err;
  return size == image.size ? kNoErr : kMalformedMovieErr;
}

// The picture of the images, written straight into its handle. The first
// image's sample is read into the handle itself, at its start, and moved
// to its place, so that its bytes are read once and copied once in memory
// that is already there; the others come through a handle of their own.
PicHandle PictureOf(const std::vector<ShownImage>& images) {
  Rect frame = images.front().destination;
  std::size_t total = kPictureHeaderSize;
  for (const ShownImage& image : images) {
    frame.top = std::min(frame.top, image.destination.top);
    frame.left = std::min(frame.left, image.destination.left);
    frame.bottom = std::max(frame.bottom, image.destination.bottom);
    frame.right = std::max(frame.right, image.destination.right);
    // The bytes themselves are not there yet; any non-null pointer stands for them.
    if (!image.inFile() && !IsStorableImage(image.description.data(), image.description.size(),
                                            &image, image.dataSize())) {
      SetLastMovieError(kMemFullErr);
      return nullptr;
    }
    total += image.inFile() ? SampleItemSize(image.description.size(), image.sample->path.size())
                            : ImageItemSize(image.description.size(), image.dataSize());
    if (total > kMaxPictureSize) {
      SetLastMovieError(kMemFullErr);
      return nullptr;
    }
  }
  HandleGuard picture{ops::NewHandleBlock(static_cast<BlockSize>(total))};
  if (!picture.h) {
    SetLastMovieError(kMemFullErr);
    return nullptr;
  }
  const ShownImage& first = images.front();
  if (first.inMedia() && !first.inFile() && first.size > 0) {
    if (OSErr err = ReadImageInto(first, picture.h)) {
      SetLastMovieError(err);
      return nullptr;
    }
    ops::SetHandleBlockSize(picture.h, static_cast<BlockSize>(total));
    if (OSErr err = ops::LastMemoryError()) {
      SetLastMovieError(err);
      return nullptr;
    }
    const std::size_t firstDataAt = kPictureHeaderSize + ImageItemSize(first.description.size(), 0);
    std::memmove(*picture.h + firstDataAt, *picture.h, first.dataSize());
  }
  HandleGuard scratch;
  auto* out = reinterpret_cast<std::uint8_t*>(*picture.h);
  WritePictureHeader(out, frame, static_cast<std::uint32_t>(total),
                     static_cast<std::uint32_t>(images.size()));
  out += kPictureHeaderSize;
  for (const ShownImage& image : images) {
    if (image.inFile()) {
      out = WriteSampleItem(out, image.description.data(), image.description.size(), *image.sample,
                            image.destination, 0);
      continue;
    }
    out = WriteImageItemHead(out, image.description.data(), image.description.size(),
                             image.dataSize(), nullptr, image.destination, 0);
    if (!image.inMedia()) {
      if (!image.rebuilt.empty()) std::memcpy(out, image.rebuilt.data(), image.rebuilt.size());
    } else if (&image != &first && image.size > 0) {
      if (!scratch.h) scratch.h = ops::NewHandleBlock(0);
      const OSErr err = scratch.h ? ReadImageInto(image, scratch.h) : kMemFullErr;
      if (err) {
        SetLastMovieError(err);
        return nullptr;
      }
      std::memcpy(out, *scratch.h, image.dataSize());
    }
    out += image.dataSize();
  }
  SetLastMovieError(kNoErr);
  PicHandle made = picture.h;
  picture.h = nullptr;
  return made;
}

}  // namespace
}  // namespace lumora::platform::graphics

namespace lumora::platform::ops {

using namespace lumora::platform::graphics;

PicHandle GetTrackPicture(Track track, TimeValue time) {
  ShownImage image;
  if (!ImageShownAt(track, time, &image)) return nullptr;
  if (image.inMedia()) {
    // The next tiles of the track are likely drawn next: they are read,
    // decoded and scaled ahead.
    Media media = ops::GetTrackMediaOf(track);
    const std::int32_t number =
        ops::MediaTimeToSampleNumber(ops::TrackTimeToMediaTimeValue(time, track), media);
    codecs::DescriptionInfo info;
    if (codecs::ParseDescription(image.description.data(), image.description.size(), &info) ==
        kNoErr)
      imaging::DrawAheadAfter(media, number, info);
  }
  // The picture of one track is in the track's own coordinates.
  const std::int16_t dv = image.destination.top, dh = image.destination.left;
  image.destination = Rect{0, 0, static_cast<std::int16_t>(image.destination.bottom - dv),
                           static_cast<std::int16_t>(image.destination.right - dh)};
  // Moved in: a braced list would copy the image's data.
  std::vector<ShownImage> images;
  images.push_back(std::move(image));
  return PictureOf(images);
}

PicHandle GetMoviePicture(Movie movie, TimeValue time) {
  const std::int32_t tracks = CountMovieTracks(movie);
  if (LastMovieError() != kNoErr) return nullptr;  // not a live movie
  std::vector<ShownImage> images;
  for (std::int32_t i = 1; i <= tracks; ++i) {
    Track track = FindIndexedTrack(movie, i, kVideoMediaType, 1 | 4);
    if (!track) break;
    ShownImage image;
    if (ImageShownAt(track, time, &image)) {
      images.push_back(std::move(image));
    } else if (LastMovieError() != kNoErr) {
      return nullptr;
    }
  }
  if (images.empty()) {
    SetLastMovieError(kNoErr);  // nothing shown then: no picture, no error
    return nullptr;
  }
  return PictureOf(images);
}

}  // namespace lumora::platform::ops
