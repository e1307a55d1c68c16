// The kind of a VR movie, classified from its tracks and user data through
// host operations: the first enabled 'orvi' world track and the sample
// counts of the node tracks for the second generation, an enabled 'STpn'
// track or the 'ctyp' controller type for the first.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <string>

namespace app::vrinfo {

inline constexpr lumora::OSType kPanoramaV1 = lumora::FourCharCode("vrp1");
inline constexpr lumora::OSType kPanoramaV2 = lumora::FourCharCode("vrp2");
inline constexpr lumora::OSType kObjectV1 = lumora::FourCharCode("vro1");
inline constexpr lumora::OSType kObjectV2 = lumora::FourCharCode("vro2");
inline constexpr lumora::OSType kMultiNodeV1 = lumora::FourCharCode("vrm1");
inline constexpr lumora::OSType kMultiNodeV2 = lumora::FourCharCode("vrm2");

// 'vrp1' .. 'vrm2', or 0 for a movie that is no VR movie of these kinds.
lumora::OSType DetectMovieKind(lumora::Movie movie);

// Samples of a track, counted by walking its sample times from 0 (the
// active range ignored).
std::int32_t CountTrackSamples(lumora::Track track);

// "second-generation panorama, one node", ...
std::string KindMeaning(lumora::OSType kind);

}  // namespace app::vrinfo
