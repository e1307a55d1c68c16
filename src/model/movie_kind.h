// Classification of a source movie into a movie kind: panorama or object,
// first or second generation of VR structure, one node or several. The kinds
// differ only in their last two characters, so callers may test ranges.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace vrx::model {

using MovieKind = lumora::OSType;

inline constexpr MovieKind kNotVrMovie = 0;
inline constexpr MovieKind kPanoramaV1 = lumora::FourCharCode("vrp1");
inline constexpr MovieKind kPanoramaV2 = lumora::FourCharCode("vrp2");
inline constexpr MovieKind kObjectV1 = lumora::FourCharCode("vro1");
inline constexpr MovieKind kObjectV2 = lumora::FourCharCode("vro2");
inline constexpr MovieKind kMultiNodeV1 = lumora::FourCharCode("vrm1");
inline constexpr MovieKind kMultiNodeV2 = lumora::FourCharCode("vrm2");

inline constexpr lumora::OSType kWorldTrackType = lumora::FourCharCode("orvi");
inline constexpr lumora::OSType kPanoramaTrackType = lumora::FourCharCode("pano");
inline constexpr lumora::OSType kObjectTrackType = lumora::FourCharCode("obje");
inline constexpr lumora::OSType kPanoramaV1TrackType = lumora::FourCharCode("STpn");
inline constexpr lumora::OSType kControllerTypeItem = lumora::FourCharCode("ctyp");

// The movie's kind, or 0 for a movie this library does not handle. Never
// fails: a failing host call classifies as far as it got.
MovieKind DetectMovieKind(lumora::Movie movie);

// The number of media samples in the track, counted through its
// interesting times (0 for a missing track).
std::int32_t CountTrackSamples(lumora::Track track);

}  // namespace vrx::model
