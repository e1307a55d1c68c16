// Download order of panorama tiles: the 1-based tile indices sorted by
// increasing angular distance from the default view, so that a fast-start
// file holds the tiles a viewer needs first at its front. Equal distances
// keep ascending index order.
//
// Angles are the panorama's limits and default view in degrees; the field of
// view is vertical, over the window height. The caller allocates `order`.
// Failures (bad counts, no memory for the working arrays) throw ResultCode.
#pragma once

#include <cstdint>

namespace vrx::geometry {

// Floats per cube tile record: orientation w, x, y, z (squared length = the
// distance of the face plane), centre u, v, aspect, skew.
inline constexpr int kCubeTileRecordFloats = 8;

struct CylinderView {
  bool full360;
  float minPan, maxPan, minTilt, maxTilt;
  float defaultPan, defaultTilt, defaultFieldOfView;
  std::int32_t windowWidth, windowHeight;
};

// A cylinder laid out column by column ('vcyl'): tile k = i x a + j + 1 for
// pan column i and tilt row j (from the top). order: a x b entries.
void OrderColumnCylinderTiles(std::int32_t tilesAlongTilt, std::int32_t tilesAlongPan,
                              const CylinderView& view, std::int32_t* order);

// A cylinder laid out row by row ('hcyl'): tile k = i x a + (a - 1 - col) + 1
// for tilt row i (from the top) and pan column col. order: a x b entries.
void OrderRowCylinderTiles(std::int32_t tilesAlongPan, std::int32_t tilesAlongTilt,
                           const CylinderView& view, std::int32_t* order);

// A cube of six faces of a x b tiles each: tile k = face x a x b + r x a + col + 1.
// tileRecords holds kCubeTileRecordFloats floats per tile for all 6 x a x b
// tiles, or is null for the six standard faces. With inDegrees the pan, tilt
// and field of view are converted to radians. order: 6 x a x b entries.
void OrderCubeTiles(std::int32_t tilesAcross, std::int32_t tilesDown, const float* tileRecords,
                    float defaultPan, float defaultTilt, float defaultFieldOfView,
                    std::int32_t windowWidth, std::int32_t windowHeight, bool inDegrees,
                    std::int32_t* order);

// The angular radius of the view circle: half the diagonal of the vertical
// and horizontal fields of view (radians).
float ViewRadius(float fieldOfView, std::int32_t windowWidth, std::int32_t windowHeight);

}  // namespace vrx::geometry
