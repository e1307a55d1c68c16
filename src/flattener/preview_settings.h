// What one panorama export asks of its preview track: built by the export
// driver from the instance storage, passed by address to the panorama
// flatten routines (null when no preview is wanted).
#pragma once

#include <lumora/types.h>

#include <cstdint>

#include "flattener/flattener_globals.h"

namespace vrx::flattener {

struct PreviewSettings {
  std::int16_t divisor;  // 4 = quarter size, 2 = half size
  SpatialCompressionSettings compression;
  lumora::FileSpec imageFile;  // chosen at export time; used when importImage is 1
  lumora::Boolean blur;
  lumora::Boolean importImage;
};

}  // namespace vrx::flattener
