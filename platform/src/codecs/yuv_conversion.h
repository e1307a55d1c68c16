// 32-bit ARGB pixels to the full-range 4:2:0 YCbCr that JPEG codes (JFIF,
// BT.601 weights), our own instead of libswscale's: each chroma sample is
// the colour of its 2 x 2 pixels averaged before it is converted, as JFIF
// subsamples, where libswscale filters the chroma rows with the cubic
// filter of its flags. Pictures of odd sizes repeat their last column and
// row. Fixed point, the same bytes on any thread.
#pragma once

#include "codecs/pixels.h"

namespace lumora::platform::codecs {

// True when the conversion from `source` into `destination` is ours: ARGB of
// the same size into YUVJ420P.
bool IsOwnYuvConversion(const Picture& source, const Picture& destination);

// Converts (IsOwnYuvConversion must hold). Reads exactly the source's pixels.
void ArgbToFullRangeYuv420(const Picture& source, const Picture& destination);

}  // namespace lumora::platform::codecs
