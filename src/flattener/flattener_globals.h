// Instance storage of the Flattener: one zero-filled block per open instance.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <type_traits>

#include "frame/exporter_globals.h"

namespace vrx::flattener {

#pragma pack(push, 2)
// Spatial compression settings as the image compression component takes
// them under info type 'sptl' (14 bytes).
struct SpatialCompressionSettings {
  lumora::OSType codecType;
  std::uint32_t codec;           // component identifier, 0 = any
  std::int16_t depth;            // 0 = codec default
  std::uint32_t spatialQuality;  // 0 .. 0x400
};
#pragma pack(pop)
static_assert(sizeof(SpatialCompressionSettings) == 14);

struct FlattenerGlobals {
  frame::ExporterGlobals common;
  SpatialCompressionSettings previewCompression;
  std::int16_t previewDivisor;  // 4 = quarter size, 2 = half size
  lumora::FileSpec previewImageFile;
  lumora::Boolean createPreview;
  lumora::Boolean importPreviewImage;
  lumora::Boolean blurPreview;
};
static_assert(std::is_standard_layout_v<FlattenerGlobals>,
              "the storage is shared with SetProgressCallback through its head");

}  // namespace vrx::flattener
