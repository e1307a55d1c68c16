#include "imaging/image_drawing.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "codecs/argb_resampling.h"
#include "codecs/image_description.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace lumora::platform::imaging {
namespace {

// Pictures kept between draws up to this size: a sequence drawing images of
// one size reuses them; bigger ones are let go after each draw, so a drawer
// kept by a sequence holds no copy of a whole large image.
constexpr std::size_t kKeptPictureBytes = std::size_t{1} << 20;

// The bytes of the last large picture let go, for the next drawer that needs
// as many: a preview's blur draws a large picture once per movie, and fresh
// memory costs a page fault per page. One buffer for the whole process, of a
// bounded size, so no sequence holds one between its frames.
constexpr std::size_t kSpareBytes = std::size_t{4} << 20;

class SpareBytes {
 public:
  static SpareBytes& Instance() {
    static SpareBytes spare;
    return spare;
  }
  void Keep(std::vector<std::uint8_t>&& bytes) {
    if (bytes.capacity() > kSpareBytes) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (bytes.capacity() > bytes_.capacity()) bytes_ = std::move(bytes);
  }
  // A buffer of at least `size` bytes of capacity, or an empty one.
  std::vector<std::uint8_t> Take(std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bytes_.capacity() < size) return {};
    return std::move(bytes_);
  }

 private:
  std::mutex mutex_;
  std::vector<std::uint8_t> bytes_;
};

void ReleaseIfLarge(codecs::OwnedPicture& picture) {
  if (picture.bytes.size() <= kKeptPictureBytes) return;
  SpareBytes::Instance().Keep(std::move(picture.bytes));
  picture = codecs::OwnedPicture{};
}

// Allocate, in the spare bytes when the picture's own are too few.
bool AllocatePicture(codecs::OwnedPicture& picture, int width, int height, AVPixelFormat format) {
  const int size = av_image_get_buffer_size(format, width, height, 32);
  // Only large pictures, which go back after their draw: a small one kept by
  // its drawer holds no more than its own size.
  if (size > 0 && std::size_t(size) + 64 > kKeptPictureBytes &&
      picture.bytes.capacity() < std::size_t(size) + 64) {
    std::vector<std::uint8_t> spare = SpareBytes::Instance().Take(std::size_t(size) + 64);
    if (spare.capacity() > 0) picture.bytes = std::move(spare);
  }
  return picture.Allocate(width, height, format);
}

// The part of the destination inside the map's bounds.
Rect VisiblePart(const PixMap& map, const Rect& destination) {
  return Rect{std::max(destination.top, map.bounds.top),
              std::max(destination.left, map.bounds.left),
              std::min(destination.bottom, map.bounds.bottom),
              std::min(destination.right, map.bounds.right)};
}

// True when the memory two packed pictures span meets.
bool Overlap(const codecs::Picture& a, const codecs::Picture& b) {
  const auto span = [](const codecs::Picture& p) {
    const auto first = reinterpret_cast<std::uintptr_t>(p.data[0]);
    const std::uintptr_t rows = std::uintptr_t(std::abs(p.linesize[0])) * std::uintptr_t(p.height);
    return std::pair<std::uintptr_t, std::uintptr_t>(
        p.linesize[0] < 0 ? first - rows : first,
        p.linesize[0] < 0 ? first + std::uintptr_t(-p.linesize[0]) : first + rows);
  };
  const auto [aLow, aHigh] = span(a);
  const auto [bLow, bHigh] = span(b);
  return aLow < bHigh && bLow < aHigh;
}

}  // namespace

int DrawFlags(int fromWidth, int fromHeight, int width, int height, std::uint32_t accuracy) {
  if (fromWidth == width && fromHeight == height) return codecs::kConversionFlags;
  return codecs::ScaleFlagsForAccuracy(accuracy, width < fromWidth || height < fromHeight);
}

OSErr ImageDrawer::DrawScaled(const codecs::Picture& scaled, const PixMap& map,
                              const Rect& destination) {
  const AVPixelFormat mapFormat = codecs::FormatOfPixelSize(map.pixelSize);
  if (mapFormat == AV_PIX_FMT_NONE || mapFormat == AV_PIX_FMT_PAL8 || scaled.format != mapFormat)
    return kCodecUnimplementedErr;
  if (scaled.width != destination.right - destination.left ||
      scaled.height != destination.bottom - destination.top)
    return kParamErr;
  const Rect visible = VisiblePart(map, destination);
  if (IsEmptyRect(visible)) return kNoErr;
  codecs::Picture target;
  codecs::Palette palette;
  if (OSErr err = codecs::ViewOfPixMap(map, &visible, &target, &palette)) return err;
  const int bytesPerPixel = map.pixelSize / 8;
  const int rowBytes = (visible.right - visible.left) * bytesPerPixel;
  for (int y = 0; y < visible.bottom - visible.top; ++y) {
    const std::uint8_t* s = scaled.data[0] +
                            std::ptrdiff_t{y + visible.top - destination.top} * scaled.linesize[0] +
                            std::ptrdiff_t{visible.left - destination.left} * bytesPerPixel;
    std::memcpy(target.data[0] + std::ptrdiff_t{y} * target.linesize[0], s, std::size_t(rowBytes));
  }
  return kNoErr;
}

OSErr ImageDrawer::Draw(const codecs::Picture& image, const Rect* source, const PixMap& map,
                        const Rect& destination, std::uint32_t accuracy) {
  const OSErr err = DrawPart(image, source, map, destination, accuracy);
  ReleaseIfLarge(cropped_);
  ReleaseIfLarge(clipped_);
  return err;
}

OSErr ImageDrawer::DrawPart(const codecs::Picture& image, const Rect* source, const PixMap& map,
                            const Rect& destination, std::uint32_t accuracy) {
  if (IsEmptyRect(destination)) return kEmptyRectErr;
  const AVPixelFormat mapFormat = codecs::FormatOfPixelSize(map.pixelSize);
  if (mapFormat == AV_PIX_FMT_NONE) return kCodecUnimplementedErr;
  // Indexed maps get the nearest colours of their table, from ARGB.
  const bool indexed = mapFormat == AV_PIX_FMT_PAL8;
  const AVPixelFormat drawFormat = indexed ? AV_PIX_FMT_ARGB : mapFormat;
  const int dw = destination.right - destination.left, dh = destination.bottom - destination.top;
  if (std::int64_t{dw} * dh > codecs::kMaxImagePixels) return kCodecSizeErr;

  // The part of the image to draw.
  const codecs::Picture* from = &image;
  codecs::Picture part;
  if (source) {
    Rect s = *source;
    s.top = std::max<std::int16_t>(s.top, 0);
    s.left = std::max<std::int16_t>(s.left, 0);
    s.bottom = std::min<std::int16_t>(s.bottom, static_cast<std::int16_t>(image.height));
    s.right = std::min<std::int16_t>(s.right, static_cast<std::int16_t>(image.width));
    if (IsEmptyRect(s)) return kEmptyRectErr;
    if (s.top != 0 || s.left != 0 || s.bottom != image.height || s.right != image.width) {
      // Planes of subsampled formats cannot be cut at any pixel: cut ARGB.
      if (cropped_.picture.width != image.width || cropped_.picture.height != image.height)
        if (!AllocatePicture(cropped_, image.width, image.height, AV_PIX_FMT_ARGB))
          return kCodecNoMemoryErr;
      if (OSErr err = cropScaler_.Scale(image, cropped_.picture, codecs::kConversionFlags))
        return err;
      part = cropped_.picture;
      part.data[0] += std::ptrdiff_t{s.top} * part.linesize[0] + std::ptrdiff_t{s.left} * 4;
      part.width = s.right - s.left;
      part.height = s.bottom - s.top;
      from = &part;
    }
  }
  const int flags = DrawFlags(from->width, from->height, dw, dh, accuracy);

  // libswscale may write a few bytes past the end of a row (1 byte for
  // 16-bit sources, 2 for 16-bit results of odd width), which would clobber
  // the pixels right of the rectangle or run past the map's last row. So it
  // always draws into our own padded picture, and the visible part is copied.
  const Rect visible = VisiblePart(map, destination);
  if (IsEmptyRect(visible)) return kNoErr;
  if (!indexed) {
    // Our own filters write exactly the pixels, and only those of the
    // visible part: straight into the map, when the image is not in the
    // map's own memory.
    codecs::Picture target;
    codecs::Palette palette;
    if (codecs::ViewOfPixMap(map, &visible, &target, &palette) == kNoErr &&
        !Overlap(*from, target)) {
      codecs::Picture whole = target;  // only its size and format count
      whole.width = dw;
      whole.height = dh;
      whole.linesize[0] = dw * 4;
      const codecs::ArgbFilter own = codecs::OwnArgbFilter(*from, whole, flags);
      if (own != codecs::ArgbFilter::kNone)
        return codecs::ResampleArgbPart(*from, whole, target, visible.left - destination.left,
                                        visible.top - destination.top, own);
    }
  }
  if (clipped_.picture.width != dw || clipped_.picture.height != dh ||
      clipped_.picture.format != drawFormat)
    if (!AllocatePicture(clipped_, dw, dh, drawFormat)) return kCodecNoMemoryErr;
  if (OSErr err = scaler_.Scale(*from, clipped_.picture, flags)) return err;
  if (!indexed) return DrawScaled(clipped_.picture, map, destination);
  codecs::Picture target;
  codecs::Palette palette;
  if (OSErr err = codecs::ViewOfPixMap(map, &visible, &target, &palette)) return err;
  codecs::Picture visiblePart = clipped_.picture;
  visiblePart.data[0] += std::ptrdiff_t{visible.top - destination.top} * visiblePart.linesize[0] +
                         std::ptrdiff_t{visible.left - destination.left} * 4;
  visiblePart.width = visible.right - visible.left;
  visiblePart.height = visible.bottom - visible.top;
  int count = 256;
  if (map.pmTable && *map.pmTable)
    count = reinterpret_cast<const ColorTable*>(*map.pmTable)->ctSize + 1;
  codecs::QuantizeToPalette(visiblePart, palette, count, target.data[0], target.linesize[0]);
  return kNoErr;
}

}  // namespace lumora::platform::imaging
