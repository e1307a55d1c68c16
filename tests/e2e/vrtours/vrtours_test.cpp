// vrexport make pano1, object1 and tour: the movies are read back with a
// reader of the file format written for these tests and with ffprobe, which
// must decode every video track with the frames asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "movie_reader.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace vrtours_test {
namespace {

using testing_support::Run;
using testing_support::RunVrexport;

// The -1 defaults mean "not reported": Probe leaves them when ffprobe prints N/A, so a missing
// count cannot pass for a track of zero frames.
struct Probed {
  std::string type;
  long long frames = -1, decoded = -1;
};

// Every stream with its sample count and the frames ffmpeg decodes. The
// edit lists are not applied: a tour's image tracks have gaps (the other
// nodes' time), which the mov demuxer fills by repeating frames.
std::vector<Probed> Probe(const std::string& path) {
  // With csv=p=0 each stream becomes one bare line in the order type, stored count, decoded count,
  // such as "video,12,12". The loop below splits on that order, so adding an entry to
  // -show_entries means changing the loop too.
  auto r = Run({"ffprobe", "-v", "error", "-ignore_editlist", "1", "-count_frames", "-show_entries",
                "stream=codec_type,nb_frames,nb_read_frames", "-of", "csv=p=0", path});
  std::vector<Probed> out;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::string type, frames, decoded;
    std::getline(cells, type, ',');
    std::getline(cells, frames, ',');
    std::getline(cells, decoded, ',');
    Probed p{type};
    if (frames != "N/A") p.frames = std::stoll(frames);
    if (decoded != "N/A" && !decoded.empty()) p.decoded = std::stoll(decoded);
    out.push_back(p);
  }
  return out;
}

// The frame counts ffprobe gives for the video streams, in stream order.
std::vector<long long> VideoFrames(const std::string& path) {
  // Besides collecting the counts, this checks that each video stream decodes to exactly as many
  // frames as it has samples. Callers therefore get that check for every movie they pass in.
  std::vector<long long> out;
  for (const Probed& p : Probe(path))
    if (p.type == "video") {
      EXPECT_EQ(p.frames, p.decoded) << path;
      out.push_back(p.decoded);
    }
  return out;
}

// Runs `vrexport make` and returns the path of the movie, named after its kind inside the test's
// directory. The checks here do not stop the test, so the path comes back even after a failed run;
// callers go on to ReadMovie and assert its ok flag. Two calls with the same kind and directory
// share one file name.
std::string Make(const testing_support::TempDir& dir, const std::string& kind,
                 const std::vector<std::string>& options) {
  const std::string out = dir / (kind + ".mov");
  std::vector<std::string> args = {"make", kind, out};
  args.insert(args.end(), options.begin(), options.end());
  auto r = RunVrexport(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("made " + out), std::string::npos);
  return out;
}

// What `vrexport info --json` says about a movie.
std::string InfoJson(const std::string& path) {
  auto r = RunVrexport({"info", "--json", path});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// The text after "key": in a line of JSON, up to the next ',' or '}' (quotes removed).
std::string Field(const std::string& line, const std::string& key) {
  // Only the first match counts, and the needle holds the one space after the colon. From {"id":
  // 20, "type": "pano"} the key id gives 20 and the key type gives pano; a missing key gives an
  // empty string.
  const std::string needle = "\"" + key + "\": ";
  std::size_t at = line.find(needle);
  if (at == std::string::npos) return "";
  at += needle.size();
  if (line[at] == '"') return line.substr(at + 1, line.find('"', at + 1) - at - 1);
  // When neither ',' nor '}' follows, the search gives npos and the oversized length is cut by
  // substr to the end of the line.
  return line.substr(at, line.find_first_of(",}", at) - at);
}

// Looks for the line that starts with exactly two spaces and the key, which is how the movie's own
// kind is indented. A "kind" nested deeper or later in a line does not match.
std::string ReportedKind(const std::string& json) {
  std::istringstream lines(json);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("  \"kind\": ", 0) == 0) return Field(line, "kind");
  return "";
}

// The nodes info reports: one line per node, then its hotspots line.
struct ReportedNode {
  // All kept as text: the first three are compared with std::to_string results or type names, and
  // hotspots holds the raw JSON line, which the tour test searches for fragments.
  std::string id, type, time, hotspots;
};

// Works line by line, relying on the layout of the JSON: a line with "nodeTrack" opens a node, and
// a hotspots line goes to the node opened last. A hotspots line before the first node is passed
// over, since back() needs a non-empty vector.
std::vector<ReportedNode> ReportedNodes(const std::string& json) {
  std::vector<ReportedNode> nodes;
  std::istringstream lines(json);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("\"nodeTrack\"") != std::string::npos)
      nodes.push_back({Field(line, "id"), Field(line, "type"), Field(line, "time"), ""});
    else if (!nodes.empty() && line.find("\"hotspots\": [") != std::string::npos)
      nodes.back().hotspots = line;
  }
  return nodes;
}

// The entries {size, type, data} of a first-generation panorama sample.
std::vector<std::pair<std::string, Bytes>> Entries(const Bytes& sample) {
  std::vector<std::pair<std::string, Bytes>> out;
  for (std::size_t at = 0; at + 8 <= sample.size();) {
    const std::uint32_t size = U32(sample, at);
    // The size counts the 8-byte header too. A smaller one would not move the loop past its own
    // header, and zero would keep it in place for good; one reaching past the sample would read
    // outside it. In both cases the entries found so far are returned.
    if (size < 8 || at + size > sample.size()) break;
    // Only the bytes after the header are kept, so an offset into this data is 8 less than the
    // offset in the entry: byte 20 of an entry is byte 12 here.
    out.push_back({Code(U32(sample, at + 4)),
                   Bytes(sample.begin() + long(at + 8), sample.begin() + long(at + size))});
    at += size;
  }
  return out;
}

// Test names show a case's options.
template <class Case>
void PrintOptions(const Case& c, std::ostream* os) {
  *os << "make";
  for (const std::string& o : c.options) *os << ' ' << o;
}

// Reads a signed 16.16 fixed-point number: 0x01680000 is 360.0 and 0xFFFF8000 is -0.5. Dividing by
// a power of two is exact in a double, so the tests can compare results with EXPECT_EQ.
double Fixed(const Bytes& b, std::size_t at) {
  return std::int32_t(U32(b, at)) / 65536.0;
}

// Options for one run and what they must lead to. The tile counts are per node, and the
// expectations are written by hand, so a change to the options needs the matching change in the
// other fields.
struct PanoramaCase {
  std::vector<std::string> options;
  int panTiles, tiltTiles;
  bool hotspots, preview;
  int nodes = 1;
  std::string Kind() const { return nodes > 1 ? "vrm1" : "vrp1"; }
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// case type; otherwise failures would show the raw bytes of the struct.
void PrintTo(const PanoramaCase& c, std::ostream* os) {
  PrintOptions(c, os);
}

class FirstGenerationPanorama : public ::testing::TestWithParam<PanoramaCase> {};

// Starts from the one 'STpn' track, follows the track IDs in its description to the scene and
// hotspot tracks, then checks the sample of each node and finally decodes the video streams.
TEST_P(FirstGenerationPanorama, HasItsPanoramaSceneAndHotspotTracks) {
  const PanoramaCase& c = GetParam();
  testing_support::TempDir dir;
  const std::string path = Make(dir, "pano1", c.options);
  const MovieFile m = ReadMovie(path);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(KindOf(m), c.Kind());
  EXPECT_EQ(ReportedKind(InfoJson(path)), c.Kind());
  const auto panos = m.OfType("STpn");
  ASSERT_EQ(panos.size(), 1u);
  const Track& pano = *panos[0];
  EXPECT_TRUE(pano.enabled);
  const Bytes& d = pano.description;
  // Fatal on purpose: the fixed offsets read below go up to byte 149 of the description.
  ASSERT_EQ(d.size(), 152u);
  EXPECT_EQ(Code(U32(d, 4)), "pano");
  // All nodes share one scene track, so its samples are the tiles of every node together: 2x1
  // tiles for 3 nodes make 6.
  const int tiles = c.panTiles * c.tiltTiles * c.nodes;
  const Track* scene = m.ById(U32(d, 20));
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->handler, "vide");
  EXPECT_EQ(scene->samples.size(), std::size_t(tiles));
  // The scene is stored turned: its width runs along the tilt.
  EXPECT_EQ(U32(d, 116), 256u);
  EXPECT_EQ(U32(d, 120), 768u);
  // Because of the quarter turn the tilt count comes first and the pan count second: "--tiles 8x2"
  // must give 2 here and 8 in the next field.
  EXPECT_EQ(U16(d, 130), c.tiltTiles);
  EXPECT_EQ(U16(d, 132), c.panTiles);
  EXPECT_EQ(Fixed(d, 92), 0.0);
  EXPECT_EQ(Fixed(d, 96), 360.0);
  EXPECT_GT(Fixed(d, 100), Fixed(d, 104));  // top tilt above the bottom
  if (c.hotspots) {
    // The hotspot track is found by the ID at byte 52, which is 0 when there is none. Both
    // pointers lead into the movie's track list, so comparing them below shows that scene and
    // hotspots are separate tracks.
    const Track* hot = m.ById(U32(d, 52));
    ASSERT_NE(hot, nullptr);
    EXPECT_NE(hot, scene);
    EXPECT_EQ(hot->handler, "vide");
    EXPECT_EQ(hot->samples.size(), std::size_t(tiles));
    EXPECT_EQ(U16(d, 146), c.tiltTiles);
    EXPECT_EQ(U16(d, 148), c.panTiles);
  } else {
    EXPECT_EQ(U32(d, 52), 0u);
  }

  ASSERT_EQ(pano.samples.size(), std::size_t(c.nodes));
  // Starts at the second node; the first one's entries are checked in detail after the loop.
  for (int node = 1; node < c.nodes; ++node) {
    const auto e = Entries(pano.samples[std::size_t(node)]);
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(U32(e[0].second, 0), std::uint32_t(node + 1));  // node ID
    // Each tile lasts 60 time units, and a node starts where the tiles before it end. With 3 nodes
    // and 6 tiles that is 60 * 6 / 3 = 120 per node, so the second node starts at 120 and the
    // third at 240.
    EXPECT_EQ(pano.trackTimes[std::size_t(node)], 60 * tiles / c.nodes * node);
  }
  const auto entries = Entries(pano.samples[0]);
  std::vector<std::string> types;
  for (const auto& e : entries) types.push_back(e.first);
  const std::vector<std::string> expected = c.preview
                                                ? std::vector<std::string>{"pHdr", "pHot", "lrpc"}
                                                : std::vector<std::string>{"pHdr", "pHot"};
  EXPECT_EQ(types, expected);
  ASSERT_FALSE(entries.empty());
  ASSERT_EQ(entries[0].second.size(), 56u);       // a 64-byte header
  EXPECT_EQ(Fixed(entries[0].second, 12), 60.0);  // default field of view (byte 20)
  // The 'pHot' entry is expected even without hotspots; only this number drops from 2 to 0. The
  // size test keeps a sample with a missing entry, already reported above, from being indexed out
  // of range.
  if (entries.size() > 1) {
    EXPECT_EQ(U16(entries[1].second, 2), c.hotspots ? 2 : 0);
  }
  if (c.preview) {
    EXPECT_GT(entries.back().second.size(), 100u);
  }
  ASSERT_EQ(m.userData.count("ctyp"), 1u);
  EXPECT_EQ(Code(U32(m.userData.at("ctyp"), 0)), "stpn");

  const std::vector<long long> frames = VideoFrames(path);
  // The parentheses matter: they build one element per video stream, the scene and perhaps the
  // hotspots, each equal to the tile count. Braces would make a two-element list of the two
  // numbers.
  EXPECT_EQ(frames, std::vector<long long>(c.hotspots ? 2 : 1, tiles));
}

// The first case has no options and so pins the defaults: 4x1 tiles with hotspots and a preview.
// The last one has several nodes, which changes the expected kind to "vrm1".
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstGenerationPanorama,
    ::testing::Values(PanoramaCase{{}, 4, 1, true, true},
                      PanoramaCase{{"--tiles", "8x2"}, 8, 2, true, true},
                      PanoramaCase{{"--hotspots", "0"}, 4, 1, false, true},
                      PanoramaCase{{"--no-preview", "--codec", "png"}, 4, 1, true, false},
                      PanoramaCase{{"--nodes", "3", "--tiles", "2x1"}, 2, 1, true, true, 3}));

// As with the panorama cases, the numbers are what the options must lead to; the empty option list
// pins the defaults of 12 columns, one row, one frame per view and a duration of 60.
struct ObjectCase {
  std::vector<std::string> options;
  int columns, rows, framesPerView, frameDuration;
};

void PrintTo(const ObjectCase& c, std::ostream* os) {
  PrintOptions(c, os);
}

class FirstGenerationObject : public ::testing::TestWithParam<ObjectCase> {};

TEST_P(FirstGenerationObject, IsOneVideoTrackWithItsNavigationRecord) {
  const ObjectCase& c = GetParam();
  testing_support::TempDir dir;
  const std::string path = Make(dir, "object1", c.options);
  const MovieFile m = ReadMovie(path);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(KindOf(m), "vro1");
  EXPECT_EQ(ReportedKind(InfoJson(path)), "vro1");
  ASSERT_EQ(m.tracks.size(), 1u);
  // Every view of the grid holds its own run of frames: 36 columns by 3 rows by 2 frames per view
  // make 216 samples, all in the single track.
  const int frames = c.columns * c.rows * c.framesPerView;
  EXPECT_EQ(m.tracks[0].id, 1u);  // readers look 'NAVG' up by the view track's ID
  EXPECT_EQ(m.tracks[0].handler, "vide");
  EXPECT_EQ(m.tracks[0].samples.size(), std::size_t(frames));
  ASSERT_EQ(m.userData.count("NAVG"), 1u);
  const Bytes& navg = m.userData.at("NAVG");
  ASSERT_EQ(navg.size(), 48u);
  EXPECT_EQ(U16(navg, 2), c.columns);
  EXPECT_EQ(U16(navg, 4), c.rows);
  EXPECT_EQ(U16(navg, 8), c.framesPerView);
  EXPECT_EQ(U16(navg, 10), c.frameDuration);
  // Only the width of the pan range is fixed at a full turn; where it starts is left open.
  EXPECT_EQ(Fixed(navg, 24) - Fixed(navg, 20), 360.0);
  EXPECT_GE(Fixed(navg, 28), Fixed(navg, 32));  // end tilt is the top
  EXPECT_EQ(Code(U32(m.userData.at("ctyp"), 0)), "stna");
  EXPECT_EQ(VideoFrames(path), std::vector<long long>{frames});
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstGenerationObject,
                         ::testing::Values(ObjectCase{{}, 12, 1, 1, 60},
                                           ObjectCase{{"--columns", "36", "--rows", "3",
                                                       "--frames-per-view", "2", "--view-duration",
                                                       "20", "--size", "64x48"},
                                                      36,
                                                      3,
                                                      2,
                                                      20}));

// One tour and its expected content. ids and types run in node order and must have the same
// length, and ids may repeat. The list of hotspots applies to every node alike, its position
// giving the hotspot ID, counted from 1.
struct TourCase {
  std::vector<std::string> options;
  std::vector<std::uint32_t> ids;
  std::string types;  // p or o per node
  int withoutHeader;  // 1-based, 0 = none
  std::vector<std::string> hotspots;
  // One bit per value given for the link's view: 1 for pan, 2 for tilt, 4 for field of view.
  // "-,10,-" sets the tilt alone and gives 2, "-5.25,-,60" gives 1 + 4 = 5, and all three give 7.
  // A value left out with "-" is expected as 0.
  std::uint32_t linkFlags = 0;
  float linkPan = 0, linkTilt = 0, linkFov = 0;
  bool emptyParent = false;  // an 'hspa' atom without hotspots
  // An empty 'hspa' atom still brings hotspot image tracks with it; only a tour with no such atom
  // goes without them.
  bool HotspotTracks() const { return !hotspots.empty() || emptyParent; }
};

void PrintTo(const TourCase& c, std::ostream* os) {
  PrintOptions(c, os);
}

class Tour : public ::testing::TestWithParam<TourCase> {};

// Checks the node information of one world sample.
void CheckNodeInformation(const TourCase& c, std::size_t i, const Bytes& sample) {
  // The assertions below leave only this function, so after a fatal failure in one node the caller
  // still checks the others; the trace tells which node a message belongs to.
  SCOPED_TRACE("node " + std::to_string(i + 1));
  const Container info = ParseContainer(sample);
  ASSERT_TRUE(info.ok);
  const Atom* header = info.root.Child("ndhd", 1);
  // The node's position is counted from 1, so a withoutHeader of 0 matches no node and every
  // header is then required.
  if (int(i + 1) == c.withoutHeader) {
    EXPECT_EQ(header, nullptr);
  } else {
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->data.size(), 28u);
    EXPECT_EQ(Code(U32(header->data, 4)), c.types[i] == 'p' ? "pano" : "obje");
    EXPECT_EQ(U32(header->data, 8), c.ids[i]);
  }
  const Atom* parent = info.root.Child("hspa", 1);
  // Without expected hotspots there are two forms: no 'hspa' atom at all, or one with no children.
  // Either way nothing is left to check for this node.
  if (c.hotspots.empty()) {
    EXPECT_EQ(parent != nullptr, c.emptyParent);
    if (parent) {
      EXPECT_TRUE(parent->children.empty());
    }
    return;
  }
  ASSERT_NE(parent, nullptr);
  const auto hots = parent->ChildrenOf("hots");
  ASSERT_EQ(hots.size(), c.hotspots.size());
  for (std::size_t k = 0; k < hots.size(); ++k) {
    EXPECT_EQ(hots[k]->id, k + 1);
    const Atom* hsin = hots[k]->Child("hsin", 1);
    ASSERT_NE(hsin, nullptr);
    ASSERT_EQ(hsin->data.size(), 68u);
    EXPECT_EQ(Code(U32(hsin->data, 4)), c.hotspots[k]);
    // Its band in the hotspot frames, left of the next hotspot's.
    EXPECT_LT(U16(hsin->data, 48), U16(hsin->data, 52));
    EXPECT_LT(U16(hsin->data, 50), U16(hsin->data, 54));
    // The right edge of the previous band may touch the left edge of this one but not pass it, so
    // no two neighbouring bands overlap.
    if (k > 0) {
      const Atom* before = hots[k - 1]->Child("hsin", 1);
      ASSERT_NE(before, nullptr);
      EXPECT_LE(U16(before->data, 54), U16(hsin->data, 50));
    }
    const Atom* link = hots[k]->Child("link", 1);
    const Atom* url = hots[k]->Child("url ", 1);
    // A link or URL atom must be there exactly when the type asks for it, so an 'undf' hotspot has
    // neither.
    EXPECT_EQ(link != nullptr, c.hotspots[k] == "link");
    EXPECT_EQ(url != nullptr, c.hotspots[k] == "url ");
    if (link) {
      ASSERT_EQ(link->data.size(), 72u);
      // The links form a ring: for IDs 1, 20, 300, 4000 the first node leads to 20 and the last
      // one wraps round to 1.
      EXPECT_EQ(U32(link->data, 4), c.ids[(i + 1) % c.ids.size()]);  // the next node
      EXPECT_EQ(U32(link->data, 32), c.linkFlags);
      // Exact comparison of floats works because the values in the cases, such as 45.5 and -5.25,
      // have exact binary forms. A new case with a value like 0.1 has to be written as a float,
      // too.
      EXPECT_EQ(F32(link->data, 36), c.linkPan);
      EXPECT_EQ(F32(link->data, 40), c.linkTilt);
      EXPECT_EQ(F32(link->data, 44), c.linkFov);
    }
    if (url) {
      // The whole data is compared, so a terminating zero or padding after the text would fail
      // here.
      EXPECT_EQ(std::string(url->data.begin(), url->data.end()), "http://www.example.com/");
    }
  }
}

// Goes from the world track outwards: its description, its sample per node, the nodes `vrexport
// info` reports, then the node tracks it refers to and the image and hotspot tracks those refer to
// in turn. The last check ties all video tracks to what ffprobe decodes.
TEST_P(Tour, HasItsNodesHotspotsAndImages) {
  const TourCase& c = GetParam();
  testing_support::TempDir dir;
  const std::string path = Make(dir, "tour", c.options);
  const MovieFile m = ReadMovie(path);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(KindOf(m), "vrm2");
  const auto worlds = m.OfType("orvi");
  ASSERT_EQ(worlds.size(), 1u);
  const Track& world = *worlds[0];
  EXPECT_TRUE(world.enabled);
  // The loops below index ids, types and world.samples with the same number, so the lengths must
  // agree before going on.
  ASSERT_EQ(world.samples.size(), c.ids.size());
  ASSERT_EQ(Code(U32(world.description, 4)), "orvi");

  // The world names every node ID once, the first node as the default.
  const Container w = ParseContainer(world.description, 16);
  ASSERT_TRUE(w.ok);
  const Atom* vrsc = w.root.Child("vrsc", 1);
  ASSERT_NE(vrsc, nullptr);
  EXPECT_EQ(U32(vrsc->data, 8), c.ids[0]);
  const Atom* vrnp = w.root.Child("vrnp", 1);
  ASSERT_NE(vrnp, nullptr);
  std::set<std::uint32_t> located;
  for (const Atom* n : vrnp->ChildrenOf("vrni")) {
    located.insert(n->id);
    const Atom* nloc = n->Child("nloc", 1);
    ASSERT_NE(nloc, nullptr);
    // With a repeated ID the first node that has it decides the type: for 5, 5, 12 with types
    // "opo", the location of node 5 must say "obje". An ID not in the list gives the end position,
    // which the assertion below stops before it is used as an index.
    const std::size_t first =
        std::size_t(std::find(c.ids.begin(), c.ids.end(), n->id) - c.ids.begin());
    ASSERT_LT(first, c.ids.size());
    EXPECT_EQ(Code(U32(nloc->data, 4)), c.types[first] == 'p' ? "pano" : "obje");
  }
  // A set drops repeats, so the IDs 5, 5, 12 are expected as just 5 and 12.
  EXPECT_EQ(located, std::set<std::uint32_t>(c.ids.begin(), c.ids.end()));

  for (std::size_t i = 0; i < world.samples.size(); ++i)
    CheckNodeInformation(c, i, world.samples[i]);

  // vrexport info finds the same nodes: the node without a header as node 1.
  const std::string json = InfoJson(path);
  EXPECT_EQ(ReportedKind(json), "vrm2");
  const std::vector<ReportedNode> reported = ReportedNodes(json);
  ASSERT_EQ(reported.size(), c.ids.size());
  for (std::size_t i = 0; i < c.ids.size(); ++i) {
    SCOPED_TRACE("node " + std::to_string(i + 1));
    const std::string time = std::to_string(world.trackTimes[i]);
    // Nodes are matched by their start time because IDs may repeat and the order of the report is
    // not relied on.
    const auto r = std::find_if(reported.begin(), reported.end(),
                                [&](const ReportedNode& n) { return n.time == time; });
    ASSERT_NE(r, reported.end());
    // For the IDs 5, 5, 12 with the header of the second node left out, the report must give 5, 1
    // and 12.
    EXPECT_EQ(r->id, std::to_string(int(i + 1) == c.withoutHeader ? 1 : c.ids[i]));
    EXPECT_EQ(r->type, c.types[i] == 'p' ? "pano" : "obje");
    for (std::size_t k = 0; k < c.hotspots.size(); ++k) {
      // The fragment has no closing brace, so the report may add further fields after these.
      std::string expected =
          "{\"id\": " + std::to_string(k + 1) + ", \"type\": \"" + c.hotspots[k] + "\"";
      if (c.hotspots[k] == "link")
        expected += ", \"target\": " + std::to_string(c.ids[(i + 1) % c.ids.size()]);
      EXPECT_NE(r->hotspots.find(expected), std::string::npos) << expected << "\n" << r->hotspots;
    }
    if (c.hotspots.empty()) {
      EXPECT_EQ(r->hotspots.find("\"id\""), std::string::npos);
    }
  }

  // Per node type: the node samples at their nodes' times, the image track
  // of their tiles or views, the hotspot track when there are hotspots.
  std::size_t videoTracks = 0;
  // Each row gives the node type, its letter in the case, the atom its samples must hold and the
  // images per node: 4 tiles for a panorama, 6 views for an object. Those are the default grids,
  // so a case that changes the grid would need its own numbers here.
  for (const auto& [type, letter, record, frames] :
       {std::tuple{"pano", 'p', "pdat", 4}, std::tuple{"obje", 'o', "obji", 6}}) {
    SCOPED_TRACE(type);
    std::vector<std::int64_t> times;
    for (std::size_t i = 0; i < c.types.size(); ++i)
      if (c.types[i] == letter) times.push_back(world.trackTimes[i]);
    const auto tracks = m.OfType(type);
    // A type that no node has must not leave an empty track behind: a tour of type "oo" has no
    // 'pano' track.
    if (times.empty()) {
      EXPECT_TRUE(tracks.empty());
      continue;
    }
    ASSERT_EQ(tracks.size(), 1u);
    const Track& node = *tracks[0];
    // Each node sample starts together with the world sample of the same node; the shared time is
    // what joins the two tracks.
    EXPECT_EQ(node.trackTimes, times);
    EXPECT_EQ(world.references.at(type), std::vector<std::uint32_t>{node.id});
    for (const Bytes& s : node.samples) {
      const Container n = ParseContainer(s);
      ASSERT_TRUE(n.ok);
      const Atom* r = n.root.Child(record, 1);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->data.size(), letter == 'p' ? 84u : 88u);
      if (letter == 'p') {
        EXPECT_EQ(U32(r->data, 4), 1u);
        // This field follows the hotspot track: 1 when the node track refers to one, 0 when it
        // does not.
        EXPECT_EQ(U32(r->data, 8), c.HotspotTracks() ? 1u : 0u);
        EXPECT_EQ(Code(U32(r->data, 76)), "vcyl");
      } else {
        EXPECT_EQ(U32(r->data, 16) * U32(r->data, 20), std::uint32_t(frames));
        EXPECT_NE(n.root.Child("imtr", 1), nullptr);
        // Objects express the same thing through atoms: 'imtr' is required for every object node,
        // 'hstr' only when there are hotspot tracks.
        EXPECT_EQ(n.root.Child("hstr", 1) != nullptr, c.HotspotTracks());
      }
    }
    const Track* images = m.ById(node.references.at("imgt").at(0));
    ASSERT_NE(images, nullptr);
    // For the types "popo" the two panoramas need 2 * 4 = 8 images and the two objects 2 * 6 = 12.
    EXPECT_EQ(images->samples.size(), times.size() * frames);
    // The images start with the first node of their type, not at the start of the movie: in a tour
    // that opens with an object, the panorama tiles begin later.
    EXPECT_EQ(images->trackTimes.front(), times.front());
    ++videoTracks;
    EXPECT_EQ(node.references.count("hott"), c.HotspotTracks() ? 1u : 0u);
    if (c.HotspotTracks()) {
      const Track* hot = m.ById(node.references.at("hott").at(0));
      ASSERT_NE(hot, nullptr);
      // The hotspot track has one frame for each image, so the two can be used side by side.
      EXPECT_EQ(hot->samples.size(), images->samples.size());
      ++videoTracks;
    }
  }
  std::vector<long long> samples;
  for (const Track* t : m.OfType("vide")) samples.push_back((long long)t->samples.size());
  // videoTracks counts the tracks reached through references, so a video track that no node refers
  // to fails here.
  EXPECT_EQ(samples.size(), videoTracks);
  EXPECT_EQ(VideoFrames(path), samples);
}

// Codes have four characters, hence the space in "url ".
const std::vector<std::string> kAllHotspots = {"link", "url ", "undf"};

// When there are more nodes than types given, the types repeat in turn: "pano,object" for four
// nodes gives "popo" and "object,pano" for three gives "opo". The last two cases differ in that
// "none" leaves the 'hspa' atom out while "empty" writes it without children.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tour,
    ::testing::Values(TourCase{{}, {1, 2, 3}, "pop", 0, kAllHotspots, 7, 30, 0, 45.5f},
                      TourCase{{"--node-ids", "1,20,300,4000", "--node-types", "pano,object"},
                               {1, 20, 300, 4000},
                               "popo",
                               0,
                               kAllHotspots,
                               7,
                               30,
                               0,
                               45.5f},
                      TourCase{{"--nodes", "2", "--node-types", "object", "--link-view", "-,10,-"},
                               {1, 2},
                               "oo",
                               0,
                               kAllHotspots,
                               2,
                               0,
                               10,
                               0},
                      TourCase{{"--node-ids", "5,5,12", "--node-types", "object,pano", "--no-ndhd",
                                "2", "--hotspot-types", "undf,link"},
                               {5, 5, 12},
                               "opo",
                               2,
                               {"undf", "link"},
                               7,
                               30,
                               0,
                               45.5f},
                      TourCase{
                          {"--nodes", "2", "--hotspot-types", "link", "--link-view", "-5.25,-,60"},
                          {1, 2},
                          "po",
                          0,
                          {"link"},
                          5,
                          -5.25f,
                          0,
                          60},
                      TourCase{{"--nodes", "2", "--hotspot-types", "none"}, {1, 2}, "po", 0, {}},
                      TourCase{{"--node-ids", "5,1,12", "--node-types", "object,pano,pano",
                                "--hotspot-types", "empty"},
                               {5, 1, 12},
                               "opp",
                               0,
                               {},
                               0,
                               0,
                               0,
                               0,
                               true}));

TEST(TourImages, EveryFrameOfEveryNodeIsItsOwnPicture) {
  testing_support::TempDir dir;
  const std::string path = Make(dir, "tour", {"--node-types", "pano"});
  // framemd5 prints one checksum per decoded frame. Edit lists are ignored because filling a
  // track's gaps would repeat frames, which would upset both the count and the test for distinct
  // pictures.
  auto r = testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-ignore_editlist", "1", "-i",
                                 path, "-map", "0:v:0", "-f", "framemd5", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::set<std::string> hashes;
  std::size_t frames = 0;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    // Header lines start with '#'; each remaining line is one frame with its checksum after the
    // last comma.
    if (line.empty() || line[0] == '#') continue;
    hashes.insert(line.substr(line.rfind(',') + 1));
    ++frames;
  }
  EXPECT_EQ(frames, 12u);  // three nodes of four tiles
  // The set keeps one copy of equal checksums, so the sizes agree only when no two frames are the
  // same.
  EXPECT_EQ(hashes.size(), frames);
}

// Decoded RGB bytes of a file's first video stream (or of an image file
// through a filter).
Bytes Rgb(const std::vector<std::string>& input, const std::string& filter = "") {
  // The order of the arguments matters to ffmpeg: options in input, such as -framerate, apply to
  // the file named after them, while the filter has to follow the input to act on the output.
  std::vector<std::string> args = {"ffmpeg", "-v", "error", "-nostdin"};
  args.insert(args.end(), input.begin(), input.end());
  if (!filter.empty()) args.insert(args.end(), {"-vf", filter});
  args.insert(args.end(), {"-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  auto r = Run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  // The output is the pixels alone, three bytes each, with frames one after another and no header
  // between them; callers work out positions from the sizes they know.
  return Bytes(r.out.begin(), r.out.end());
}

struct ImageCase {
  int width, height, panTiles, tiltTiles;
};
void PrintTo(const ImageCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << " in " << c.panTiles << "x" << c.tiltTiles << " tiles";
}

class PanoramaFromImage : public ::testing::TestWithParam<ImageCase> {};

// Each scene frame is its part of the image turned a quarter turn
// counterclockwise (the stored form), tiles left to right, top to bottom.
TEST_P(PanoramaFromImage, SceneFramesAreTheTurnedImageCutIntoTiles) {
  const auto [width, height, panTiles, tiltTiles] = GetParam();
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  testing_support::TempDir dir;
  const std::string image = dir / "pano.png";
  ASSERT_EQ(testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                  "testsrc=size=" + size, "-frames:v", "1", image})
                .status,
            0);
  const std::string path = Make(dir, "pano1",
                                {"--image", image, "--codec", "png", "--tiles",
                                 std::to_string(panTiles) + "x" + std::to_string(tiltTiles)});
  const Bytes frames = Rgb({"-i", path});
  const Bytes turned = Rgb({"-i", image}, "transpose=2");  // height wide, width high
  // Sizes of a stored tile, after the turn. A 768x256 image in 4x2 tiles gives frames 256 / 2 =
  // 128 wide and 768 / 4 = 192 high.
  const int fw = height / tiltTiles, fh = width / panTiles;
  // Equal sizes keep both index calculations below in range, as the tiles together cover the
  // picture exactly once.
  ASSERT_EQ(frames.size(), turned.size());
  int worst = 0;
  for (int k = 0; k < panTiles * tiltTiles; ++k)
    for (int y = 0; y < fh; ++y)
      for (int x = 0; x < fw * 3; ++x) {
        const std::size_t from = std::size_t(k) * fw * fh * 3 + std::size_t(y) * fw * 3 + x;
        // Finds the tile's place in the turned picture, which has tiltTiles tiles per row. With 2
        // of them, tile 3 is in column 1 of row 1, so its first pixel is 128 to the right and 192
        // down.
        const int sx = (k % tiltTiles) * fw * 3 + x, sy = (k / tiltTiles) * fh + y;
        worst = std::max(
            worst,
            std::abs(int(frames[from]) -
                     int(turned[std::size_t(sy) * std::size_t(height) * 3 + std::size_t(sx)])));
      }
  // One check on the largest difference replaces one per byte; no colour value may be off by more
  // than 2.
  EXPECT_LE(worst, 2);
}

INSTANTIATE_TEST_SUITE_P(Grids, PanoramaFromImage,
                         ::testing::Values(ImageCase{768, 256, 4, 1}, ImageCase{768, 256, 4, 2},
                                           ImageCase{768, 256, 2, 4},
                                           // wider than one off-screen image
                                           ImageCase{6000, 400, 20, 2}));

// Writes four numbered pictures, one for each column, and makes an object movie from them with a
// sound and a text track added.
TEST(ObjectFromViews, ViewsComeFromTheFilesBesideSoundAndText) {
  testing_support::TempDir dir;
  std::filesystem::create_directory(dir / "views");
  ASSERT_EQ(
      testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                            "testsrc=size=64x48:rate=10", "-frames:v", "4", dir / "views/v%d.png"})
          .status,
      0);
  const std::string path = Make(dir, "object1",
                                {"--views", dir / "views", "--columns", "4", "--codec", "png",
                                 "--sound-track", "--text-track"});
  const MovieFile m = ReadMovie(path);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(KindOf(m), "vro1");
  ASSERT_EQ(m.tracks.size(), 3u);
  EXPECT_EQ(m.tracks[0].handler, "vide");
  // The view track has to stay first with ID 1 even when other tracks are added, since the
  // navigation record is looked up by that ID.
  EXPECT_EQ(m.tracks[0].id, 1u);
  EXPECT_EQ(m.OfType("soun").size(), 1u);
  EXPECT_EQ(m.OfType("text").size(), 1u);
  // Comparing all decoded bytes checks the number, the order and the content of the views at once.
  EXPECT_EQ(Rgb({"-i", path}), Rgb({"-framerate", "10", "-i", dir / "views/v%d.png"}));
}

TEST(PanoramaExtraTracks, TextAndSoundTracksBesideTheVrTracks) {
  testing_support::TempDir dir;
  const std::string path = Make(dir, "pano1", {"--text-track", "--sound-track"});
  const MovieFile m = ReadMovie(path);
  ASSERT_TRUE(m.ok);
  // Sound and text tracks must not change how the movie is classified.
  EXPECT_EQ(KindOf(m), "vrp1");
  EXPECT_EQ(m.OfType("soun").size(), 1u);
  EXPECT_EQ(m.OfType("text").size(), 1u);
  EXPECT_EQ(m.OfType("STpn").size(), 1u);
}

TEST(MakeHelp, DocumentsTheseKinds) {
  auto r = RunVrexport({"help", "make"});
  ASSERT_EQ(r.status, 0);
  for (const char* text : {"make pano1 OUT", "make object1 OUT", "make tour OUT", "'STpn'",
                           "'lrpc'", "'NAVG'", "--frames-per-view", "--nodes N", "--node-ids",
                           "--node-types", "--no-ndhd", "--hotspot-types", "--url", "--link-view",
                           "--no-hotspot-tracks", "--object-size", "--no-preview"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

// Runs each bad command in the same directory and expects its status, a piece of its error text
// and no output. Status 2 goes with options that are refused, status 1 with failures over files or
// codecs.
TEST(MakeOptions, BadOnesAreRefusedAndWriteNothing) {
  testing_support::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::string out = dir / "out.mov";
  // The third value must appear in the error text, often the option at fault. "5x1" fails because
  // the panorama's 768 pixels do not split evenly by 5, and "--no-ndhd 4" because a tour has three
  // nodes by default.
  const Case cases[] = {
      {{"pano1", out, "--tiles", "5x1"}, 2, "must divide"},
      {{"pano1", out, "--hotspots", "1"}, 2, "--hotspots"},
      {{"pano1", out, "--bogus", "1"}, 2, "unknown option '--bogus'"},
      {{"object1", out, "--columns", "0"}, 2, "--columns"},
      {{"object1", out, "--rows"}, 2, "needs a value"},
      {{"tour", out, "--node-ids", "1,0"}, 2, "--node-ids"},
      {{"tour", out, "--node-ids", "1,x"}, 2, "--node-ids"},
      {{"tour", out, "--nodes", "3", "--node-ids", "1,2"}, 2, "3 nodes but 2 IDs"},
      {{"tour", out, "--no-ndhd", "4"}, 2, "only 3 nodes"},
      {{"tour", out, "--node-types", "pano,cube"}, 2, "--node-types"},
      {{"tour", out, "--hotspot-types", "link,door"}, 2, "--hotspot-types"},
      {{"tour", out, "--link-view", "1,2"}, 2, "--link-view"},
      {{"tour", out, "--nodes", "100", "--columns", "100", "--rows", "100"}, 2, "too many"},
      {{"tour", out, "--codec", "toolong"}, 2, "--codec"},
      {{"tour", dir / "no/such/dir.mov"}, 1, "no/such/dir.mov"},
      {{"object1", out, "--codec", "zzzz"}, 1, out},
      {{"object1", out, "--views", dir / "none"}, 1, "--views"},
      {{"pano1", out, "--image", dir / "none.png"}, 1, "none.png"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"make"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = RunVrexport(args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.message << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
  }
  // Counts what is in the directory after all the runs. Zero also rules out leftovers under other
  // names, such as temporary files or a created "no" directory, which the check on out alone would
  // miss.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            0);
}

}  // namespace
}  // namespace vrtours_test
