// Still images: the bound of a compressed image, compressing one pixel map,
// describing a pixel map's own bytes, and drawing one compressed image.
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/decoder.h"
#include "codecs/encoder.h"
#include "codecs/image_description.h"
#include "core/faults.h"
#include "core/ops.h"
#include "graphics/picture_recorder.h"
#include "imaging/draw_ahead.h"
#include "imaging/image_drawing.h"
#include "imaging/sample_files.h"
#include "imaging/still_image.h"

namespace lumora::platform::imaging {
namespace {

// The decoder of the last description drawn, kept for the next image of the
// same kind (tiles and pictures draw many images of one description).
struct DecoderCache {
  // The DescriptionKey bytes the kept decoder was opened for. It is only compared while a decoder
  // exists, so a reset decoder may leave an old key behind.
  std::vector<std::uint8_t> key;
  std::unique_ptr<codecs::Decoder> decoder;
  ImageDrawer drawer;
  SampleBytes sampleBytes;  // the last sample read from its file
};

// Draws share this one decoder, drawer and sample buffer, so they must run one after another, not
// side by side.
DecoderCache& Cache() {
  static DecoderCache cache;
  return cache;
}

}  // namespace

OSErr CheckTransferMode(std::int16_t mode, RgnHandle mask) {
  if (mask) return kCodecUnimplementedErr;  // no caller draws through a mask
  if (mode != kSrcCopyMode && mode != kDitherCopyMode) return kCodecUnimplementedErr;
  return kNoErr;
}

OSErr SourceView(PixMapHandle pm, const Rect* rect, codecs::Picture* view,
                 codecs::Palette* palette) {
  // A handle is a pointer to a pointer, so both levels are tested before **pm is read.
  if (!pm || !*pm) return kParamErr;
  return codecs::ViewOfPixMap(**pm, rect, view, palette);
}

// Uses a picture drawn ahead when one fits, else decodes with the cached decoder. A drawing that
// succeeds is also handed to the picture recorder, except for a sample drawn ahead, which is taken
// only while no recording is open.
OSErr DrawCompressedImage(const std::uint8_t* data, const SampleLocation* sample,
                          ImageDescriptionHandle description, PixMapHandle destination,
                          const Rect* source, const Rect* target, std::int16_t mode,
                          RgnHandle mask) {
  // One of the two must be given. If both are, the sample's bytes replace `data` further down.
  if ((!data && !sample) || !destination || !*destination) return kParamErr;
  if (OSErr err = CheckTransferMode(mode, mask)) return err;
  codecs::DescriptionInfo info;
  if (OSErr err = codecs::ReadDescription(description, &info)) return err;
  const Rect where = target ? *target : (*destination)->bounds;
  if (IsEmptyRect(where)) return kEmptyRectErr;
  if (source && IsEmptyRect(*source)) return kEmptyRectErr;
  // The length is checked while it is still signed: cast to size_t, -1 would become a huge size.
  if (info.head.dataSize <= 0) return kCodecDataTooSmallErr;
  if (sample && std::uint32_t(info.head.dataSize) != sample->size) return kBadPictureErr;
  const auto dataSize = static_cast<std::size_t>(info.head.dataSize);

  DecoderCache& cache = Cache();
  // The key serves both the search for a drawn-ahead picture and the decoder cache. It is moved
  // into the cache below, so it must not be read after that.
  std::vector<std::uint8_t> key = DescriptionKey(info);
  const PixMap& map = **destination;
  // A sample drawn into a recording is recorded with its bytes, so it is read.
  const bool recording = graphics::RecordingOpen();
  // Drawn-ahead pictures stand for the whole image on a 32-bit map; a source rectangle or another
  // depth always goes through the decoder.
  if (!source && map.pixelSize == 32) {
    const int width = where.right - where.left, height = where.bottom - where.top;
    // The shape holds sizes, not the target's position: a target from 10 to 110 and one from 0 to
    // 100 both give width 100, so one picture can serve either place.
    const DrawShape shape{
        info.head.width, info.head.height, width, height,
        DrawFlags(info.head.width, info.head.height, width, height, kCodecHighQuality)};
    // Noted before the lookup, so hits and misses are noted alike.
    NoteDraw(key, shape);
    const codecs::Picture* done = nullptr;
    if (!sample)
      done = TakeDrawnAhead(key, data, dataSize, shape);
    else if (!recording)
      done = TakeDrawnAheadSample(key, *sample, shape);
    if (done) {
      if (ShouldFail(FaultKind::kCodec)) {  // the decode this image stands for
        // Treated like a failed decode below: the decoder is dropped and the next decode opens a
        // new one.
        cache.decoder.reset();
        return kCodecErr;
      }
      if (OSErr e = ImageDrawer::DrawScaled(*done, map, where)) return e;
      if (!sample)
        graphics::RecordCompressedImage(*description, static_cast<std::size_t>(info.head.idSize),
                                        data, dataSize, source, where, mode);
      return kNoErr;
    }
  }
  if (sample) {
    // Read here: kept for the next sample, so that reading costs no fresh memory.
    FileState state;
    if (OSErr err = ReadLocatedSample(*sample, &cache.sampleBytes, &state)) return err;
    // `data` now points into the cache's buffer, so it holds only until the next sample is read
    // there.
    data = cache.sampleBytes.data();
  }
  if (!cache.decoder || cache.key != key) {
    // The old decoder goes before the new one is opened, and the key is replaced only after Open
    // succeeds, so the old decoder can never be used for a new description.
    cache.decoder.reset();
    if (OSErr err = codecs::Decoder::Open(info, &cache.decoder)) return err;
    cache.key = std::move(key);
  }
  codecs::Picture image;
  OSErr err = cache.decoder->Decode(data, dataSize, &image);
  if (err) {
    cache.decoder.reset();  // a decoder that failed may hold a broken state
    return err;
  }
  if (OSErr e = cache.drawer.Draw(image, source, map, where, kCodecHighQuality)) return e;
  // Recorded only after the drawing succeeded, and as the compressed bytes with their description
  // rather than as decoded pixels.
  graphics::RecordCompressedImage(*description, static_cast<std::size_t>(info.head.idSize), data,
                                  dataSize, source, where, mode);
  return kNoErr;
}

}  // namespace lumora::platform::imaging

namespace lumora::platform::ops {

using namespace lumora::platform::imaging;

OSErr MaxCompressedSizeFor(PixMapHandle pm, const Rect* rect, std::int16_t depth,
                           std::uint32_t quality, OSType type, Component codec,
                           std::int32_t* size) {
  if (!size) return kParamErr;
  *size = 0;
  codecs::Picture view;
  codecs::Palette palette;
  if (OSErr err = SourceView(pm, rect, &view, &palette)) return err;
  const codecs::CodecType* t = codecs::FindCodecType(type);
  if (!t || !codecs::CanEncode(*t)) return kNoCodecErr;
  // Uncompressed images are exactly their pixels; the others get a bound.
  const int bytesPerPixel = depth == 24 ? 3 : depth == 16 ? 2 : 4;
  // For 'raw ' at 10 by 4 pixels, depth 16 gives 10 * 2 * 4 = 80 bytes and depth 32 gives 160;
  // depths other than 16 and 24 count 4 bytes a pixel. The product is taken in 64 bits so the
  // check below sees its true value.
  const std::int64_t bound = type == FourCharCode("raw ")
                                 ? std::int64_t{view.width} * bytesPerPixel * view.height
                                 : codecs::MaxCompressedSize(view.width, view.height);
  if (bound > INT32_MAX) return kCodecSizeErr;
  *size = static_cast<std::int32_t>(bound);
  return kNoErr;
}

OSErr CompressImageInto(PixMapHandle pm, const Rect* rect, std::int16_t depth,
                        std::uint32_t quality, OSType type, Component codec, CTabHandle colors,
                        std::int32_t flags, std::int32_t bufferSize, ProcAddress flush,
                        ProcAddress progress, ImageDescriptionHandle description, Ptr data) {
  if (!description || !data) return kParamErr;
  codecs::Picture view;
  codecs::Palette palette;
  if (OSErr err = SourceView(pm, rect, &view, &palette)) return err;
  codecs::EncoderSettings settings;
  settings.codecType = type;
  settings.depth = depth;
  settings.spatialQuality = quality;
  std::unique_ptr<codecs::Encoder> encoder;
  if (OSErr err = codecs::Encoder::Open(settings, view.width, view.height, &encoder)) return err;
  // Encoding goes to a buffer of its own, so the caller's memory is not touched until the result
  // is known to fit.
  std::vector<std::uint8_t> bytes;
  bool key = false;
  if (OSErr err = encoder->Encode(view, false, &bytes, &key)) return err;
  // A bufferSize of zero or less states no limit; the caller's buffer must then hold
  // MaxCompressedSize bytes.
  const std::int64_t room =
      bufferSize > 0 ? bufferSize : codecs::MaxCompressedSize(view.width, view.height);
  if (static_cast<std::int64_t>(bytes.size()) > room) return kCodecErr;
  codecs::DescriptionInfo info = encoder->Description();
  info.head.dataSize = static_cast<std::int32_t>(bytes.size());
  // The description is written before the pixels are copied, so if this fails `data` is still
  // unchanged.
  if (OSErr err = codecs::WriteDescription(description, info)) return err;
  std::memcpy(data, bytes.data(), bytes.size());
  return kNoErr;
}

OSErr DescribePixelMapImage(PixMapHandle pm, ImageDescriptionHandle description) {
  if (!description) return kParamErr;
  codecs::Picture view;
  codecs::Palette palette;
  if (OSErr err = SourceView(pm, nullptr, &view, &palette)) return err;
  const PixMap& map = **pm;
  // Counts whole rows with their padding: 25 pixels of 32 bits take 100 bytes, but with rows of
  // 104 bytes and a height of 10 the size is 1040, not 1000.
  const std::int64_t bytes = std::int64_t{RowBytesOf(map)} * view.height;
  const codecs::CodecType* raw = codecs::FindCodecType(FourCharCode("raw "));
  codecs::DescriptionInfo info;
  info.head =
      codecs::MakeDescriptionHead(*raw, view.width, view.height, map.pixelSize,
                                  kCodecLosslessQuality, 0, static_cast<std::int32_t>(bytes));
  if (map.pixelSize == 8) {
    // The map's own colour table travels with the description.
    int count = 256;
    // ctSize is one less than the number of entries, so 15 gives 16 colours. The clamp keeps an
    // odd ctSize within 1 to 256, and a map without a table keeps 256.
    if (map.pmTable && *map.pmTable)
      count = std::clamp(reinterpret_cast<const ColorTable*>(*map.pmTable)->ctSize + 1, 1, 256);
    info.head.clutID = 0;
    info.extensions = codecs::ColorTableBytes(palette.data(), count);
  }
  return codecs::WriteDescription(description, info);
}

OSErr DecompressImageInto(Ptr data, ImageDescriptionHandle description, PixMapHandle destination,
                          const Rect* source, const Rect* target, std::int16_t mode,
                          RgnHandle mask) {
  if (!data) return kParamErr;
  return DrawCompressedImage(reinterpret_cast<const std::uint8_t*>(data), nullptr, description,
                             destination, source, target, mode, mask);
}

}  // namespace lumora::platform::ops
