// Compression sequences: frames of one size from pixel maps, coded with the
// sequence's quality, key frame rate and data rate.
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <cstring>
#include <memory>
#include <vector>

#include "codecs/encoder.h"
#include "codecs/image_description.h"
#include "core/ops.h"
#include "imaging/sequence_table.h"
#include "imaging/still_image.h"

namespace lumora::platform::imaging {
namespace {

// Codes frames of one size into a buffer that the sequence owns. Beginning a sequence opens an
// encoder for the size of the source view and files the state in a table under an id; each frame
// call finds it by that id, encodes, and hands out a pointer to the buffer. Ending removes the
// state, so the caller must be done with the last frame's data and the description by then.
struct CompressionSequence {
  std::unique_ptr<codecs::Encoder> encoder;
  ImageDescriptionHandle description = nullptr;  // ours
  // Refilled by each frame, so a pointer given out for one frame must not be used after the next
  // is coded.
  std::vector<std::uint8_t> data;
  int width = 0, height = 0;
  ~CompressionSequence() {
    if (description) ops::DisposeHandleBlock(description);
  }
};

SequenceTable<CompressionSequence>& Sequences() {
  static SequenceTable<CompressionSequence> table;
  return table;
}

}  // namespace
}  // namespace lumora::platform::imaging

namespace lumora::platform::ops {

using namespace lumora::platform::imaging;

OSErr BeginImageCompressionSequence(Word* out, PixMapHandle source, const Rect* rect, OSType type,
                                    Component codec, std::int16_t depth,
                                    std::uint32_t spatialQuality, std::uint32_t temporalQuality,
                                    std::int32_t keyFrameRate, std::uint32_t dataRate,
                                    std::uint32_t frameDuration,
                                    ImageDescriptionHandle* description) {
  // Both outputs are cleared after this check and set only at the end, so a failed begin leaves no
  // id or handle with the caller.
  if (!out || !description) return kParamErr;
  *out = 0;
  *description = nullptr;
  codecs::Picture view;
  codecs::Palette palette;
  // The source serves only to fix the frame size here; none of its pixels are coded yet.
  if (OSErr err = SourceView(source, rect, &view, &palette)) return err;
  codecs::EncoderSettings settings;
  settings.codecType = type;
  settings.depth = depth;
  settings.spatialQuality = spatialQuality;
  settings.temporalQuality = temporalQuality;
  settings.keyFrameRate = keyFrameRate;
  settings.dataRate = dataRate;
  settings.frameDuration = frameDuration;
  // From here on the state owns what is opened, so the early returns below also dispose of the
  // description through its destructor.
  auto s = std::make_unique<CompressionSequence>();
  s->width = view.width;
  s->height = view.height;
  if (OSErr err = codecs::Encoder::Open(settings, view.width, view.height, &s->encoder)) return err;
  s->description = NewHandleBlock(0);
  if (!s->description) return LastMemoryError();
  if (OSErr err = codecs::WriteDescription(s->description, s->encoder->Description())) return err;
  *description = s->description;
  *out = Sequences().Add(std::move(s));
  return kNoErr;
}

OSErr CompressImageSequenceFrame(Word sequence, PixMapHandle source, const Rect* rect,
                                 std::int32_t flags, Ptr* data, std::int32_t* dataSize,
                                 std::int16_t* notSync) {
  CompressionSequence* s = Sequences().Find(sequence);
  if (!s || !data || !dataSize) return kParamErr;
  codecs::Picture view;
  codecs::Palette palette;
  if (OSErr err = SourceView(source, rect, &view, &palette)) return err;
  // The encoder was opened for one size, so a frame of another size is refused before it gets
  // there.
  if (view.width != s->width || view.height != s->height) return kParamErr;
  bool key = false;
  if (OSErr err = s->encoder->Encode(view, (flags & 1) != 0, &s->data, &key)) return err;
  *data = reinterpret_cast<Ptr>(s->data.data());
  *dataSize = static_cast<std::int32_t>(s->data.size());
  // A key frame reports 0; the caller may pass null if it does not need to know.
  if (notSync) *notSync = key ? 0 : kFrameNotSync;
  // The description tells the size of the last frame, as a still's does.
  reinterpret_cast<ImageDescription*>(*s->description)->dataSize = *dataSize;
  return kNoErr;
}

OSErr EndImageCompressionSequence(Word sequence) {
  // Id 0 is what a failed begin leaves, so ending it succeeds; another id that is not in the table
  // gives kParamErr.
  if (sequence == 0) return kNoErr;
  return Sequences().Remove(sequence) ? static_cast<OSErr>(kNoErr) : static_cast<OSErr>(kParamErr);
}

}  // namespace lumora::platform::ops
