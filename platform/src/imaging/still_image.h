// Checks shared by the image operations.
#pragma once

#include <lumora/imaging_types.h>
#include <lumora/types.h>

#include "codecs/pixels.h"
#include "imaging/sample_files.h"

namespace lumora::platform::imaging {

// Copy and dither-copy are drawn; masks and other modes are refused with
// kCodecUnimplementedErr rather than drawn wrongly.
OSErr CheckTransferMode(std::int16_t mode, RgnHandle mask);

// A view of a pixel map handle's pixels (null rectangle = all of them).
OSErr SourceView(PixMapHandle pm, const Rect* rect, codecs::Picture* view,
                 codecs::Palette* palette);

// Draws one compressed image as DecompressImageInto does: its bytes at
// `data`, or the sample of a file (`sample`, data null), which is read only
// when no tile drawn ahead stands for it.
OSErr DrawCompressedImage(const std::uint8_t* data, const SampleLocation* sample,
                          ImageDescriptionHandle description, PixMapHandle destination,
                          const Rect* source, const Rect* target, std::int16_t mode,
                          RgnHandle mask);

}  // namespace lumora::platform::imaging
