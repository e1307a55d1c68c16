// The preview blur: a fixed 3 x 3 weighted kernel applied in place to an
// 8-bit or 32-bit pixel map, wrapping vertically (the row above the first is
// the last) so that the seam of a panorama stored as strips blends. Other
// depths, and images of fewer than two rows or a layout that does not fit
// their row bytes, are left unchanged.
#pragma once

#include <lumora/imaging_types.h>

#include <cstdint>

namespace vrx::model {

inline constexpr std::int8_t kBlurKernel[9] = {3, 5, 3, 5, 7, 5, 3, 5, 3};
inline constexpr std::int32_t kBlurDivisor = 39;  // the sum of the weights

// Blurs the pixel map of an off-screen port; a null port does nothing.
void BlurPixelMap(lumora::GWorldPtr port);

// Blurs the pixels at `base` laid out as `map` says (row bytes, bounds,
// pixel size). If the work buffer cannot be had the image stays unchanged.
void BlurPixels(const lumora::PixMap& map, lumora::Ptr base);

// One output row of `width` pixels from three source rows (pointers to the
// rows' first pixel). bytesPerPixel 1 filters byte 0; 4 filters bytes 1..3
// and leaves the alpha byte 0 alone. The first pixel keeps the middle row's,
// the last takes the middle row's pixel to its left.
void BlurRow(std::int32_t width, std::int32_t bytesPerPixel, std::uint8_t* destination,
             const std::uint8_t* upper, const std::uint8_t* middle, const std::uint8_t* lower,
             const std::int8_t kernel[9], std::int32_t divisor);

}  // namespace vrx::model
