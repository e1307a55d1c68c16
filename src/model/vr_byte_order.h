// The fixed records of version 2 VR node samples: the panorama record of the
// 'pdat' atom (84 bytes) and the object record of the 'obji' atom (88 bytes).
// Their numbers are stored big-endian; readers copy the atom data into one
// of these records and convert the copy in place. Floating-point fields are
// swapped as 32-bit words and then read as IEEE single precision.
#pragma once

#include <lumora/types.h>

#include <cstddef>
#include <cstdint>

namespace vrx::model {

inline constexpr std::size_t kPanoramaRecordSize = 84;
inline constexpr std::size_t kObjectRecordSize = 88;

#pragma pack(push, 1)
struct PanoramaRecord {
  std::uint16_t majorVersion;
  std::uint16_t minorVersion;
  std::uint32_t imageTrackRef;    // index of the node track's 'imgt' reference
  std::uint32_t hotspotTrackRef;  // index of its 'hott' reference, 0 = none
  float minPan;
  float maxPan;
  float minTilt;
  float maxTilt;
  float minFieldOfView;
  float maxFieldOfView;
  float defaultPan;
  float defaultTilt;
  float defaultFieldOfView;
  std::uint32_t imageWidth;
  std::uint32_t imageHeight;
  std::uint16_t imageTilesX;
  std::uint16_t imageTilesY;
  std::uint32_t hotspotWidth;
  std::uint32_t hotspotHeight;
  std::uint16_t hotspotTilesX;
  std::uint16_t hotspotTilesY;
  std::uint32_t flags;
  lumora::OSType panoramaType;  // 'cube', 'hcyl', 'vcyl' or 0 (flags decide)
  std::uint32_t reserved;
};

struct ObjectRecord {
  std::uint16_t majorVersion;
  std::uint16_t minorVersion;
  std::uint16_t movieType;
  std::uint16_t viewStateCount;
  std::uint16_t defaultViewState;  // 1-based
  std::uint16_t mouseDownViewState;
  std::uint32_t viewDuration;
  std::uint32_t columns;
  std::uint32_t rows;
  float mouseMotionScale;
  float minPan;
  float maxPan;
  float defaultPan;
  float minTilt;
  float maxTilt;
  float defaultTilt;
  float minFieldOfView;
  float fieldOfView;
  float defaultFieldOfView;
  float defaultViewCenterH;
  float defaultViewCenterV;
  // View rate and frame rate: no reader uses them, so they stay as stored.
  std::uint8_t unconverted[8];
  std::uint32_t animationSettings;
  std::uint32_t controlSettings;
};
#pragma pack(pop)

static_assert(sizeof(PanoramaRecord) == kPanoramaRecordSize);
static_assert(sizeof(ObjectRecord) == kObjectRecordSize);
static_assert(offsetof(PanoramaRecord, imageTilesX) == 56);
static_assert(offsetof(PanoramaRecord, panoramaType) == 76);
static_assert(offsetof(ObjectRecord, viewDuration) == 12);
static_assert(offsetof(ObjectRecord, unconverted) == 72);

// Convert a copy of the atom data in place between stored (big-endian) and
// host order. Each conversion is its own inverse, so the same call turns a
// host-order record back into stored order.
void PanoramaRecordToHost(void* record);
void ObjectRecordToHost(void* record);
inline void PanoramaRecordToFile(void* record) {
  PanoramaRecordToHost(record);
}
inline void ObjectRecordToFile(void* record) {
  ObjectRecordToHost(record);
}

}  // namespace vrx::model
