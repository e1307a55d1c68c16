// Picture recording, drawing and disposal.
#include <lumora/result_codes.h>

#include <vector>

#include "core/ops.h"
#include "graphics/picture_format.h"
#include "graphics/picture_recording.h"
#include "graphics/port.h"
#include "graphics/region.h"
#include "imaging/still_image.h"
#include "memory/blocks.h"

namespace lumora::platform::graphics {
namespace {

// Parses the picture in a handle; the result points into the handle's bytes.
OSErr ParseHandle(PicHandle picture, ParsedPicture* out) {
  // The liveness test comes before the lookup, so a stale handle ends as kBadPictureErr and its
  // bytes are not touched.
  memory::HandleBlock* block = memory::IsLive(picture) ? memory::Lookup(picture) : nullptr;
  if (!block) return kBadPictureErr;
  return ParsePicture(reinterpret_cast<const std::uint8_t*>(block->data),
                      static_cast<std::size_t>(block->size), out);
}

}  // namespace
}  // namespace lumora::platform::graphics

namespace lumora::platform::ops {

using namespace lumora::platform::graphics;

// The frame is checked here because BeginRecording takes it as given. A kParamErr can mean a null
// frame or a recording that is already open.
OSErr OpenPictureRecording(const Rect* frame) {
  if (!frame) return kParamErr;
  if (IsEmptyRect(*frame)) return kEmptyRectErr;
  return BeginRecording(*frame);
}

// The recording ends whatever happens afterwards: if the handle can't be allocated, the picture is
// lost and a new recording can be opened. A null result leaves its reason in the last drawing
// error.
PicHandle ClosePictureRecording() {
  std::vector<std::uint8_t> bytes;
  if (OSErr err = EndRecording(&bytes)) {
    SetLastDrawingError(err);
    return nullptr;
  }
  PicHandle picture = NewHandleBlock(static_cast<BlockSize>(bytes.size()));
  if (!picture) {
    SetLastDrawingError(kMemFullErr);
    return nullptr;
  }
  CopyBytes(bytes.data(), *picture, static_cast<BlockSize>(bytes.size()));
  // Clears an error left by an earlier drawing operation, so that the stored value belongs to this
  // call.
  SetLastDrawingError(kNoErr);
  return picture;
}

void DisposePictureData(PicHandle picture) {
  if (picture) DisposeHandleBlock(picture);
}

// Image rectangles are stored in frame coordinates, so each is mapped from the picture's frame to
// the destination before drawing. Drawing stops at the first failure, and images drawn before it
// stay in the port.
OSErr DrawPictureIn(PicHandle picture, const Rect* destination) {
  if (!destination) return kParamErr;
  if (IsEmptyRect(*destination)) return kEmptyRectErr;
  ParsedPicture parsed;
  if (OSErr err = ParseHandle(picture, &parsed)) return err;
  // Everything is checked before anything is drawn; the parsed images point
  // into the picture's handle, which nothing below resizes.
  OpaqueGWorld& port = CurrentPortRecord();
  for (const PictureImage& image : parsed.images) {
    Rect where = image.destination;
    MapRectangle(&where, &parsed.frame, destination);
    if (IsEmptyRect(where)) continue;  // scaled down to nothing
    // The draw call takes its description as a handle, so each image gets a temporary copy that
    // lives for one pass of the loop.
    Handle description = NewHandleBlock(static_cast<BlockSize>(image.description.size()));
    if (!description) return kMemFullErr;
    CopyBytes(image.description.data(), *description,
              static_cast<BlockSize>(image.description.size()));
    // For a sample item the data pointer is null and the location is passed instead; for an
    // embedded image it is the other way round.
    const OSErr err = imaging::DrawCompressedImage(
        image.data, image.sample ? &*image.sample : nullptr, description, &port.pixMapPtr,
        image.hasSource ? &image.source : nullptr, &where, image.mode, nullptr);
    // Disposed before the error is looked at, so a failed draw does not leak the copy.
    DisposeHandleBlock(description);
    if (err) return err;
  }
  return kNoErr;
}

// The whole picture is parsed, not just its header, so a damaged item makes this fail too. The
// frame is written only on success.
OSErr GetPictureFrame(PicHandle picture, Rect* frame) {
  if (!frame) return kParamErr;
  ParsedPicture parsed;
  if (OSErr err = ParseHandle(picture, &parsed)) return err;
  *frame = parsed.frame;
  return kNoErr;
}

}  // namespace lumora::platform::ops
