// The area a component library carries after its executable image: the
// resource fork, zero bytes, and in its last 36 bytes the fork table
// { 'data', 0, image length }, { 'rsrc', fork offset, fork length } (each a
// four-character tag and two big-endian 32-bit numbers) followed by the
// platform's marker. The fork offset counts from the start of the file.
#pragma once

#include <cstddef>

namespace lumora {

inline constexpr std::size_t kAppendedAreaSize = 4096;
inline constexpr std::size_t kForkTableSize = 36;
inline constexpr std::size_t kForkMarkerSize = 12;
inline constexpr char kForkMarker[kForkMarkerSize + 1] = "LumoraRsrc01";
// The largest fork that fits in the area in front of the table.
inline constexpr std::size_t kMaxAppendedForkSize = kAppendedAreaSize - kForkTableSize;

}  // namespace lumora
