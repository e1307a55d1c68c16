// Difference frames as frames that decode alone: the image a difference
// frame shows, rebuilt from the key frame before it and stored uncompressed.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace lumora::platform::exporter {

// Decodes the samples of `media` from the key frame at or before sample
// `last` up to it, and puts the image shown as an uncompressed 32-bit 'raw '
// image into `data` (resized; *size its byte count) with its description in
// `description` (resized).
OSErr RebuildShownImage(Media media, std::int32_t last, Handle data, Handle description,
                        std::int32_t* size);

}  // namespace lumora::platform::exporter
