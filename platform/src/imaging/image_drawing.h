// Drawing a decoded image into a pixel map: the chosen part of the image,
// scaled into a destination rectangle, clipped to the map's bounds.
#pragma once

#include <lumora/imaging_types.h>
#include <lumora/types.h>

#include "codecs/pixels.h"

namespace lumora::platform::imaging {

class ImageDrawer {
 public:
  // `source` null means the whole image (in image coordinates, origin 0, 0);
  // `destination` is in the map's coordinates. A destination outside the map
  // draws nothing. The scaling filter comes from `accuracy` when the sizes
  // differ (codecs::ScaleFlagsForAccuracy).
  OSErr Draw(const codecs::Picture& image, const Rect* source, const PixMap& map,
             const Rect& destination, std::uint32_t accuracy);

  // Puts an image already scaled to the destination's size, in the map's
  // own format (not indexed), where Draw would have put it.
  static OSErr DrawScaled(const codecs::Picture& scaled, const PixMap& map,
                          const Rect& destination);

 private:
  OSErr DrawPart(const codecs::Picture& image, const Rect* source, const PixMap& map,
                 const Rect& destination, std::uint32_t accuracy);

  codecs::Scaler scaler_;
  codecs::Scaler cropScaler_;
  codecs::OwnedPicture cropped_;
  codecs::OwnedPicture clipped_;
};

// The libswscale flags of a draw from one size to another at an accuracy.
int DrawFlags(int fromWidth, int fromHeight, int width, int height, std::uint32_t accuracy);

// True when a rectangle has no area.
inline bool IsEmptyRect(const Rect& r) {
  return r.bottom <= r.top || r.right <= r.left;
}

}  // namespace lumora::platform::imaging
