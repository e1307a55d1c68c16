// Checks shared by the image operations.
#pragma once

#include <lumora/imaging_types.h>
#include <lumora/types.h>

#include "codecs/pixels.h"

namespace lumora::platform::imaging {

// Copy and dither-copy are drawn; masks and other modes are refused with
// kCodecUnimplementedErr rather than drawn wrongly.
OSErr CheckTransferMode(std::int16_t mode, RgnHandle mask);

// A view of a pixel map handle's pixels (null rectangle = all of them).
OSErr SourceView(PixMapHandle pm, const Rect* rect, codecs::Picture* view,
                 codecs::Palette* palette);

}  // namespace lumora::platform::imaging
