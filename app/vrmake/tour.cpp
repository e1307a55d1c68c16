/*
 * Places a list of nodes end to end on one time line and writes a movie from it. MakeTour checks
 * the options and LayOut gives each node its start and duration. The world track is built next,
 * since AddNodeTracks needs it as the source of its references. AddNodeTracks then runs once per
 * node kind, and the commit comes last. The Node list is the shared state: a node's information
 * sample, node sample, frames and hotspot frames all take their times from it, so a change to
 * LayOut moves them together.
 */
#include "vrmake/tour.h"

#include <lumora/imaging_types.h>

#include <algorithm>
#include <memory>
#include <set>

#include "platform_ops.h"
#include "vrmake/atom_builder.h"
#include "vrmake/canvas.h"
#include "vrmake/make_error.h"
#include "vrmake/movie_builder.h"
#include "vrmake/node_images.h"
#include "vrmake/single_node.h"
#include "vrmake/vr_records.h"
#include "vrmake/vr_tracks.h"

namespace app::vr {

using lumora::FourCharCode;
using lumora::OSType;

namespace {

constexpr lumora::AtomRef kRoot = lumora::kParentIsContainer;
// Bits of toValidFlags telling which parts of a link's arrival view count; all three set give 7,
// tilt and field of view alone give 6.
constexpr std::uint32_t kValidPan = 1u << 0, kValidTilt = 1u << 1, kValidFov = 1u << 2;

// One stop on the time line. The duration must stay frames times kTileDuration, because the frames
// are appended at that step from start and have to fill exactly this span.
struct Node {
  std::uint32_t id = 0;
  NodeKind kind = NodeKind::kPanorama;
  int position = 0;  // from 1
  int frames = 0;    // tiles or views
  lumora::TimeValue start = 0, duration = 0;
};

OSType TypeOf(NodeKind k) {
  return k == NodeKind::kPanorama ? kPanoramaTrackType : kObjectTrackType;
}

// Node kinds repeat over the IDs by the modulo, so nodeKinds must not be empty. With the default
// options node 1 is a panorama of 4 tiles at 0 lasting 240, node 2 an object of 6 views at 240
// lasting 360, and node 3 a panorama again at 600.
std::vector<Node> LayOut(const TourOptions& o) {
  std::vector<Node> nodes;
  lumora::TimeValue at = 0;
  for (std::size_t i = 0; i < o.nodeIds.size(); ++i) {
    Node n;
    n.id = o.nodeIds[i];
    n.kind = o.nodeKinds[i % o.nodeKinds.size()];
    n.position = int(i + 1);
    n.frames = n.kind == NodeKind::kPanorama ? o.panTiles * o.tiltTiles : o.columns * o.rows;
    n.start = at;
    n.duration = kTileDuration * n.frames;
    at += n.duration;
    nodes.push_back(n);
  }
  return nodes;
}

// The frame size of a node's tiles or views.
void FrameSize(NodeKind kind, const TourOptions& o, int* width, int* height) {
  // Panorama tiles are cut from the turned image, so the width comes from the tilt and the height
  // from the pan: 1024x128 in 4x1 tiles gives frames 128 wide and 256 high.
  const bool pano = kind == NodeKind::kPanorama;
  *width = pano ? o.tiltHeight / o.tiltTiles : o.viewWidth;
  *height = pano ? o.panWidth / o.panTiles : o.viewHeight;
}

// Where hotspot i (from 0) of n lies in every hotspot frame: a band across
// the middle half of the frame.
lumora::Rect HotspotBand(int i, int n, int width, int height) {
  // The width is split into 2n + 1 equal units, so that bands and gaps alternate and a gap lies at
  // both ends. For 3 hotspots in a frame 128 wide the unit is 18, and the bands run from 18 to 36,
  // 54 to 72 and 90 to 108.
  const int unit = width / (2 * n + 1);
  return {std::int16_t(height / 4), std::int16_t(unit * (2 * i + 1)), std::int16_t(height * 3 / 4),
          std::int16_t(unit * (2 * i + 2))};
}

std::vector<HotspotSpec> HotspotsOf(const Node& n, const std::vector<Node>& nodes,
                                    const TourOptions& o) {
  std::vector<HotspotSpec> out;
  int width = 0, height = 0;
  FrameSize(n.kind, o, &width, &height);
  for (std::size_t i = 0; i < o.hotspots.size(); ++i) {
    HotspotSpec h;
    // IDs start at 1 because HotspotFrame paints the background with 0; it numbers its bands in
    // the same way, and the two must agree.
    h.id = std::uint32_t(i + 1);
    h.info.bounds = HotspotBand(int(i), int(o.hotspots.size()), width, height);
    switch (o.hotspots[i]) {
      case HotspotKind::kLink: {
        h.info.type = kLinkHotspot;
        // The position counts from 1, so used as an index it already means the following node; for
        // the last of 3 nodes 3 % 3 is 0, the first node. A tour of one node links to itself.
        h.link.toNodeId = nodes[std::size_t(n.position) % nodes.size()].id;
        const ArrivalView& v = o.arrival;
        h.link.toValidFlags = (v.panValid ? kValidPan : 0) | (v.tiltValid ? kValidTilt : 0) |
                              (v.fovValid ? kValidFov : 0);
        h.link.toPan = v.panValid ? v.pan : 0;
        h.link.toTilt = v.tiltValid ? v.tilt : 0;
        h.link.toFieldOfView = v.fovValid ? v.fov : 0;
        break;
      }
      case HotspotKind::kUrl:
        h.info.type = kUrlHotspot;
        h.url = o.url;
        break;
      case HotspotKind::kUndefined:
        h.info.type = kUndefinedHotspot;
        break;
    }
    out.push_back(h);
  }
  return out;
}

// The node information container; NodeInfoContainer's, except that the
// header may be left out and the hotspot parent may stand empty.
Bytes NodeInformation(const Node& n, const std::vector<Node>& nodes, const TourOptions& o) {
  NodeHeader header;
  header.nodeType = TypeOf(n.kind);
  header.nodeId = n.id;
  const std::vector<HotspotSpec> hotspots = HotspotsOf(n, nodes, o);
  // Positions start at 1, so a withoutHeader of 0 matches no node and leaves all headers in.
  const bool withHeader = n.position != o.withoutHeader;
  if (withHeader && !o.emptyHotspotParent) return NodeInfoContainer(header, hotspots);
  AtomBuilder c;
  if (withHeader) c.Add(kRoot, FourCharCode("ndhd"), 1, header.Encode());
  // Reached only for the node without a header; with no hotspots either, its container holds no
  // atoms.
  if (hotspots.empty() && !o.emptyHotspotParent) return c.bytes();
  c.Add(kRoot, FourCharCode("hspa"), 1);
  for (const HotspotSpec& h : hotspots) {
    const lumora::AtomRef hots =
        c.Add(c.Find(kRoot, FourCharCode("hspa"), 1), FourCharCode("hots"), lumora::AtomId(h.id));
    c.Add(hots, FourCharCode("hsin"), 1, h.info.Encode());
    // The parent is looked up afresh after the insertion above, so the next add does not rely on
    // the earlier reference. A hotspot has a single type, so at most one of the two adds below
    // runs.
    const lumora::AtomRef again =
        c.Find(c.Find(kRoot, FourCharCode("hspa"), 1), FourCharCode("hots"), lumora::AtomId(h.id));
    if (h.info.type == kLinkHotspot) c.Add(again, FourCharCode("link"), 1, h.link.Encode());
    if (h.info.type == kUrlHotspot)
      c.Add(again, FourCharCode("url "), 1, Bytes(h.url.begin(), h.url.end()));
  }
  return c.bytes();
}

Bytes PanoramaNode(const TourOptions& o, bool hotspots) {
  // Pan and tilt share one scale in degrees per pixel: 512x128 gives 360 * 128 / 512 = 90, hence a
  // tilt from -45 to 45 and a default field of view of 60. For 1024x128 the span is 45, which then
  // also caps the default.
  const float tiltSpan = 360.0f * float(o.tiltHeight) / float(o.panWidth);
  PanoramaRecord r;
  r.imageTrackRef = 1;
  r.hotspotTrackRef = hotspots ? 1 : 0;
  r.minPan = 0;
  r.maxPan = 360;
  r.minTilt = -tiltSpan / 2;
  r.maxTilt = tiltSpan / 2;
  r.minFieldOfView = 5;
  r.maxFieldOfView = tiltSpan;
  r.defaultFieldOfView = std::min(60.0f, tiltSpan);
  // Stored turned on its side: the width runs along the tilt.
  r.imageWidth = std::uint32_t(o.tiltHeight);
  r.imageHeight = std::uint32_t(o.panWidth);
  r.imageTilesX = std::uint16_t(o.tiltTiles);
  r.imageTilesY = std::uint16_t(o.panTiles);
  // The hotspot image uses the same size and tile grid as the picture, matching the hotspot frames
  // that AddNodeTracks makes, one per tile.
  if (hotspots) {
    r.hotspotWidth = r.imageWidth;
    r.hotspotHeight = r.imageHeight;
    r.hotspotTilesX = r.imageTilesX;
    r.hotspotTilesY = r.imageTilesY;
  }
  r.panoramaType = kVcyl;
  return PanoramaNodeContainer(r, {}, {});
}

Bytes ObjectNode(const TourOptions& o, bool hotspots) {
  ObjectRecord r;
  r.viewDuration = std::uint32_t(kTileDuration);
  r.columns = std::uint32_t(o.columns);
  r.rows = std::uint32_t(o.rows);
  // A single row is seen level; several rows cover the range from -90 to 90.
  r.minTilt = o.rows > 1 ? -90.0f : 0.0f;
  r.maxTilt = o.rows > 1 ? 90.0f : 0.0f;
  r.controlSettings = ObjectRecord::kWrapPan;
  TrackRefEntry image;
  image.type = kImageRefType;
  image.index = 1;
  TrackRefEntry hot;
  hot.type = kHotspotRefType;
  hot.index = 1;
  return ObjectNodeContainer(r, image, hotspots ? &hot : nullptr);
}

CompressedImage LabelledFrame(const Node& n, int k, int width, int height,
                              const FirstGenerationCoding& coding) {
  Canvas c(width, height);
  // The position shifts the colours so that nodes start differently: frame 1 has index 4 in node 1
  // and 7 in node 2. Indexes do recur, as frame 4 of node 1 is also 7, so the label is what
  // identifies a frame.
  const lumora::RGBColor colour = IndexColour(k + 3 * n.position);
  c.Fill(colour);
  c.Label(std::to_string(n.id) + (n.kind == NodeKind::kPanorama ? " t" : " v") + std::to_string(k),
          LabelColourOn(colour));
  return c.Compress(coding.codec, coding.quality);
}

// Hotspot frames: each hotspot a band whose gray level is its ID, the rest 0.
CompressedImage HotspotFrame(int width, int height, std::size_t count) {
  Canvas c(width, height);
  c.Fill(HotspotColour(0));
  for (int i = 0; i < int(count); ++i)
    c.FillRect(HotspotBand(i, int(count), width, height), HotspotColour(std::uint32_t(i + 1)));
  // Lossless, and independent of the codec the user chose, because the pixel values are hotspot
  // IDs and any change to them would name another hotspot.
  return c.Compress(kHotspotCodec, lumora::kCodecLosslessQuality);
}

// The node track of one kind with its image and hotspot tracks.
void AddNodeTracks(MovieBuilder& movie, lumora::Track world, NodeKind kind,
                   const std::vector<Node>& nodes, const TourOptions& o) {
  std::vector<const Node*> mine;
  for (const Node& n : nodes)
    if (n.kind == kind) mine.push_back(&n);
  if (mine.empty()) return;
  const bool pano = kind == NodeKind::kPanorama;
  // Turning the hotspot tracks off affects only the tracks and the node records; the node
  // information still lists the hotspots.
  const bool hotspots = o.hotspotTracks && (!o.hotspots.empty() || o.emptyHotspotParent);

  // One container serves all nodes of the kind, since sizes and grids are set for the whole tour.
  const Bytes container = pano ? PanoramaNode(o, hotspots) : ObjectNode(o, hotspots);
  std::vector<VrSample> samples;
  for (const Node* n : mine) samples.push_back({container, n->start, n->duration});
  lumora::Track nodeTrack =
      AddNodeTrack(movie, TypeOf(kind), samples, o.windowWidth, o.windowHeight);
  host::SetTrackEnabledState(nodeTrack, false);

  int width = 0, height = 0;
  FrameSize(kind, o, &width, &height);
  lumora::Track images = NewVideoTrack(movie, width, height);
  for (const Node* n : mine) {
    std::vector<CompressedImage> frames;
    for (int k = 1; k <= n->frames; ++k)
      frames.push_back(LabelledFrame(*n, k, width, height, o.coding));
    AppendFrames(movie, images, frames, kTileDuration, n->start);
  }
  host::SetTrackEnabledState(images, false);

  movie.AddReference(world, nodeTrack, TypeOf(kind));
  movie.AddReference(nodeTrack, images, kImageRefType);
  if (hotspots) {
    lumora::Track hot = NewVideoTrack(movie, width, height);
    // The bands lie alike in each frame, so one compressed frame is repeated for every tile or
    // view. With no hotspots it is blank.
    const CompressedImage frame = HotspotFrame(width, height, o.hotspots.size());
    for (const Node* n : mine)
      AppendFrames(movie, hot, std::vector<CompressedImage>(std::size_t(n->frames), frame),
                   kTileDuration, n->start);
    host::SetTrackEnabledState(hot, false);
    movie.AddReference(nodeTrack, hot, kHotspotRefType);
  }
}

}  // namespace

void MakeTour(const std::string& path, const TourOptions& o) {
  // Rejected before the divisions and the modulo that use these values, and before MovieBuilder is
  // given the path.
  if (o.nodeKinds.empty() || o.panTiles < 1 || o.tiltTiles < 1 || o.columns < 1 || o.rows < 1)
    throw MakeError(0, "a tour needs node types, tiles and views");
  const std::vector<Node> nodes = LayOut(o);
  if (nodes.empty()) throw MakeError(0, "a tour needs at least one node");
  MovieBuilder movie(path, kMovieTimeScale);

  WorldHeader header;
  header.defaultNodeId = nodes.front().id;
  std::vector<NodeEntry> located;
  std::set<std::uint32_t> seen;
  // A repeated ID is located by its first node, whose kind it takes; the loop below still writes
  // an information sample for each node.
  for (const Node& n : nodes)
    if (seen.insert(n.id).second) located.push_back({n.id, TypeOf(n.kind)});
  std::vector<VrSample> info;
  for (const Node& n : nodes) info.push_back({NodeInformation(n, nodes, o), n.start, n.duration});
  lumora::Track world =
      AddWorldTrack(movie, WorldContainer(header, located), info, o.windowWidth, o.windowHeight);

  AddNodeTracks(movie, world, NodeKind::kPanorama, nodes, o);
  AddNodeTracks(movie, world, NodeKind::kObject, nodes, o);

  movie.AddMovieUserData(FourCharCode("ctyp"), {'o', 'r', 'v', 'i'});
  movie.Commit();
}

}  // namespace app::vr
