/*
 * Draws panorama pictures into offscreen images, reduces and compresses them, and returns the
 * results as a handle of SampleRecord pointers. BuildCylinderPreview draws all tiles, or an
 * imported picture, into one image; BuildCubePreview draws each sample at face size and scales it
 * down through a decompression sequence. Both then go through CompressPreview and
 * NewPreviewRecord. Failures are thrown as result codes, and the scope classes give back what they
 * hold on the way out, until RecordBlock::Release hands the finished block to the caller.
 */
#include "flattener/panorama_preview.h"

#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "flattener/half_scale_blur.h"
#include "flattener/preview_scope.h"
#include "host/handle_lock_guard.h"
#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/image_importer.h"
#include "model/sample_record.h"
#include "model/time_conversion.h"
#include "model/track_object.h"

namespace vrx::flattener {
namespace {

using model::SampleRecord;
using model::TrackObject;

constexpr std::uint32_t kImportQuality = 0x400;
constexpr std::uint32_t kResampleAccuracy = 0x3FF;
constexpr std::int16_t kNextMediaSample = 1;
constexpr lumora::Fixed kRateOne = 0x00010000;
constexpr double kBlurScale = 0.5;

// Falls back to kMemFullErr when the host reports no error, so it does not return and
// NewHandleOrThrow cannot yield null.
void ThrowMemoryFailure() {
  const lumora::OSErr last = host::LastMemoryError();
  ThrowResult(last != 0 ? last : lumora::kMemFullErr);
}

lumora::Handle NewHandleOrThrow(lumora::BlockSize size) {
  lumora::Handle h = host::NewHandleBlock(size);
  if (!h) ThrowMemoryFailure();
  return h;
}

// A handle owned for a scope unless released.
class OwnedHandle {
 public:
  explicit OwnedHandle(lumora::Handle h) : h_(h) {}
  ~OwnedHandle() {
    if (h_) host::DisposeHandleBlock(h_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  lumora::Handle get() const { return h_; }
  // Clears the member so the destructor disposes nothing; the caller owns the handle from here on.
  lumora::Handle release() {
    lumora::Handle h = h_;
    h_ = nullptr;
    return h;
  }

 private:
  lumora::Handle h_;
};

// The blur of one build, begun only when asked for.
class Blur {
 public:
  Blur(bool wanted, lumora::GWorldPtr image) : active_(wanted) {
    // If the begin fails, the constructor throws and C++ does not run the destructor, so
    // EndHalfScaleBlur is called only after a begin that worked.
    if (active_) ThrowResult(BeginHalfScaleBlur(image, scratch_, kBlurScale));
  }
  ~Blur() {
    if (active_) EndHalfScaleBlur(scratch_);
  }
  Blur(const Blur&) = delete;
  Blur& operator=(const Blur&) = delete;
  void Apply() {
    // Does nothing when no blur was asked for, so callers need no test of their own.
    if (active_) ThrowResult(ApplyHalfScaleBlur(scratch_));
  }

 private:
  bool active_;
  HalfScaleBlur scratch_;
};

// Reads the compressed byte count in one copy and keeps no pointer into the unlocked description
// handle.
std::int32_t DataSizeOf(lumora::Handle description) {
  std::int32_t size = 0;
  std::memcpy(&size, *description + offsetof(lumora::ImageDescription, dataSize), sizeof size);
  return size;
}

// Asks for the largest size the codec may need. Depth, quality and codec must be the ones
// CompressPreview uses, or the bound would not fit its buffer.
std::int32_t MaxCompressedSize(const PreviewSettings& settings, const PreviewOffscreen& image) {
  std::int32_t size = 0;
  ThrowResult(host::MaxCompressedSizeFor(
      image.pixels(), &image.bounds(), settings.compression.depth,
      settings.compression.spatialQuality, settings.compression.codecType, nullptr, &size));
  return size;
}

// Compresses the image into a new data block sized to the compressed bytes
// and its own description block; both come back owned by the caller.
void CompressPreview(const PreviewSettings& settings, const PreviewOffscreen& image,
                     std::int32_t maxSize, lumora::Handle& data, lumora::Handle& description) {
  // Starts empty; the compressor fills it, and DataSizeOf reads the byte count from it afterwards.
  OwnedHandle newDescription(NewHandleOrThrow(0));
  OwnedHandle newData(NewHandleOrThrow(lumora::BlockSize(maxSize)));
  {
    // The compressor gets a raw pointer into the block, which must not move meanwhile. The lock
    // ends before the block is resized.
    HandleLockGuard lock(newData.get());
    ThrowResult(host::CompressImageInto(image.pixels(), &image.bounds(), settings.compression.depth,
                                        settings.compression.spatialQuality,
                                        settings.compression.codecType, nullptr, nullptr, 0, 0,
                                        nullptr, nullptr, newDescription.get(), *newData.get()));
  }
  const std::int32_t size = DataSizeOf(newDescription.get());
  // The count comes from the description, so it is checked against the buffer before it is used as
  // a block size.
  if (size < 0 || size > maxSize) throw ResultCode{lumora::kParamErr};
  // NewPreviewRecord takes the sample size from the handle size, so the unused tail must go: 12500
  // bytes used of 40000 reserved must leave a 12500-byte block.
  host::SetHandleBlockSize(newData.get(), lumora::BlockSize(size));
  ThrowResult(host::LastMemoryError());
  // Both handles are released only after the last step that can throw, so the outputs are set
  // together or not at all.
  data = newData.release();
  description = newDescription.release();
}

// A preview record over its own data and description; -108 when it cannot
// be made (the handles are then disposed).
SampleRecord* NewPreviewRecord(TrackObject* owner, lumora::Handle data, lumora::Handle description,
                               lumora::TimeValue trackTime, lumora::TimeValue mediaTime,
                               lumora::TimeValue durationPerSample) {
  // Ownership is taken at once, so a failed allocation disposes both handles; they are let go only
  // when the record exists to hold them.
  OwnedHandle ownedData(data), ownedDescription(description);
  auto* record = new (std::nothrow)
      SampleRecord(owner, data, description, trackTime, mediaTime, durationPerSample,
                   std::int32_t(host::GetHandleBlockSize(data)), 0, 1);
  if (!record) throw ResultCode{lumora::kMemFullErr};
  ownedData.release();
  ownedDescription.release();
  return record;
}

void DrawTrackPicture(TrackObject* track, lumora::TimeValue time, const lumora::Rect& where) {
  lumora::PicHandle picture = host::GetTrackPicture(track->track, time);
  ThrowResult(host::LastMovieError());
  if (!picture) return;  // nothing is shown then
  const lumora::OSErr err = host::DrawPictureIn(picture, &where);
  // Disposed before the drawing error is thrown, so the picture is not lost on a failed draw.
  host::DisposePictureData(picture);
  ThrowResult(err);
}

// Searches forward from the given time; -1 remains the answer if the host stores nothing.
lumora::TimeValue NextSampleTime(TrackObject* track, lumora::TimeValue time) {
  lumora::TimeValue next = -1;
  host::NextInterestingTrackTime(track->track, kNextMediaSample, time, kRateOne, &next, nullptr);
  return next;
}

// A duration in the track's movie time as units of its media, whose time
// scale the preview track shares.
lumora::TimeValue InMediaUnits(TrackObject* track, lumora::TimeValue movieTime) {
  const lumora::TimeScale movieScale = host::GetMovieTimeScaleValue(track->movie);
  const lumora::TimeScale mediaScale = host::GetMediaTimeScaleValue(track->GetMedia());
  // A scale that is not positive cannot be converted with, so the time is returned unchanged.
  // Otherwise 1200 units at 600 per second become 60 units at 30 per second.
  if (movieScale <= 0 || mediaScale <= 0 || movieScale == mediaScale) return movieTime;
  return model::ConvertTimeValue(movieTime, movieScale, mediaScale);
}

// Rounding and division by the divisor need one of at least 1.
std::uint16_t CheckedDivisor(const PreviewSettings& settings) {
  if (settings.divisor <= 0) throw ResultCode{lumora::kParamErr};
  return std::uint16_t(settings.divisor);
}

// A one-slot record block that owns its records until released.
class RecordBlock {
 public:
  explicit RecordBlock(std::int32_t count)
      : block_(NewHandleOrThrow(lumora::BlockSize(count) * lumora::BlockSize(sizeof(void*)))) {
    // Cleared slots read as null records, so a block that a failed build left half filled can be
    // disposed: deleting null does nothing.
    if (count > 0) std::memset(*block_, 0, std::size_t(count) * sizeof(void*));
  }
  ~RecordBlock() { DisposePreviewRecords(block_); }
  RecordBlock(const RecordBlock&) = delete;
  RecordBlock& operator=(const RecordBlock&) = delete;
  // Passes the record to the block. The index is not checked and must be below the count given to
  // the constructor.
  void Store(std::int32_t index, SampleRecord* record) {
    std::memcpy(*block_ + std::size_t(index) * sizeof record, &record, sizeof record);
  }
  lumora::Handle Release() {
    lumora::Handle h = block_;
    // DisposePreviewRecords returns at once on null, so the destructor leaves the released block
    // alone.
    block_ = nullptr;
    return h;
  }

 private:
  lumora::Handle block_;
};

}  // namespace

// The handle's size is the only record of the count: 24 bytes with 8-byte pointers are 3 slots.
std::int32_t PreviewRecordCount(lumora::Handle block) {
  if (!block) return 0;
  return std::int32_t(host::GetHandleBlockSize(block) / lumora::BlockSize(sizeof(void*)));
}

SampleRecord* PreviewRecordAt(lumora::Handle block, std::int32_t index) {
  SampleRecord* record = nullptr;
  // An index outside the block gives null, the same answer as an empty slot.
  if (index < 0 || index >= PreviewRecordCount(block)) return nullptr;
  std::memcpy(&record, *block + std::size_t(index) * sizeof record, sizeof record);
  return record;
}

void DisposePreviewRecords(lumora::Handle block) {
  if (!block) return;
  // The records go first, since their pointers are stored in the handle disposed below.
  for (std::int32_t i = 0; i < PreviewRecordCount(block); ++i) delete PreviewRecordAt(block, i);
  host::DisposeHandleBlock(block);
}

// Produces one record for the whole panorama and sets width and height to the size of its image,
// which the caller needs for the preview track.
lumora::Handle BuildCylinderPreview(const PreviewSettings& settings, TrackObject* imageTrack,
                                    std::uint32_t imageWidth, std::uint32_t imageHeight,
                                    std::uint16_t tilesX, std::uint16_t tilesY, std::int32_t& width,
                                    std::int32_t& height) {
  PortSaver port;
  lumora::Rect previewBounds{};
  std::optional<model::ImageImporter> importer;
  if (settings.importImage) {
    importer.emplace(settings.imageFile);
    // An imported picture sets the preview size itself, and the divisor is not used.
    importer->GetNaturalBounds(previewBounds);
  } else {
    const std::uint16_t divisor = CheckedDivisor(settings);
    // Division truncates: a width of 2498 with a divisor of 4 gives 624.
    previewBounds = {0, 0, std::int16_t(std::int16_t(imageHeight) / divisor),
                     std::int16_t(std::int16_t(imageWidth) / divisor)};
  }
  PreviewOffscreen preview(previewBounds);
  width = previewBounds.right;
  height = previewBounds.bottom;
  preview.MakeCurrent();
  // A tile without a picture draws nothing, so the background must be set beforehand.
  host::EraseRectangle(&previewBounds);
  Blur blur(settings.blur != 0, preview.image());

  if (importer) {
    lumora::Rect natural{};
    importer->GetNaturalBounds(natural);
    importer->Draw(natural, previewBounds, kImportQuality);
  } else {
    if (tilesX == 0 || tilesY == 0) throw ResultCode{lumora::kMalformedMovieErr};
    const lumora::Rect imageBounds{0, 0, std::int16_t(imageHeight), std::int16_t(imageWidth)};
    // The tile rectangle stays in full-size coordinates: a width of 2496 with 24 tiles gives 104
    // per tile.
    const auto tileWidth = std::int16_t(imageWidth / tilesX);
    const auto tileHeight = std::int16_t(imageHeight / tilesY);
    lumora::Rect tile{0, 0, tileHeight, tileWidth};
    lumora::TimeValue t = 0;
    for (std::uint16_t row = 0; row < tilesY; ++row) {
      for (std::uint16_t column = 0; column < tilesX; ++column) {
        lumora::Rect mapped = tile;
        // Only the copy is scaled, so rounding in one tile is not carried to the next.
        host::MapRectangle(&mapped, &imageBounds, &previewBounds);
        DrawTrackPicture(imageTrack, t, mapped);
        // One sample holds one tile, so time moves on with the column, row after row.
        t = NextSampleTime(imageTrack, t);
        host::OffsetRectangle(&tile, tileWidth, 0);
      }
      // Back to the left edge and one row down: 24 tiles of 104 move the rectangle by -2496.
      host::OffsetRectangle(&tile, std::int16_t(-tileWidth * tilesX), tileHeight);
    }
  }
  // Has to follow all the drawing and precede compression, as it works on the finished image.
  blur.Apply();

  lumora::Handle data = nullptr, description = nullptr;
  CompressPreview(settings, preview, MaxCompressedSize(settings, preview), data, description);
  // The single sample starts at 0 and lasts as long as the image track, expressed in media units.
  const lumora::TimeValue duration = InMediaUnits(imageTrack, imageTrack->GetDuration());
  RecordBlock block(1);
  block.Store(0, NewPreviewRecord(imageTrack, data, description, 0, 0, duration));
  return block.Release();
}

// Makes one record per image sample. Every face passes through the same two offscreens, so only
// its compressed data is kept.
lumora::Handle BuildCubePreview(const PreviewSettings& settings, TrackObject* imageTrack,
                                std::int32_t faceWidth, std::int32_t faceHeight, std::int32_t count,
                                std::int32_t& width, std::int32_t& height) {
  if (count < 0) throw ResultCode{lumora::kParamErr};
  const std::uint16_t divisor = CheckedDivisor(settings);
  const lumora::TimeValue trackDuration = imageTrack->GetDuration();
  // Truncated, so 100 units over 6 samples give 16 each; the test avoids dividing by a count of 0.
  const lumora::TimeValue perSample = count > 0 ? trackDuration / count : 0;
  PortSaver port;
  const lumora::Rect faceBounds{0, 0, std::int16_t(faceHeight), std::int16_t(faceWidth)};
  const lumora::Rect previewBounds{
      0, 0, std::int16_t(RoundToMultipleOf4(std::uint32_t(faceHeight), divisor)),
      std::int16_t(RoundToMultipleOf4(std::uint32_t(faceWidth), divisor))};
  width = previewBounds.right;
  height = previewBounds.bottom;
  PreviewOffscreen face(faceBounds);
  PreviewOffscreen preview(previewBounds);
  // One bound serves every round because image size and settings do not change.
  const std::int32_t maxSize = MaxCompressedSize(settings, preview);
  RecordBlock block(count);

  OwnedHandle faceDescription(NewHandleOrThrow(lumora::BlockSize(lumora::kImageDescriptionSize)));
  // Describes the face offscreen's pixels as an image, so they can be fed to the decompressor like
  // a frame.
  ThrowResult(host::DescribePixelMapImage(face.pixels(), faceDescription.get()));
  lumora::MatrixRecord matrix{};
  // This matrix does the reduction: it maps the full face onto the preview rectangle.
  ThrowResult(host::MapRectangleMatrix(&faceBounds, &previewBounds, &matrix));
  // Declared after the offscreens and the description, so it is destroyed before them, also when a
  // later step throws.
  struct Sequence {
    lumora::Word id = 0;
    ~Sequence() { host::EndDecompressionSequence(id); }
  } sequence;
  ThrowResult(host::BeginDecompressionSequence(&sequence.id, faceDescription.get(), preview.image(),
                                               nullptr, &matrix, lumora::kSrcCopyMode, nullptr, 0,
                                               kResampleAccuracy, nullptr));
  Blur blur(settings.blur != 0, preview.image());

  lumora::TimeValue t = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    face.MakeCurrent();
    DrawTrackPicture(imageTrack, t, faceBounds);
    ThrowResult(host::DecompressSequenceFrameData(sequence.id, host::GetPixelMapBase(face.pixels()),
                                                  DataSizeOf(faceDescription.get()), 0));
    blur.Apply();
    lumora::Handle data = nullptr, description = nullptr;
    CompressPreview(settings, preview, maxSize, data, description);
    // Keeps the start in track time as it is and converts the media time and duration to media
    // units.
    block.Store(i, NewPreviewRecord(imageTrack, data, description, t, InMediaUnits(imageTrack, t),
                                    InMediaUnits(imageTrack, perSample)));
    // Moves on only after the record has been made, since the record needs its own start time.
    t = NextSampleTime(imageTrack, t);
  }
  return block.Release();
}

}  // namespace vrx::flattener
