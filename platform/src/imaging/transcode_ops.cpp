// Transcode sequences between 'raw ' and 'WRAW'. 'raw ' rows run top-down
// with pixels A,R,G,B (32), R,G,B (24) or big-endian xRGB 1-5-5-5 (16);
// 'WRAW' holds the same image as a Windows bitmap does: rows bottom-up, each
// padded to 4 bytes, pixels B,G,R,A (32), B,G,R (24) or little-endian
// 1-5-5-5 (16) -- which is also how ffmpeg reads 'WRAW'.
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <cstring>
#include <memory>
#include <set>

#include "codecs/codec_table.h"
#include "codecs/image_description.h"
#include "core/ops.h"
#include "imaging/sequence_table.h"

namespace lumora::platform::imaging {
namespace {

struct TranscodeSequence {
  int width = 0, height = 0, bytesPerPixel = 0;
  bool toWindows = true;
  std::set<Ptr> frames;  // given out and not yet disposed
  ~TranscodeSequence() {
    for (Ptr p : frames) ops::FreeBlock(p);
  }
};

SequenceTable<TranscodeSequence>& Sequences() {
  static SequenceTable<TranscodeSequence> table;
  return table;
}

constexpr OSType kRaw = FourCharCode("raw ");
constexpr OSType kWindowsRaw = FourCharCode("WRAW");

}  // namespace
}  // namespace lumora::platform::imaging

namespace lumora::platform::ops {

using namespace lumora::platform::imaging;

OSErr BeginTranscodeSequence(ImageDescriptionHandle source, OSType type,
                             ImageDescriptionHandle* destination, Word* out) {
  if (!destination || !out) return kParamErr;
  *destination = nullptr;
  *out = 0;
  codecs::DescriptionInfo info;
  if (OSErr err = codecs::ReadDescription(source, &info)) return err;
  const OSType from = info.head.cType;
  if (!((from == kRaw && type == kWindowsRaw) || (from == kWindowsRaw && type == kRaw)))
    return kCodecUnimplementedErr;
  const int depth = info.head.depth;
  if (depth != 32 && depth != 24 && depth != 16) return kCodecUnimplementedErr;
  const codecs::CodecType* to = codecs::FindCodecType(type);
  codecs::DescriptionInfo made;
  // The data size of a frame in the destination's row layout.
  const std::int64_t row = std::int64_t{info.head.width} * (depth / 8);
  const std::int64_t stride = type == kWindowsRaw ? (row + 3) / 4 * 4 : row;
  made.head = codecs::MakeDescriptionHead(*to, info.head.width, info.head.height, depth,
                                          info.head.spatialQuality, info.head.temporalQuality,
                                          static_cast<std::int32_t>(stride * info.head.height));
  Handle h = NewHandleBlock(0);
  if (!h) return LastMemoryError();
  if (OSErr err = codecs::WriteDescription(h, made)) {
    DisposeHandleBlock(h);
    return err;
  }
  auto s = std::make_unique<TranscodeSequence>();
  s->width = info.head.width;
  s->height = info.head.height;
  s->bytesPerPixel = depth / 8;
  s->toWindows = type == kWindowsRaw;
  *destination = h;
  *out = Sequences().Add(std::move(s));
  return kNoErr;
}

OSErr TranscodeFrameData(Word sequence, Ptr data, std::int32_t size, Ptr* out,
                         std::int32_t* outSize) {
  TranscodeSequence* s = Sequences().Find(sequence);
  if (!s || !data || !out || !outSize) return kParamErr;
  *out = nullptr;
  *outSize = 0;
  if (size <= 0) return kCodecDataTooSmallErr;
  const std::size_t row = std::size_t(s->width) * s->bytesPerPixel;
  const std::size_t stride = std::size_t(size) / std::size_t(s->height);
  if (stride < row) return kCodecDataTooSmallErr;
  const std::size_t outStride = s->toWindows ? (row + 3) / 4 * 4 : row;
  const std::size_t used = outStride * std::size_t(s->height);
  Ptr p = AllocClearedBlock(static_cast<BlockSize>(used));
  if (!p) return LastMemoryError();
  const int n = s->bytesPerPixel;
  for (int y = 0; y < s->height; ++y) {
    const auto* from = reinterpret_cast<const std::uint8_t*>(data) + stride * std::size_t(y);
    auto* to = reinterpret_cast<std::uint8_t*>(p) + outStride * std::size_t(s->height - 1 - y);
    // Each pixel's bytes reversed: ARGB <-> BGRA, RGB <-> BGR, and the two
    // bytes of a 16-bit pixel swapped.
    for (int x = 0; x < s->width; ++x)
      for (int k = 0; k < n; ++k) to[x * n + k] = from[x * n + (n - 1 - k)];
  }
  s->frames.insert(p);
  *out = p;
  *outSize = static_cast<std::int32_t>(used);
  return kNoErr;
}

OSErr DisposeTranscodedFrame(Word sequence, Ptr frame) {
  TranscodeSequence* s = Sequences().Find(sequence);
  if (!s) return kParamErr;
  if (!frame) return kNoErr;
  if (!s->frames.erase(frame)) return kParamErr;
  FreeBlock(frame);
  return kNoErr;
}

OSErr EndTranscodeSequence(Word sequence) {
  if (sequence == 0) return kNoErr;
  return Sequences().Remove(sequence) ? static_cast<OSErr>(kNoErr) : static_cast<OSErr>(kParamErr);
}

}  // namespace lumora::platform::ops
