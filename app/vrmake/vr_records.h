// The fixed records of second-generation VR movies, in their stored
// (big-endian) layouts: world header, node location, node header, hotspot
// information, link data, track reference entries, and the panorama and
// object node records. Encode gives the stored bytes; Decode reads them back
// (the caller checks the size first).
#pragma once

#include <lumora/types.h>

#include <cstdint>

#include "vrmake/be_bytes.h"

namespace app::vr {

inline constexpr lumora::OSType kWorldTrackType = lumora::FourCharCode("orvi");
inline constexpr lumora::OSType kPanoramaTrackType = lumora::FourCharCode("pano");
inline constexpr lumora::OSType kObjectTrackType = lumora::FourCharCode("obje");
inline constexpr lumora::OSType kImageRefType = lumora::FourCharCode("imgt");
inline constexpr lumora::OSType kHotspotRefType = lumora::FourCharCode("hott");

inline constexpr lumora::OSType kVcyl = lumora::FourCharCode("vcyl");
inline constexpr lumora::OSType kHcyl = lumora::FourCharCode("hcyl");
inline constexpr lumora::OSType kCube = lumora::FourCharCode("cube");

inline constexpr lumora::OSType kLinkHotspot = lumora::FourCharCode("link");
inline constexpr lumora::OSType kUrlHotspot = lumora::FourCharCode("url ");
inline constexpr lumora::OSType kUndefinedHotspot = lumora::FourCharCode("undf");

// 'vrsc', 24 bytes.
struct WorldHeader {
  std::uint16_t majorVersion = 2, minorVersion = 0;
  std::uint32_t nameAtomId = 0;
  std::uint32_t defaultNodeId = 1;
  std::uint32_t flags = 0;
  static constexpr std::size_t kSize = 24;
  Bytes Encode() const;
  static WorldHeader Decode(const Bytes& b);
};

// 'nloc', 24 bytes: where a node's data lives (the node track of its type).
struct NodeLocation {
  std::uint16_t majorVersion = 2, minorVersion = 0;
  lumora::OSType nodeType = kPanoramaTrackType;
  std::uint32_t locationFlags = 0, locationData = 0;
  static constexpr std::size_t kSize = 24;
  Bytes Encode() const;
  static NodeLocation Decode(const Bytes& b);
};

// 'ndhd', 28 bytes: version, node type, node ID, name and comment atom IDs.
struct NodeHeader {
  std::uint16_t majorVersion = 2, minorVersion = 0;
  lumora::OSType nodeType = kPanoramaTrackType;
  std::uint32_t nodeId = 1;
  std::uint32_t nameAtomId = 0, commentAtomId = 0;
  static constexpr std::size_t kSize = 28;
  Bytes Encode() const;
  static NodeHeader Decode(const Bytes& b);
};

// 'hsin', 68 bytes: version, type at 4, name and comment atom IDs, three
// cursor IDs, the best view (pan, tilt, field of view, view centre), the
// hotspot's bounding rectangle, flags.
struct HotspotInfo {
  std::uint16_t majorVersion = 2, minorVersion = 0;
  lumora::OSType type = kUndefinedHotspot;
  std::uint32_t nameAtomId = 0, commentAtomId = 0;
  float bestPan = 0, bestTilt = 0, bestFieldOfView = 0;
  lumora::Rect bounds{};
  std::uint32_t flags = 0;
  static constexpr std::size_t kSize = 68;
  Bytes Encode() const;
  static HotspotInfo Decode(const Bytes& b);
};

// 'link', 72 bytes: target node at 4; the view to leave from (valid flags
// at 8, pan, tilt, field of view) and the view to arrive at (valid flags at
// 32, pan 36, tilt 40, field of view 44; bit 0 pan, bit 1 tilt, bit 2 fov).
struct LinkData {
  std::uint16_t majorVersion = 2, minorVersion = 0;
  std::uint32_t toNodeId = 1;
  std::uint32_t toValidFlags = 0;
  float toPan = 0, toTilt = 0, toFieldOfView = 0;
  static constexpr std::size_t kSize = 72;
  Bytes Encode() const;
  static LinkData Decode(const Bytes& b);
};

// One 10-byte track reference entry ('tref' arrays, 'imtr', 'hstr').
struct TrackRefEntry {
  lumora::OSType type = kImageRefType;
  std::uint16_t resolution = 0;  // 0x8000 marks a low-resolution preview
  std::uint32_t index = 1;       // of the node track's reference of that type
  static constexpr std::size_t kSize = 10;
  static constexpr std::uint16_t kPreviewResolution = 0x8000;
  Bytes Encode() const;
  static TrackRefEntry Decode(const Bytes& b, std::size_t at = 0);
};

// 'pdat', 84 bytes.
struct PanoramaRecord {
  std::uint16_t majorVersion = 2, minorVersion = 0;
  std::uint32_t imageTrackRef = 1;    // index of the node track's 'imgt' reference
  std::uint32_t hotspotTrackRef = 0;  // index of its 'hott' reference, 0 = none
  float minPan = 0, maxPan = 360, minTilt = -45, maxTilt = 45;
  float minFieldOfView = 5, maxFieldOfView = 90;
  float defaultPan = 0, defaultTilt = 0, defaultFieldOfView = 60;
  std::uint32_t imageWidth = 0, imageHeight = 0;  // the stored (tiled) image
  std::uint16_t imageTilesX = 1, imageTilesY = 1;
  std::uint32_t hotspotWidth = 0, hotspotHeight = 0;
  std::uint16_t hotspotTilesX = 0, hotspotTilesY = 0;
  std::uint32_t flags = 0;  // bit 0: horizontal (row) cylinder when the type is 0
  lumora::OSType panoramaType = kVcyl;
  static constexpr std::size_t kSize = 84;
  Bytes Encode() const;
  static PanoramaRecord Decode(const Bytes& b);
  // 'vcyl', 'hcyl', 'cube', or the type as stored; 0 resolved from flags.
  lumora::OSType ResolvedType() const;
};

// 'obji', 88 bytes.
struct ObjectRecord {
  std::uint16_t majorVersion = 2, minorVersion = 0;
  std::uint16_t movieType = 1;  // grabber-scroller controls
  std::uint16_t viewStateCount = 1, defaultViewState = 1, mouseDownViewState = 1;
  std::uint32_t viewDuration = 60, columns = 1, rows = 1;
  float mouseMotionScale = 180;
  float minPan = 0, maxPan = 360, defaultPan = 0;
  float minTilt = 0, maxTilt = 0, defaultTilt = 0;
  float minFieldOfView = 5, fieldOfView = 180, defaultFieldOfView = 180;
  float defaultViewCenterH = 0, defaultViewCenterV = 0;
  float viewRate = 1, frameRate = 0;
  std::uint32_t animationSettings = 0, controlSettings = 0;
  static constexpr std::size_t kSize = 88;
  // Control settings bits.
  static constexpr std::uint32_t kWrapPan = 1, kWrapTilt = 2, kCanZoom = 4;
  Bytes Encode() const;
  static ObjectRecord Decode(const Bytes& b);
};

}  // namespace app::vr
