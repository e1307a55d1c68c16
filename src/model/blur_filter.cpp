#include "model/blur_filter.h"

#include <algorithm>

#include "host/host_ops.h"
#include "host/temp_block.h"

namespace vrx::model {

void BlurRow(std::int32_t width, std::int32_t bpp, std::uint8_t* dst, const std::uint8_t* upper,
             const std::uint8_t* middle, const std::uint8_t* lower, const std::int8_t kernel[9],
             std::int32_t divisor) {
  if (width < 1 || divisor == 0) return;
  const std::int32_t first = bpp == 4 ? 1 : 0;
  const std::uint8_t* rows[3] = {upper, middle, lower};
  for (std::int32_t c = first; c < bpp; ++c) dst[c] = middle[c];
  for (std::int32_t x = 1; x <= width - 2; ++x) {
    for (std::int32_t c = first; c < bpp; ++c) {
      std::int32_t s = 0;
      for (std::int32_t i = 0; i < 3; ++i) {
        for (std::int32_t j = 0; j < 3; ++j)
          s += kernel[3 * i + j] * rows[i][(x - 1 + j) * bpp + c];
      }
      dst[x * bpp + c] = std::uint8_t(std::clamp(s / divisor, 0, 255));
    }
  }
  // A one-pixel row has no left neighbour: its pixel stays.
  if (width >= 2) {
    for (std::int32_t c = first; c < bpp; ++c)
      dst[(width - 1) * bpp + c] = middle[(width - 2) * bpp + c];
  }
}

void BlurPixels(const lumora::PixMap& map, lumora::Ptr base) {
  if (!base) return;
  const std::int32_t bpp = map.pixelSize == 32 ? 4 : (map.pixelSize == 8 ? 1 : 0);
  if (bpp == 0) return;
  const std::int32_t rowBytes = lumora::RowBytesOf(map);
  const std::int32_t width = map.bounds.right - map.bounds.left;
  const std::int32_t height = map.bounds.bottom - map.bounds.top;
  // Fewer than two rows: the pass would read and write a row outside the
  // image. A layout whose pixels overrun the row is not ours to touch.
  if (height < 2 || width < 1 || map.bounds.left < 0 ||
      (std::int32_t(map.bounds.left) + width) * bpp > rowBytes)
    return;

  TempBlock buffer(3 * lumora::BlockSize(rowBytes), false, false);
  if (!buffer) return;
  auto* lines = reinterpret_cast<std::uint8_t*>(buffer.Get());
  std::uint8_t* line[3] = {lines, lines + rowBytes, lines + 2 * rowBytes};
  auto row = [&](std::int32_t y) { return reinterpret_cast<std::uint8_t*>(base) + y * rowBytes; };
  const std::int32_t offset = map.bounds.left * bpp;
  auto writeRow = [&](std::int32_t y) {
    BlurRow(width, bpp, row(y) + offset, line[0] + offset, line[1] + offset, line[2] + offset,
            kBlurKernel, kBlurDivisor);
  };
  // Move lines 1 and 2 down to 0 and 1, and take `next` as line 2.
  auto advance = [&](std::int32_t next) {
    host::CopyBytes(line[1], line[0], 2 * lumora::BlockSize(rowBytes));
    host::CopyBytes(row(next), line[2], rowBytes);
  };

  host::CopyBytes(row(height - 1), line[0], rowBytes);
  host::CopyBytes(row(0), line[1], rowBytes);
  host::CopyBytes(row(1), line[2], rowBytes);
  writeRow(0);
  for (std::int32_t y = 1; y <= height - 2; ++y) {
    advance(y + 1);
    writeRow(y);
  }
  // The last row's lower neighbour is row 0, already filtered.
  advance(0);
  writeRow(height - 1);
}

void BlurPixelMap(lumora::GWorldPtr port) {
  if (!port) return;
  lumora::PixMapHandle pixels = host::GetOffscreenPixelMap(port);
  if (!pixels || !*pixels) return;
  if (!host::LockOffscreenPixels(pixels)) return;
  BlurPixels(**pixels, host::GetPixelMapBase(pixels));
  host::UnlockOffscreenPixels(pixels);
}

}  // namespace vrx::model
