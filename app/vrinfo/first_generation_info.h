// The structure of a first-generation VR movie as `vrexport info` reports
// it. A panorama ('vrp1', or 'vrm1' with several nodes) is an 'STpn' track
// whose 152-byte 'pano' description names the scene and hotspot tracks by
// track ID and holds the limits, scene size and tile grid, and whose
// samples (one per node) are entries {size, type, data}: the 64-byte
// 'pHdr' header, then 'pHot' hotspots, 'lrpc' previews and others. An
// object ('vro1') is a video track of views with the 48-byte 'NAVG'
// navigation record in the movie's user data. Every field is big-endian as
// stored; what cannot be read becomes a problem in words.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app::vrinfo {

// A track that a description or record names by ID.
struct NamedTrack {
  std::int32_t id = 0;
  bool exists = false;
  std::int32_t samples = 0;
};

struct PanoramaV1Description {
  std::int32_t panoramaTrackId = 0;
  NamedTrack scene, hotspot;  // hotspot.id 0: no hotspot track
  std::uint32_t lowResSceneTrackId = 0;
  double startPan = 0, endPan = 0, topTilt = 0, bottomTilt = 0;
  double minFieldOfView = 0, maxFieldOfView = 0;
  std::uint32_t sceneWidth = 0, sceneHeight = 0, sceneFrames = 0;
  std::int16_t sceneTilesX = 0, sceneTilesY = 0, sceneDepth = 0;
  std::uint32_t hotspotWidth = 0, hotspotHeight = 0;
  std::int16_t hotspotTilesX = 0, hotspotTilesY = 0, hotspotDepth = 0;
};

struct PanoramaV1Header {
  std::uint32_t nodeId = 0;
  double defaultPan = 0, defaultTilt = 0, defaultFieldOfView = 0;
  double minPan = 0, minTilt = 0, minFieldOfView = 0;
  double maxPan = 0, maxTilt = 0, maxFieldOfView = 0;
  std::uint32_t nameOffset = 0, commentOffset = 0;
};

struct SampleEntry {
  lumora::OSType type = 0;
  std::uint32_t offset = 0, size = 0;  // size includes the 8-byte header
};

struct PanoramaV1Hotspot {
  std::uint16_t id = 0;
  lumora::OSType type = 0;
};

struct PanoramaV1Node {
  lumora::TimeValue time = 0;  // media time of the node's sample
  std::int32_t sampleSize = 0;
  std::optional<PanoramaV1Header> header;
  std::vector<SampleEntry> entries;  // every entry, the header included
  std::vector<PanoramaV1Hotspot> hotspots;
  std::optional<std::uint32_t> previewSize;  // the first 'lrpc' entry's picture bytes
};

struct ObjectV1Navigation {
  std::uint16_t version = 0, columns = 0, rows = 0, framesPerView = 0, frameDuration = 0;
  std::uint16_t movieType = 0, loopTicks = 0;
  double fieldOfView = 0, startPan = 0, endPan = 0, endTilt = 0, startTilt = 0;
  double initialPan = 0, initialTilt = 0;
};

struct ObjectV1Report {
  std::optional<ObjectV1Navigation> navigation;
  std::int32_t viewTrackId = 0;  // 0: no video track
  std::int32_t viewFrames = 0;
};

struct FirstGenerationReport {
  std::optional<lumora::OSType> controllerType;  // the 'ctyp' user data
  std::optional<PanoramaV1Description> panorama;
  std::vector<PanoramaV1Node> nodes;
  std::optional<ObjectV1Report> object;
};

// Fills report for a movie of kind 'vrp1', 'vrm1' or 'vro1'; what is damaged
// or missing is added to problems.
void DescribeFirstGeneration(lumora::Movie movie, lumora::OSType kind,
                             FirstGenerationReport* report, std::vector<std::string>* problems);

// The text lines after the kind line, and the JSON members after "kind"
// (",\n  \"vr\": {...}"), problems included.
void PrintFirstGenerationText(const FirstGenerationReport& report,
                              const std::vector<std::string>& problems);
void PrintFirstGenerationJsonMembers(const FirstGenerationReport& report,
                                     const std::vector<std::string>& problems);

}  // namespace app::vrinfo
