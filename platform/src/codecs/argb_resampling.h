// Our own resampling of 32-bit ARGB pixels, for the two filters the highest
// accuracies stand for:
//   - shrinking: the exact area average. Each result pixel is the mean of
//     the source area it covers, source pixels cut by its edges counted by
//     the fraction of them inside, in integers (no rounding of weights), and
//     rounded once at the end;
//   - enlarging: the cubic convolution libswscale's bicubic filter uses
//     (B = 0, C = 0.6), with 14-bit weights, clamped at the picture's edges.
// Both are separable; large pictures are done in bands of rows side by side
// (codecs/band_pool.h). The same setup on the same pixels always gives the
// same result, on any thread and however the bands fall.
#pragma once

#include <lumora/types.h>

#include "codecs/pixels.h"

namespace lumora::platform::codecs {

enum class ArgbFilter { kNone, kArea, kCubic };

// The filter that resamples `source` into `destination` for these libswscale
// flags, or kNone when libswscale must: both ARGB, SWS_AREA for a size that
// does not grow on either side (and whose area sums fit 32 bits), SWS_BICUBIC
// for one that does not shrink on either side; the same size is not ours.
ArgbFilter OwnArgbFilter(const Picture& source, const Picture& destination, int flags);

// Resamples with that filter. Reads exactly the source's pixels and writes
// exactly the destination's.
OSErr ResampleArgb(const Picture& source, const Picture& destination, ArgbFilter filter);

// The part of that result from (left, top) of part's size, into `part`: the
// same pixels as the whole result has there, at the cost of the part only
// (a picture drawn far larger than the little of it that shows). `whole`
// gives only the result's size.
OSErr ResampleArgbPart(const Picture& source, const Picture& whole, const Picture& part, int left,
                       int top, ArgbFilter filter);

}  // namespace lumora::platform::codecs
