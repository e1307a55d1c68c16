// The picture of what a track or a movie shows at a time: the compressed
// image of the video sample shown then, recorded as a picture without
// decoding it.
#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/movie_error.h"
#include "core/ops.h"
#include "graphics/picture_format.h"
#include "memory/blocks.h"

namespace lumora::platform::graphics {
namespace {

constexpr OSType kVideoMediaType = FourCharCode("vide");

// Disposes a handle at the end of a scope.
struct HandleGuard {
  Handle h;
  ~HandleGuard() {
    if (h) ops::DisposeHandleBlock(h);
  }
};

// The compressed image a video track shows at a track time, with where it
// lands in movie coordinates.
struct ShownImage {
  std::vector<std::uint8_t> description;
  std::vector<std::uint8_t> data;
  Rect destination{};
};

std::int16_t ToPixels(Fixed f) {
  return static_cast<std::int16_t>(std::clamp(f >> 16, -32768, 32767));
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
  HandleGuard data{ops::NewHandleBlock(0)};
  HandleGuard description{ops::NewHandleBlock(0)};
  if (!data.h || !description.h) {
    SetLastMovieError(kMemFullErr);
    return false;
  }
  std::int32_t size = 0, descriptionIndex = 0, count = 0;
  TimeValue sampleTime = 0, duration = 0;
  std::int16_t flags = 0;
  if (OSErr err = ops::ReadMediaSample(media, data.h, 0, &size, mediaTime, &sampleTime, &duration,
                                       description.h, &descriptionIndex, 1, &count, &flags)) {
    SetLastMovieError(err);
    return false;
  }
  const BlockSize descriptionSize = ops::GetHandleBlockSize(description.h);
  const BlockSize dataSize = ops::GetHandleBlockSize(data.h);
  if (descriptionSize < static_cast<BlockSize>(kImageDescriptionHeadSize) || size < 0 ||
      size > dataSize) {
    SetLastMovieError(kBadImageDescriptionErr);
    return false;
  }
  out->description.assign(*description.h, *description.h + descriptionSize);
  out->data.assign(*data.h, *data.h + size);
  // Descriptions in movie files leave the data size 0; a picture's image
  // carries its own, so that it decodes alone.
  std::memcpy(out->description.data() + 44, &size, 4);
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

PicHandle PictureOf(const std::vector<ShownImage>& images) {
  Rect frame = images.front().destination;
  for (const ShownImage& image : images) {
    frame.top = std::min(frame.top, image.destination.top);
    frame.left = std::min(frame.left, image.destination.left);
    frame.bottom = std::max(frame.bottom, image.destination.bottom);
    frame.right = std::max(frame.right, image.destination.right);
  }
  PictureWriter writer(frame);
  for (const ShownImage& image : images)
    if (!writer.AddImage(image.description.data(), image.description.size(), image.data.data(),
                         image.data.size(), nullptr, image.destination, 0)) {
      SetLastMovieError(kMemFullErr);
      return nullptr;
    }
  const std::vector<std::uint8_t> bytes = writer.Finish();
  PicHandle picture =
      memory::NewHandleFromBytes(bytes.data(), static_cast<BlockSize>(bytes.size()));
  SetLastMovieError(picture ? kNoErr : kMemFullErr);
  return picture;
}

}  // namespace
}  // namespace lumora::platform::graphics

namespace lumora::platform::ops {

using namespace lumora::platform::graphics;

PicHandle GetTrackPicture(Track track, TimeValue time) {
  ShownImage image;
  if (!ImageShownAt(track, time, &image)) return nullptr;
  // The picture of one track is in the track's own coordinates.
  const std::int16_t dv = image.destination.top, dh = image.destination.left;
  image.destination = Rect{0, 0, static_cast<std::int16_t>(image.destination.bottom - dv),
                           static_cast<std::int16_t>(image.destination.right - dh)};
  return PictureOf({image});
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
