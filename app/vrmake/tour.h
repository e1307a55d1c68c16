// Multi-node tours ('vrm2') as `vrexport make tour` writes them, from the
// second-generation builders of vr_tracks.h:
//
// - the world track ('orvi', enabled) holds the world container in its
//   description ('vrsc' naming the first node as the default node; 'vrnp'
//   with one 'vrni' per node ID, a repeated ID located once) and one node
//   information sample per node, in node order: 'ndhd' (left out for the
//   node the options name) and 'hspa' with the node's hotspots;
// - panorama nodes have their sample in the 'pano' track and object nodes in
//   the 'obje' track, at the same track time as their world sample; the
//   world track references both node tracks ('pano', 'obje');
// - each node track references its image track ('imgt', index 1) and, when
//   there are hotspots, its hotspot track ('hott', index 1); a node's tiles
//   or views and hotspot frames lie in the node's time span;
// - panorama samples hold 'pdat', a column cylinder ('vcyl') stored turned on
//   its side (the stored image's width runs along the tilt); object samples
//   hold 'obji', 'imtr' and 'hstr';
// - the movie user data 'ctyp' is 'orvi'.
//
// Every frame is labelled with its node ID and its tile or view number
// ("20 t3": node 20, tile 3).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vrmake/first_generation.h"

namespace app::vr {

enum class NodeKind { kPanorama, kObject };
enum class HotspotKind { kLink, kUrl, kUndefined };

// The view a link arrives at; a value that is not valid is left unset.
struct ArrivalView {
  bool panValid = true, tiltValid = true, fovValid = true;
  float pan = 30, tilt = 0, fov = 45.5f;
};

struct TourOptions {
  std::vector<std::uint32_t> nodeIds = {1, 2, 3};
  // Repeated to cover every node.
  std::vector<NodeKind> nodeKinds = {NodeKind::kPanorama, NodeKind::kObject};
  int withoutHeader = 0;  // 1-based position of the node without 'ndhd', 0 = none
  // Every node carries these hotspots, with IDs 1, 2, ... in this order; a
  // link leads to the next node (the last one to the first).
  std::vector<HotspotKind> hotspots = {HotspotKind::kLink, HotspotKind::kUrl,
                                       HotspotKind::kUndefined};
  // With no hotspots: an 'hspa' atom without children all the same, and the
  // hotspot tracks (of blank frames) unless they are turned off.
  bool emptyHotspotParent = false;
  std::string url = "http://www.example.com/";
  ArrivalView arrival;
  bool hotspotTracks = true;
  // Panorama nodes: the image before it is turned, and its tiles.
  int panWidth = 512, tiltHeight = 128, panTiles = 4, tiltTiles = 1;
  // Object nodes.
  int viewWidth = 96, viewHeight = 72, columns = 6, rows = 1;
  FirstGenerationCoding coding;
  int windowWidth = 320, windowHeight = 240;
};

// Throws MakeError; on failure no output file is left.
void MakeTour(const std::string& path, const TourOptions& options);

}  // namespace app::vr
