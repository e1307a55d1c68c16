/*
 * Turns a difference frame into an image that stands alone. It walks back through the sample flags
 * to a key frame, decodes from there up to the wanted sample into one offscreen image, and
 * compresses that image losslessly as 'raw ' into the caller's handles. Guards release the
 * temporary handles, the offscreen image and the decompression sequence on every return. On an
 * error the caller's handles may already have been resized or partly filled.
 */
#include "exporter/difference_frames.h"

#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <cstring>

#include "core/ops.h"

namespace lumora::platform::exporter {
namespace {

constexpr std::int16_t kSampleNotSync = 1;

struct HandleGuard {
  Handle h;
  ~HandleGuard() {
    if (h) ops::DisposeHandleBlock(h);
  }
};

// Reads sample `number`; its bytes only when `data` is given.
OSErr ReadSample(Media media, std::int32_t number, Handle data, Handle description,
                 std::int32_t* size, std::int16_t* flags) {
  TimeValue time = 0, duration = 0;
  ops::MediaSampleNumberToTime(media, number, &time, &duration);
  if (OSErr err = ops::LastMovieError()) return err;
  std::int32_t descriptionIndex = 0, count = 0;
  return ops::ReadMediaSample(media, data, 0, size, time, nullptr, nullptr, description,
                              &descriptionIndex, 1, &count, flags);
}

}  // namespace

OSErr RebuildShownImage(Media media, std::int32_t last, Handle data, Handle description,
                        std::int32_t* size) {
  std::int32_t first = last;
  // Passing no data handle makes this a look at the flags alone. Sample 1 is taken as the start
  // without a look: with last = 3 and samples 2 and 3 both difference frames, the loop reads 3,
  // then 2, and ends with first = 1.
  for (; first > 1; --first) {
    std::int32_t bytes = 0;
    std::int16_t flags = 0;
    if (OSErr err = ReadSample(media, first, nullptr, nullptr, &bytes, &flags)) return err;
    if (!(flags & kSampleNotSync)) break;
  }
  HandleGuard source{ops::NewHandleBlock(0)};
  // Made only when the first handle exists, so the one test below covers both allocations.
  HandleGuard frame{source.h ? ops::NewHandleBlock(0) : nullptr};
  if (!frame.h) return kMemFullErr;
  std::int32_t bytes = 0;
  std::int16_t flags = 0;
  // The description of the last sample sets the image size and opens the sequence for the whole
  // run of samples.
  if (OSErr err = ReadSample(media, last, nullptr, source.h, &bytes, &flags)) return err;
  // The handle must hold a full ImageDescription before its fields are read through the cast.
  if (ops::GetHandleBlockSize(source.h) < BlockSize(kImageDescriptionSize))
    return kBadImageDescriptionErr;
  const auto* head = reinterpret_cast<const ImageDescription*>(*source.h);
  if (head->width <= 0 || head->height <= 0) return kBadImageDescriptionErr;
  const Rect bounds{0, 0, head->height, head->width};

  GWorldPtr world = nullptr;
  if (OSErr err = ops::NewOffscreenImage(&world, 32, &bounds, nullptr, nullptr, 0)) return err;
  struct WorldGuard {
    GWorldPtr w;
    ~WorldGuard() { ops::DisposeOffscreen(w); }
  } worldGuard{world};
  Word sequence = 0;
  if (OSErr err = ops::BeginDecompressionSequence(&sequence, source.h, world, nullptr, nullptr, 0,
                                                  nullptr, 0, kCodecHighQuality, nullptr))
    return err;
  // Declared after the offscreen image's guard, so it is destroyed first: the sequence ends while
  // the image it draws into still exists.
  struct SequenceGuard {
    Word s;
    ~SequenceGuard() { ops::EndDecompressionSequence(s); }
  } sequenceGuard{sequence};
  // The order matters, since each difference frame changes the image left by the samples before
  // it.
  for (std::int32_t n = first; n <= last; ++n) {
    if (OSErr err = ReadSample(media, n, frame.h, nullptr, &bytes, &flags)) return err;
    if (OSErr err = ops::DecompressSequenceFrameData(sequence, *frame.h, bytes, 0)) return err;
  }

  PixMapHandle pm = ops::GetOffscreenPixelMap(world);
  const OSType raw = FourCharCode("raw ");
  std::int32_t max = 0;
  if (OSErr err =
          ops::MaxCompressedSizeFor(pm, &bounds, 32, kCodecLosslessQuality, raw, nullptr, &max))
    return err;
  // Room for the largest possible result is made first, because the compressor writes straight
  // through *data; the handle is cut to the real size afterwards.
  ops::SetHandleBlockSize(data, max);
  if (OSErr err = ops::LastMemoryError()) return err;
  ops::SetHandleBlockSize(description, BlockSize(kImageDescriptionSize));
  if (OSErr err = ops::LastMemoryError()) return err;
  if (OSErr err = ops::CompressImageInto(pm, &bounds, 32, kCodecLosslessQuality, raw, nullptr,
                                         nullptr, 0, 0, nullptr, nullptr, description, *data))
    return err;
  const std::int32_t written = reinterpret_cast<const ImageDescription*>(*description)->dataSize;
  // The size comes from the description the compressor filled in, so it is checked against the
  // buffer before it is used as a length.
  if (written < 0 || written > max) return kCodecErr;
  ops::SetHandleBlockSize(data, written);
  *size = written;
  return ops::LastMemoryError();
}

}  // namespace lumora::platform::exporter
