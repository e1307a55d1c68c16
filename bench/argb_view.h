// A picture over ARGB bytes of the benchmarks' own, rows packed.
#pragma once

#include <cstdint>

#include "codecs/pixels.h"

inline lumora::platform::codecs::Picture ArgbView(std::uint8_t* bytes, int width, int height) {
  lumora::platform::codecs::Picture p;
  p.data[0] = bytes;
  p.linesize[0] = width * 4;
  p.width = width;
  p.height = height;
  p.format = AV_PIX_FMT_ARGB;
  return p;
}
