// Transcode sequences between 'raw ' (rows top-down) and 'WRAW' (the same
// pixels with the rows bottom-up, as Windows bitmaps lie).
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
  made.head = codecs::MakeDescriptionHead(*to, info.head.width, info.head.height, depth,
                                          info.head.spatialQuality, info.head.temporalQuality,
                                          info.head.dataSize);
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
  const std::size_t stride = std::size_t(size) / std::size_t(s->height);
  if (stride < std::size_t(s->width) * s->bytesPerPixel) return kCodecDataTooSmallErr;
  const std::size_t used = stride * std::size_t(s->height);
  Ptr p = AllocBlock(static_cast<BlockSize>(used));
  if (!p) return LastMemoryError();
  for (int y = 0; y < s->height; ++y)
    std::memcpy(p + stride * std::size_t(s->height - 1 - y), data + stride * std::size_t(y),
                stride);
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
