// Picture bytes as they come back from files: parsing, and drawing into a
// small off-screen image (which decodes the images the picture holds).
#include <cstddef>
#include <cstdint>

#include "core/ops.h"
#include "graphics/picture_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ops = lumora::platform::ops;
  lumora::platform::graphics::ParsedPicture parsed;
  if (lumora::platform::graphics::ParsePicture(data, size, &parsed) != 0) return 0;
  [[maybe_unused]] static lumora::GWorldPtr world = [] {
    lumora::GWorldPtr w = nullptr;
    const lumora::Rect bounds{0, 0, 32, 32};
    ops::NewOffscreenImage(&w, 32, &bounds, nullptr, nullptr, 0);
    ops::SetCurrentGWorld(w, nullptr);
    return w;
  }();
  lumora::PicHandle picture = ops::NewHandleBlock(static_cast<lumora::BlockSize>(size));
  if (!picture) return 0;
  ops::CopyBytes(data, *picture, static_cast<lumora::BlockSize>(size));
  const lumora::Rect into{2, 3, 30, 29};
  ops::DrawPictureIn(picture, &into);
  ops::DisposePictureData(picture);
  return 0;
}
