// Decompression sequences: frames of one description decoded and drawn into
// a port through a scale-and-translate matrix.
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <cmath>
#include <memory>

#include "codecs/decoder.h"
#include "codecs/image_description.h"
#include "core/ops.h"
#include "graphics/current_port.h"
#include "graphics/port.h"
#include "imaging/image_drawing.h"
#include "imaging/sequence_table.h"
#include "imaging/still_image.h"

namespace lumora::platform::imaging {
namespace {

// Decodes frames that share a description and draws them into one port. Both ways of beginning go
// through Begin, which checks the arguments, opens a decoder and lets Place work out the
// destination from the matrix and source rectangle. Each frame call then finds the state by its
// id, decodes, and draws to that stored destination. Changing the matrix or description goes
// through Place again, since the destination is not worked out per frame.
struct DecompressionSequence {
  std::unique_ptr<codecs::Decoder> decoder;
  // Not owned: the port may be disposed of while the sequence lives, so each frame looks up its
  // pixel map anew.
  GWorldPtr port = nullptr;
  // When false, source is unused and the whole image is drawn.
  bool hasSource = false;
  Rect source{};
  MatrixRecord matrix{};
  Rect destination{};
  std::uint32_t accuracy = 0;
  ImageDrawer drawer;
};

SequenceTable<DecompressionSequence>& Sequences() {
  static SequenceTable<DecompressionSequence> table;
  return table;
}

// The scale entries have 16 fraction bits and the corner entry has 30, so these are all 1.0.
MatrixRecord Identity() {
  MatrixRecord m{};
  m.matrix[0][0] = 1 << 16;
  m.matrix[1][1] = 1 << 16;
  m.matrix[2][2] = 1 << 30;
  return m;
}

// The destination of the source rectangle under a matrix that only scales
// (by positive factors) and translates; kCodecUnimplementedErr for others.
OSErr MapThrough(const MatrixRecord& m, const Rect& s, Rect* out) {
  const auto& a = m.matrix;
  if (a[0][1] != 0 || a[1][0] != 0 || a[0][2] != 0 || a[1][2] != 0 || a[2][2] != (1 << 30) ||
      a[0][0] <= 0 || a[1][1] <= 0)
    return kCodecUnimplementedErr;
  const double sx = a[0][0] / 65536.0, sy = a[1][1] / 65536.0;
  const double tx = a[2][0] / 65536.0, ty = a[2][1] / 65536.0;
  // The edges are rounded, not the width, so rectangles that share an edge still meet after
  // mapping. With a scale of 0.5 and an offset of 10, a source from 0 to 101 maps to 10 and 60.5,
  // which rounds to 61.
  const double left = std::lround(s.left * sx + tx), right = std::lround(s.right * sx + tx);
  const double top = std::lround(s.top * sy + ty), bottom = std::lround(s.bottom * sy + ty);
  // Positive factors keep left before right and top before bottom, so one limit for each edge is
  // enough.
  if (left < -32768 || right > 32767 || top < -32768 || bottom > 32767) return kCodecSizeErr;
  *out = Rect{static_cast<std::int16_t>(top), static_cast<std::int16_t>(left),
              static_cast<std::int16_t>(bottom), static_cast<std::int16_t>(right)};
  // A small source can round away to nothing: 3 pixels at a scale of 0.1 map to 0 and 0.3, both 0.
  return IsEmptyRect(*out) ? static_cast<OSErr>(kEmptyRectErr) : static_cast<OSErr>(kNoErr);
}

OSErr Place(DecompressionSequence* s, const MatrixRecord* matrix) {
  // A null matrix keeps the one stored before.
  if (matrix) s->matrix = *matrix;
  const ImageDescription& h = s->decoder->Description().head;
  // Rect takes top, left, bottom, right, so the height comes before the width.
  const Rect whole{0, 0, h.height, h.width};
  return MapThrough(s->matrix, s->hasSource ? s->source : whole, &s->destination);
}

OSErr Begin(Word* out, ImageDescriptionHandle description, Ptr data, std::int32_t dataSize,
            GWorldPtr port, const Rect* source, const MatrixRecord* matrix, std::int16_t mode,
            RgnHandle mask, std::uint32_t accuracy) {
  if (!out) return kParamErr;
  *out = 0;
  if (OSErr err = CheckTransferMode(mode, mask)) return err;
  codecs::DescriptionInfo info;
  if (OSErr err = codecs::ReadDescription(description, &info)) return err;
  // The data is only checked for its size here, not decoded; null means that none was given.
  if (data && dataSize <= 0) return kCodecDataTooSmallErr;
  auto s = std::make_unique<DecompressionSequence>();
  // A null port is settled now, so later changes of the current port do not move the sequence.
  s->port = port ? port : graphics::CurrentPort();
  if (!graphics::IsLivePort(s->port)) return kParamErr;
  if (source) {
    if (IsEmptyRect(*source)) return kEmptyRectErr;
    s->hasSource = true;
    s->source = *source;
  }
  // Set before Place, so that a null matrix draws at the source's own coordinates.
  s->matrix = Identity();
  s->accuracy = accuracy;
  // The decoder must be open before Place, which reads the image size from it.
  if (OSErr err = codecs::Decoder::Open(info, &s->decoder)) return err;
  if (OSErr err = Place(s.get(), matrix)) return err;
  *out = Sequences().Add(std::move(s));
  return kNoErr;
}

}  // namespace
}  // namespace lumora::platform::imaging

namespace lumora::platform::ops {

using namespace lumora::platform::imaging;

OSErr BeginDecompressionSequence(Word* out, ImageDescriptionHandle description, GWorldPtr port,
                                 const Rect* source, const MatrixRecord* matrix, std::int16_t mode,
                                 RgnHandle mask, std::int32_t flags, std::uint32_t accuracy,
                                 Component codec) {
  return Begin(out, description, nullptr, 0, port, source, matrix, mode, mask, accuracy);
}

OSErr BeginDecompressionWithData(Word* out, ImageDescriptionHandle description, Ptr data,
                                 std::int32_t dataSize, GWorldPtr port, const Rect* source,
                                 const MatrixRecord* matrix, std::int16_t mode, RgnHandle mask,
                                 std::int32_t flags, std::uint32_t accuracy, Component codec) {
  return Begin(out, description, data, dataSize, port, source, matrix, mode, mask, accuracy);
}

OSErr DecompressSequenceFrameData(Word sequence, Ptr data, std::int32_t dataSize,
                                  std::int32_t flags) {
  DecompressionSequence* s = Sequences().Find(sequence);
  if (!s) return kParamErr;
  if (!data) return kParamErr;
  if (dataSize <= 0) return kCodecDataTooSmallErr;
  PixMap* map = graphics::PixMapOf(s->port);
  if (!map) return kParamErr;  // the port was disposed
  codecs::Picture image;
  if (OSErr err = s->decoder->Decode(reinterpret_cast<const std::uint8_t*>(data),
                                     static_cast<std::size_t>(dataSize), &image))
    return err;
  // Uncompressed images are read in place: those in a port's pixels may be
  // read a little past their end.
  const auto* first = reinterpret_cast<const std::uint8_t*>(data);
  // The first plane pointing into the caller's data shows that the decoder made no copy; otherwise
  // readSlack stays as the decoder left it.
  if (image.data[0] >= first && image.data[0] < first + dataSize)
    image.readSlack = graphics::ReadableAfterPortPixels(data, static_cast<std::size_t>(dataSize));
  return s->drawer.Draw(image, s->hasSource ? &s->source : nullptr, *map, s->destination,
                        s->accuracy);
}

OSErr SetDecompressionSequenceParams(Word sequence, ImageDescriptionHandle description,
                                     const MatrixRecord* matrix) {
  DecompressionSequence* s = Sequences().Find(sequence);
  if (!s) return kParamErr;
  if (description) {
    codecs::DescriptionInfo info;
    if (OSErr err = codecs::ReadDescription(description, &info)) return err;
    // Opened apart from the one in use, so that a description that fails leaves the old decoder in
    // place.
    std::unique_ptr<codecs::Decoder> decoder;
    if (OSErr err = codecs::Decoder::Open(info, &decoder)) return err;
    s->decoder = std::move(decoder);
  }
  // Needed even without a new matrix: with no source rectangle, the destination follows the new
  // description's size. A source rectangle given at the beginning stays in force.
  return Place(s, matrix);
}

OSErr EndDecompressionSequence(Word sequence) {
  // Id 0 stands for no sequence, as Begin leaves it on failure, and ending it succeeds.
  if (sequence == 0) return kNoErr;
  return Sequences().Remove(sequence) ? static_cast<OSErr>(kNoErr) : static_cast<OSErr>(kParamErr);
}

}  // namespace lumora::platform::ops
