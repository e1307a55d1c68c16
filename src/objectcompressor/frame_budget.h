// The data rate that the views are coded at, so that the whole output comes
// near the target size: the rate of the compression settings covers the
// output, and the bytes that are not frames (the other tracks' media, the
// movie resource with its sample tables) come out of the frames' share. When
// no frame rate was measured, each coded view stands for one view duration.
#pragma once

#include <lumora/image_compression.h>
#include <lumora/types.h>

#include <cstdint>

#include "objectcompressor/object_compressor_globals.h"

namespace vrx::objectcompressor {

// Bytes of the output besides the frames: the other tracks' media, the
// header and an estimate of the movie resource for `imageSamples` samples.
std::int64_t OutputOverhead(const ObjectMovieInfo& info, std::int64_t imageSamples);

// Changes `rate` for coding the views: the frame duration of one view when
// frameRate is 0, and the data rate less the overhead spread over the image
// media's duration (never below a tenth of the rate: past that the target
// cannot be met).
void FitDataRateToOutput(const ObjectMovieInfo& info, lumora::Fixed frameRate,
                         std::int64_t overhead, lumora::DataRateSettings* rate);

// The image samples of the plan: every view's chain.
std::int64_t PlannedImageSamples(const BlockPlan& plan);

}  // namespace vrx::objectcompressor
