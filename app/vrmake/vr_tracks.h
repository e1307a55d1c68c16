// Builders of the structures of second-generation VR movies, one function
// per structure, so that single-node movies and multi-node tours are made
// from the same pieces:
//
//   world track ('orvi'): its sample description holds the world atom
//     container ('vrsc' world header, 'vrnp' node parent with one 'vrni'
//     atom per node ID holding the node's 'nloc'); one node information
//     sample per node ('ndhd' node header, 'hspa' with one 'hots' per
//     hotspot holding 'hsin' and a 'link' or 'url ' atom);
//   node tracks ('pano', 'obje'): one sample per node of that type at the
//     node's time in the world track ('pdat' with an optional 'tref' array
//     and 'cufa' face table; 'obji' with 'imtr' and 'hstr');
//   image, hotspot and preview tracks: video tracks of compressed frames,
//     disabled, as the VR controller draws them itself;
//   text and sound tracks.
//
// Sample descriptions of the VR tracks carry the track's media type as their
// format; the node tracks' descriptions have no data of their own.
#pragma once

#include <lumora/types.h>

#include <string>
#include <vector>

#include "vrmake/be_bytes.h"
#include "vrmake/canvas.h"
#include "vrmake/movie_builder.h"
#include "vrmake/vr_records.h"

namespace app::vr {

struct NodeEntry {
  std::uint32_t id = 1;
  lumora::OSType type = kPanoramaTrackType;
};

struct HotspotSpec {
  std::uint32_t id = 1;
  HotspotInfo info;  // its type says which of the next two is written
  LinkData link;     // 'link' hotspots
  std::string url;   // 'url ' hotspots, without a terminating zero
};

// One sample of a VR track: its atom container and where it lies in the
// track (movie time).
struct VrSample {
  Bytes container;
  lumora::TimeValue trackTime = 0;
  lumora::TimeValue duration = 0;
};

Bytes WorldContainer(const WorldHeader& header, const std::vector<NodeEntry>& nodes);
Bytes NodeInfoContainer(const NodeHeader& header, const std::vector<HotspotSpec>& hotspots);
// trefEntries empty: no 'tref' atom; faceTable empty: no 'cufa' atom.
Bytes PanoramaNodeContainer(const PanoramaRecord& record,
                            const std::vector<TrackRefEntry>& trefEntries,
                            const std::vector<float>& faceTable);
Bytes ObjectNodeContainer(const ObjectRecord& record, const TrackRefEntry& imageRef,
                          const TrackRefEntry* hotspotRef);

// The world track: world container in its description, node information
// samples at their times. width x height is the view window.
lumora::Track AddWorldTrack(MovieBuilder& movie, const Bytes& worldContainer,
                            const std::vector<VrSample>& nodeInfo, int width, int height);
// A node track of type 'pano' or 'obje'.
lumora::Track AddNodeTrack(MovieBuilder& movie, lumora::OSType type,
                           const std::vector<VrSample>& nodes, int width, int height);

// A video track; frames are appended as segments with AppendFrames.
lumora::Track NewVideoTrack(MovieBuilder& movie, int width, int height);
// Adds frames of frameDuration each (movie time scale) shown from trackTime.
void AppendFrames(MovieBuilder& movie, lumora::Track track,
                  const std::vector<CompressedImage>& frames, lumora::TimeValue frameDuration,
                  lumora::TimeValue trackTime);

// A text track showing one text for the duration.
lumora::Track AddTextTrack(MovieBuilder& movie, const std::string& text, lumora::TimeValue duration,
                           int width, int height);
// A sound track of 16-bit mono PCM ('twos'): a tone of the given length.
lumora::Track AddSoundTrack(MovieBuilder& movie, double seconds);

// The cube face table of the standard faces, one 8-float record per tile
// (orientation quaternion, centre u and v, aspect 1, skew 0) for a faces of
// `across` x `down` tiles, in tile order (face, row, column).
std::vector<float> StandardCubeFaceTable(int across, int down);

}  // namespace app::vr
