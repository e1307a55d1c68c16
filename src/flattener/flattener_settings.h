// The Flattener's settings: their defaults, and the atoms of the settings
// container that GetSettings builds and SetSettings reads. Beside the
// standard image compression component's own atoms the container holds one
// root atom 'VRWe' (id 1) whose children, each with id 1, carry the storage
// fields, multi-byte values big-endian.
#pragma once

#include <lumora/types.h>

#include "flattener/flattener_globals.h"

namespace vrx::flattener {

inline constexpr lumora::OSType kFlattenerSettingsAtom = lumora::FourCharCode("VRWe");
inline constexpr lumora::OSType kPreviewDivisorAtom = lumora::FourCharCode("PRes");      // i16
inline constexpr lumora::OSType kPreviewImageFileAtom = lumora::FourCharCode("ISpe");    // FileSpec
inline constexpr lumora::OSType kCreatePreviewAtom = lumora::FourCharCode("Prev");       // u8
inline constexpr lumora::OSType kImportPreviewImageAtom = lumora::FourCharCode("IPre");  // u8
inline constexpr lumora::OSType kBlurPreviewAtom = lumora::FourCharCode("Blur");         // u8

inline constexpr std::int16_t kQuarterSizeDivisor = 4;
inline constexpr std::int16_t kHalfSizeDivisor = 2;

// 'jpeg', any codec, the codec's default depth, quality 0x100.
SpatialCompressionSettings DefaultPreviewCompression();

// Every setting except previewCompression back to its default: quarter
// size, preview on, blur on, import off, no preview image file.
void ResetPreviewOptions(FlattenerGlobals& storage);

}  // namespace vrx::flattener
