// The Object Compressor's settings atoms beside the standard image
// compression component's own: 'bsiz' (the block index 1 .. 4, big-endian)
// and 'tsiz' (the target size in whole KBytes).
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace vrx::objectcompressor {

inline constexpr lumora::OSType kBlockSizeAtom = lumora::FourCharCode("bsiz");
inline constexpr lumora::OSType kTargetSizeAtom = lumora::FourCharCode("tsiz");

// The four bytes of 'tsiz': read as a float in host order, truncated,
// byte-reversed and kept as unsigned. The encoder gives the bytes that read
// back as the whole KBytes of `targetSize`; the decoder answers 0 for bytes
// whose float is no 32-bit integer (NaN, infinite or out of range).
void EncodeTargetSize(float targetSize, std::uint8_t bytes[4]);
float DecodeTargetSize(const std::uint8_t bytes[4]);

}  // namespace vrx::objectcompressor
