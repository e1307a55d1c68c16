// The VR structure of a second-generation movie as `vrexport info` reports
// it: the world (header and node locations), each node (its ID and type
// from the node information sample, its panorama or object record, the
// tracks its references lead to) and its hotspots; and every problem found
// on the way, in words, instead of failing.
#pragma once

#include <lumora/types.h>

#include <optional>
#include <string>
#include <vector>

#include "vrinfo/first_generation_info.h"
#include "vrmake/vr_records.h"

namespace app::vrinfo {

struct HotspotReport {
  std::uint32_t id = 0;
  lumora::OSType type = 0;
  std::optional<std::uint32_t> targetNode;  // link hotspots
  std::optional<std::string> url;           // URL hotspots
};

struct TrackLink {
  std::int32_t trackId = 0;  // 0 when the reference leads nowhere
  std::int32_t sampleCount = 0;
  lumora::TimeValue duration = 0;  // the track's duration, movie time
};

struct PanoramaReport {
  vr::PanoramaRecord record;
  lumora::OSType type = 0;  // resolved
  TrackLink image, hotspot;
  // The track the node's 'tref' entry ('imgt', resolution 0x8000) names:
  // the preview made with the movie or by a flatten.
  TrackLink preview;
  bool hasPreview = false;
  std::int32_t faceTableValues = 0;  // 'cufa' floats, 0 without a table
};

struct ObjectReport {
  vr::ObjectRecord record;
  TrackLink image, hotspot;
  bool hasHotspotTrack = false;
  // Views the image track's time holds: view i is the span of viewDuration
  // from i x viewDuration, however many samples show it (an interframe-
  // compressed object plays a short run of frames per view). Known for a
  // single object ('vro2') with a view duration.
  std::optional<std::uint64_t> imageViews;
};

struct NodeReport {
  std::uint32_t id = 0;
  lumora::OSType type = 0;
  std::int32_t nodeTrackId = 0;
  lumora::TimeValue time = 0;  // movie time of the node's samples
  std::optional<PanoramaReport> panorama;
  std::optional<ObjectReport> object;
  std::vector<HotspotReport> hotspots;
};

struct VrReport {
  lumora::OSType kind = 0;
  bool secondGeneration = false;
  std::int32_t worldTrackId = 0;
  std::optional<vr::WorldHeader> world;
  std::vector<std::pair<std::uint32_t, lumora::OSType>> worldNodes;  // from 'vrnp'
  std::vector<NodeReport> nodes;
  FirstGenerationReport firstGeneration;  // 'vrp1', 'vrm1', 'vro1'
  std::vector<std::string> problems;
};

VrReport DescribeVrStructure(lumora::Movie movie);

// Text lines for `vrexport info` and the members it adds to the JSON object
// (",\n  \"kind\": ..." up to the closing brace, which the caller writes).
void PrintVrText(const VrReport& report);
void PrintVrJsonMembers(const VrReport& report);

}  // namespace app::vrinfo
