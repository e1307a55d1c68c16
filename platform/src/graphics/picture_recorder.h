// Picture recording as the image decompressor sees it. While a recording is
// open (OpenPictureRecording .. ClosePictureRecording), every compressed image
// that DecompressImageInto draws is also handed here, so that the picture can
// draw it again later, scaled into any rectangle.
#pragma once

#include <lumora/types.h>

#include <cstddef>
#include <cstdint>

namespace lumora::platform::graphics {

// True while a picture is being recorded.
bool RecordingOpen();

// Adds one compressed image to the open recording; does nothing when none is
// open. `description` is the image description as it lies in memory (host
// order, `descriptionSize` bytes, at least 86), `data` its compressed data.
// `source` is the part of the image drawn (nullptr = all of it) and
// `destination` the rectangle it was drawn into, in the coordinates of the
// recording's frame. A failure to store it (no memory) is kept and reported by
// ClosePictureRecording, so the caller need not check anything.
void RecordCompressedImage(const void* description, std::size_t descriptionSize, const void* data,
                           std::size_t dataSize, const Rect* source, const Rect& destination,
                           std::int16_t mode = 0);

}  // namespace lumora::platform::graphics
