// The preview of a first-generation panorama: a small picture of the scene
// (or of an image file), optionally softened with the 3 x 3 blur, kept as
// the 'lrpc' entry at the end of the panorama sample.
//
// The panorama sample is a run of entries {size (u32, its 8-byte header
// included), type, data}, stored big-endian; the first is the 64-byte
// 'pHdr' header.
#pragma once

#include <lumora/types.h>

#include <cstdint>

#include "flattener/preview_settings.h"

namespace vrx::model {
class TrackObject;
}

namespace vrx::flattener {

// Fields of the panorama description, as offsets into the stored (big-endian)
// description with its 16-byte header.
inline constexpr std::size_t kSceneTrackIdAt = 20;
inline constexpr std::size_t kHotspotTrackIdAt = 52;
inline constexpr std::size_t kStartPanAt = 92;
inline constexpr std::size_t kEndPanAt = 96;
inline constexpr std::size_t kTopTiltAt = 100;
inline constexpr std::size_t kBottomTiltAt = 104;
inline constexpr std::size_t kSceneWidthAt = 116;
inline constexpr std::size_t kSceneHeightAt = 120;
inline constexpr std::size_t kSceneTilesXAt = 130;
inline constexpr std::size_t kSceneTilesYAt = 132;
inline constexpr std::size_t kHotspotTilesXAt = 146;
inline constexpr std::size_t kHotspotTilesYAt = 148;
inline constexpr std::size_t kPanoramaDescriptionSize = 152;
inline constexpr std::size_t kPanoramaHeaderSize = 64;
inline constexpr std::size_t kDefaultPanAt = 12;
inline constexpr std::size_t kDefaultTiltAt = 16;
inline constexpr std::size_t kDefaultFieldOfViewAt = 20;

std::uint32_t ReadBigEndian32(const void* at);
std::uint16_t ReadBigEndian16(const void* at);
void WriteBigEndian32(void* at, std::uint32_t value);

// Removes the first 'lrpc' entry of the sample data, if any. A walk that
// meets an entry of fewer than 8 bytes or one running past the data stops
// there: such an entry cannot be stepped over.
void RemovePreviewEntry(lumora::Handle sampleData);

// Renders the preview (description: the stored panorama description of at
// least kPanoramaDescriptionSize bytes) and puts it as the last entry of the
// sample data, replacing an old one. Failures are thrown.
void BuildFirstGenPreview(const PreviewSettings& settings, model::TrackObject* sceneTrack,
                          lumora::Handle description, lumora::Handle sampleData);

}  // namespace vrx::flattener
