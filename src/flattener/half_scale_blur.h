// Softening a rendered preview by resampling it to a reduced size and back,
// through two decompression sequences over the images' own pixels, and the
// small imaging helpers the preview builders share.
#pragma once

#include <lumora/imaging_types.h>
#include <lumora/types.h>

#include <cstdint>

namespace vrx::flattener {

struct HalfScaleBlur {
  lumora::GWorldPtr source = nullptr;  // the image to blur; not owned
  lumora::GWorldPtr reduced = nullptr;
  lumora::Handle sourceDescription = nullptr;
  lumora::Handle reducedDescription = nullptr;
  lumora::Word reduceSequence = 0;
  lumora::Word enlargeSequence = 0;
};

// Prepares the scratch for source at scale (0.5 for half size). On failure
// the scratch is cleared and the error returned.
lumora::OSErr BeginHalfScaleBlur(lumora::GWorldPtr source, HalfScaleBlur& scratch, double scale);
// Draws the source into the reduced image and back: the bitwise OR of the
// two errors.
lumora::OSErr ApplyHalfScaleBlur(HalfScaleBlur& scratch);
void EndHalfScaleBlur(HalfScaleBlur& scratch);

// NewOffscreenImage in temporary memory, else in the application's.
lumora::OSErr NewOffscreenWithFallback(lumora::GWorldPtr* image, std::int16_t depth,
                                       const lumora::Rect& bounds, lumora::CTabHandle colours,
                                       lumora::GDHandle device);

// x / d rounded to the nearest multiple of 4, halves upwards (d > 0).
constexpr std::uint32_t RoundToMultipleOf4(std::uint32_t x, std::uint32_t d) {
  return ((x + 2 * d) / (4 * d)) * 4;
}

}  // namespace vrx::flattener
