// The compressed samples of a panorama's preview track: one small image of a
// cylindrical panorama, or one per image sample of a cube, rendered from the
// image track (or imported from a picture file), optionally blurred, and
// compressed with the preview settings.
//
// The result is a handle of SampleRecord pointers. The records hold their
// data and description and belong to whoever holds the handle;
// DisposePreviewRecords deletes them with it.
#pragma once

#include <lumora/types.h>

#include <cstdint>

#include "flattener/preview_settings.h"

namespace vrx::model {
class SampleRecord;
class TrackObject;
}  // namespace vrx::model

namespace vrx::flattener {

lumora::Handle BuildCylinderPreview(const PreviewSettings& settings, model::TrackObject* imageTrack,
                                    std::uint32_t imageWidth, std::uint32_t imageHeight,
                                    std::uint16_t tilesX, std::uint16_t tilesY, std::int32_t& width,
                                    std::int32_t& height);

lumora::Handle BuildCubePreview(const PreviewSettings& settings, model::TrackObject* imageTrack,
                                std::int32_t faceWidth, std::int32_t faceHeight, std::int32_t count,
                                std::int32_t& width, std::int32_t& height);

// Number of record slots in the handle.
std::int32_t PreviewRecordCount(lumora::Handle block);
model::SampleRecord* PreviewRecordAt(lumora::Handle block, std::int32_t index);  // from 0
// Deletes every record in the handle and the handle; null is allowed.
void DisposePreviewRecords(lumora::Handle block);

}  // namespace vrx::flattener
