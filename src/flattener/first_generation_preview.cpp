/*
 * Renders a small picture of a panorama scene, or of an image file, into an offscreen and stores
 * it at the end of the panorama sample. The pixels are optionally blurred and compressed, and the
 * compressed image is then played back inside a picture recording, so the stored entry holds a
 * complete picture. The big-endian helpers read the stored description and the entry headers. The
 * sample data is changed only after the new picture exists, so a failure while drawing or
 * compressing leaves the old preview in place.
 */
#include "flattener/first_generation_preview.h"

#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <cstring>
#include <optional>

#include "flattener/half_scale_blur.h"
#include "flattener/preview_scope.h"
#include "host/handle_lock_guard.h"
#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/blur_filter.h"
#include "model/image_importer.h"
#include "model/track_object.h"

namespace vrx::flattener {
namespace {

constexpr std::uint32_t kImportQuality = 0x400;
constexpr std::int16_t kNextMediaSample = 1;
constexpr lumora::Fixed kRateOne = 0x00010000;
constexpr lumora::OSType kPreviewEntry = lumora::FourCharCode("lrpc");
constexpr std::size_t kEntryHeader = 8;

// Falls back to kMemFullErr when no error was recorded, so a null handle still ends in a throw.
void ThrowMemoryFailure() {
  const lumora::OSErr last = host::LastMemoryError();
  ThrowResult(last != 0 ? last : lumora::kMemFullErr);
}

// Owns one handle block for a scope, so a throw from a later step releases it too. Copying is
// barred because two owners would dispose the same block twice.
class OwnedHandle {
 public:
  explicit OwnedHandle(lumora::BlockSize size) : h_(host::NewHandleBlock(size)) {
    if (!h_) ThrowMemoryFailure();
  }
  ~OwnedHandle() { host::DisposeHandleBlock(h_); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  lumora::Handle get() const { return h_; }

 private:
  lumora::Handle h_;
};

// Owns a picture that may be null: callers test get() before they draw or measure it.
class Picture {
 public:
  explicit Picture(lumora::PicHandle picture) : picture_(picture) {}
  ~Picture() {
    if (picture_) host::DisposePictureData(picture_);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  lumora::PicHandle get() const { return picture_; }

 private:
  lumora::PicHandle picture_;
};

// A null picture without a movie error is skipped, which leaves the erased background showing in
// that tile's place.
void DrawTrackPicture(model::TrackObject* track, lumora::TimeValue time,
                      const lumora::Rect& where) {
  Picture picture(host::GetTrackPicture(track->track, time));
  ThrowResult(host::LastMovieError());
  if (!picture.get()) return;
  ThrowResult(host::DrawPictureIn(picture.get(), &where));
}

// The scene's tiles in track order, left to right and top to bottom.
void DrawScene(model::TrackObject* scene, const lumora::Rect& previewBounds, std::uint32_t width,
               std::uint32_t height, std::uint16_t tilesX, std::uint16_t tilesY) {
  // Both counts are divisors below, so zero has to be refused here.
  if (tilesX == 0 || tilesY == 0) throw ResultCode{lumora::kMalformedMovieErr};
  const lumora::Rect sceneBounds{0, 0, std::int16_t(height), std::int16_t(width)};
  // The division truncates: a scene 1000 wide in 3 tiles gives tiles of 333, and the last pixel
  // column belongs to none of them.
  const auto tileWidth = std::int16_t(std::int16_t(width) / tilesX);
  const auto tileHeight = std::int16_t(std::int16_t(height) / tilesY);
  lumora::Rect tile{0, 0, tileHeight, tileWidth};
  lumora::TimeValue t = 0;
  for (std::uint16_t row = 0; row < tilesY; ++row) {
    for (std::uint16_t column = 0; column < tilesX; ++column) {
      // The tile itself stays in scene coordinates and only a copy is scaled, so rounding does not
      // add up along a row. With a scene 2000 wide and a preview 500 wide, the tile from 500 to
      // 1000 lands on 125 to 250.
      lumora::Rect mapped = tile;
      host::MapRectangle(&mapped, &sceneBounds, &previewBounds);
      DrawTrackPicture(scene, t, mapped);
      lumora::TimeValue next = -1;
      host::NextInterestingTrackTime(scene->track, kNextMediaSample, t, kRateOne, &next, nullptr);
      t = next;
      host::OffsetRectangle(&tile, tileWidth, 0);
    }
    // Steps back by the tiles' own total width, not the scene's, so each row starts at 0 again
    // despite the truncation: 3 tiles of 333 go back 999.
    host::OffsetRectangle(&tile, std::int16_t(-tileWidth * tilesX), tileHeight);
  }
}

// Reads the field in host order, unlike the stored sample data, and copies it bytewise so that
// alignment does not matter.
std::int32_t DataSizeOf(lumora::Handle description) {
  std::int32_t size = 0;
  std::memcpy(&size, *description + offsetof(lumora::ImageDescription, dataSize), sizeof size);
  return size;
}

}  // namespace

std::uint32_t ReadBigEndian32(const void* at) {
  const auto* b = static_cast<const std::uint8_t*>(at);
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) |
         std::uint32_t(b[3]);
}

std::uint16_t ReadBigEndian16(const void* at) {
  const auto* b = static_cast<const std::uint8_t*>(at);
  return std::uint16_t((b[0] << 8) | b[1]);
}

void WriteBigEndian32(void* at, std::uint32_t value) {
  auto* b = static_cast<std::uint8_t*>(at);
  b[0] = std::uint8_t(value >> 24);
  b[1] = std::uint8_t(value >> 16);
  b[2] = std::uint8_t(value >> 8);
  b[3] = std::uint8_t(value);
}

// Entries are stepped over by their own size. In 100 bytes with a 64-byte entry first, the second
// starts at 64; if it has the preview type and a size of 36, those bytes are cut out and 64
// remain.
void RemovePreviewEntry(lumora::Handle sampleData) {
  const lumora::BlockSize size = host::GetHandleBlockSize(sampleData);
  for (lumora::BlockSize at = 0; at + lumora::BlockSize(kEntryHeader) <= size;) {
    const std::uint32_t entrySize = ReadBigEndian32(*sampleData + at);
    const std::uint32_t type = ReadBigEndian32(*sampleData + at + 4);
    if (entrySize < kEntryHeader || entrySize > size - at) return;
    if (type == kPreviewEntry) {
      ThrowResult(host::DeleteBytesInHandle(sampleData, at, entrySize));
      return;
    }
    at += entrySize;
  }
}

void BuildFirstGenPreview(const PreviewSettings& settings, model::TrackObject* sceneTrack,
                          lumora::Handle description, lumora::Handle sampleData) {
  if (!description ||
      host::GetHandleBlockSize(description) < lumora::BlockSize(kPanoramaDescriptionSize) ||
      !sampleData)
    throw ResultCode{lumora::kParamErr};
  const lumora::Ptr d = *description;
  // Only the low 16 bits of the stored 32-bit field count: 0x00010300 gives 0x0300.
  const std::uint32_t sceneWidth = ReadBigEndian32(d + kSceneWidthAt) & 0xFFFF;
  const std::uint32_t sceneHeight = ReadBigEndian32(d + kSceneHeightAt) & 0xFFFF;
  const std::uint16_t tilesX = ReadBigEndian16(d + kSceneTilesXAt);
  const std::uint16_t tilesY = ReadBigEndian16(d + kSceneTilesYAt);

  // Declared before the importer and the offscreen, so it is destroyed after both, on a throw as
  // well.
  PortSaver port;
  lumora::Rect bounds{};
  std::optional<model::ImageImporter> importer;
  // An image file sets the preview's size by its natural bounds, and the divisor is not consulted.
  // A scene of 2496 by 768 with a divisor of 4 gives a preview of 624 by 192.
  if (settings.importImage) {
    importer.emplace(settings.imageFile);
    importer->GetNaturalBounds(bounds);
  } else {
    if (settings.divisor <= 0) throw ResultCode{lumora::kParamErr};
    const auto divisor = std::uint16_t(settings.divisor);
    bounds = {0, 0, std::int16_t(std::int16_t(sceneHeight) / divisor),
              std::int16_t(std::int16_t(sceneWidth) / divisor)};
  }
  PreviewOffscreen preview(bounds);
  host::SetCurrentGWorld(preview.image(), nullptr);
  // Clears the pixels first, because tiles without a picture and truncated edges are not drawn
  // over.
  host::EraseRectangle(&bounds);
  if (importer) {
    lumora::Rect natural{};
    importer->GetNaturalBounds(natural);
    importer->Draw(natural, bounds, kImportQuality);
  } else {
    DrawScene(sceneTrack, bounds, sceneWidth, sceneHeight, tilesX, tilesY);
  }
  if (settings.blur) model::BlurPixelMap(preview.image());

  // Compress with any compressor of the codec type.
  std::int32_t maxSize = 0;
  // The upper bound sizes the output block before compression, since the compressor writes through
  // a bare pointer.
  ThrowResult(host::MaxCompressedSizeFor(preview.pixels(), &bounds, settings.compression.depth,
                                         settings.compression.spatialQuality,
                                         settings.compression.codecType, nullptr, &maxSize));
  OwnedHandle imageDescription(0);
  OwnedHandle data(lumora::BlockSize(maxSize > 0 ? maxSize : 0));
  {
    // The block must not move while the compressor holds its address. The lock ends with this
    // scope, before the block is resized below.
    HandleLockGuard lock(data.get());
    ThrowResult(host::CompressImageInto(preview.pixels(), &bounds, settings.compression.depth,
                                        settings.compression.spatialQuality,
                                        settings.compression.codecType, nullptr, nullptr, 0, 0,
                                        nullptr, nullptr, imageDescription.get(), *data.get()));
  }
  // The real length is known only from the description the compressor filled in. It is checked
  // against the allocated bound before the block is cut down to it.
  const std::int32_t compressed = DataSizeOf(imageDescription.get());
  if (compressed < 0 || compressed > maxSize) throw ResultCode{lumora::kParamErr};
  host::SetHandleBlockSize(data.get(), lumora::BlockSize(compressed));
  ThrowResult(host::LastMemoryError());

  // The picture of the compressed image drawn over the preview rectangle.
  ThrowResult(host::OpenPictureRecording(&bounds));
  // The result is kept and thrown only after the recording has been closed and its picture has an
  // owner; throwing at once would leave the recording open.
  lumora::OSErr drawn = 0;
  {
    HandleLockGuard lock(data.get());
    drawn = host::DecompressImageInto(*data.get(), imageDescription.get(), preview.pixels(),
                                      nullptr, &bounds, lumora::kDitherCopyMode, nullptr);
  }
  Picture picture(host::ClosePictureRecording());
  ThrowResult(drawn);
  if (!picture.get()) {
    const lumora::OSErr why = host::LastDrawingError();
    throw ResultCode{why != 0 ? why : lumora::kMemFullErr};
  }

  // The old entry goes; the new one ends the sample.
  RemovePreviewEntry(sampleData);
  const lumora::BlockSize pictureSize = host::GetHandleBlockSize(picture.get());
  // Keeps the entry size, picture plus 8 header bytes, within a signed 32-bit value: 0x7FFFFFF0 +
  // 8 is 0x7FFFFFF8.
  if (pictureSize > 0x7FFFFFF0) throw ResultCode{lumora::kMemFullErr};
  std::uint8_t header[kEntryHeader];
  WriteBigEndian32(header, std::uint32_t(pictureSize + kEntryHeader));
  WriteBigEndian32(header + 4, kPreviewEntry);
  ThrowResult(host::AppendBytesToHandle(header, kEntryHeader, sampleData));
  // Growing the sample data can move memory, so the picture is locked while its bytes are the
  // source of the copy.
  HandleLockGuard lock(picture.get());
  ThrowResult(host::AppendBytesToHandle(*picture.get(), pictureSize, sampleData));
}

}  // namespace vrx::flattener
