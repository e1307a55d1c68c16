// `vrexport info` on first-generation movies made by `vrexport make pano1`
// and `make object1`: the JSON report holds the structure that was asked
// for, and agrees with the track list of the same report and with ffprobe.
#include <gtest/gtest.h>

#include <ostream>

#include "support/run.h"
#include "support/temp_dir.h"
#include "v1info_support.h"

namespace v1info_test {
namespace {

// The track of that ID in the report's track list; null when none.
const Json& TrackOf(const Json& info, int id) {
  // A report without a track list gives a null value with no items, so the loop ends at once and
  // the fallback below is returned.
  for (const Json& t : info["tracks"].items)
    if (t["id"].Int() == id) return t;
  // Static, so that the returned reference outlives the call. A lookup in it yields null again, so
  // a caller comparing its mediaType sees empty text and fails the expectation instead of
  // crashing.
  static const Json none;
  return none;
}

// One `make` command and the values the report must then hold. The table below fills the fields by
// position, so a new field or another order has to be carried through each case.
struct PanoramaCase {
  std::string name;
  std::vector<std::string> make;
  std::string kind;
  int nodes;
  // Description: the scene as stored (turned), its tile grid and frames.
  int sceneWidth, sceneHeight, tilesX, tilesY, frames;
  // These limits are compared with the panorama description and again with each node's header; the
  // default view below is compared with the headers only.
  double minPan, maxPan, minTilt, maxTilt, minFov, maxFov;
  double defaultPan, defaultTilt, defaultFov;
  bool hotspots, preview;
};

// Sizes and tiles are expected with the two axes swapped against the options: `--size 600x200
// --tiles 3x2` is stored 200 wide and 600 high in 2 by 3 tiles, which makes 6 frames.
const PanoramaCase kPanoramas[] = {
    {"Defaults", {"pano1"}, "vrp1", 1, 256, 768, 1, 4,  4,    0,
     360,        -30,       30,     5, 90,  0,   0, 60, true, true},
    {"GridLimitsAndViewWithoutHotspotsOrPreview",
     {"pano1", "--size", "600x200", "--tiles", "3x2", "--pan", "10,350", "--tilt", "-20,25",
      "--fov", "10,80", "--view", "30,5,50", "--hotspots", "0", "--no-preview"},
     "vrp1",
     1,
     200,
     600,
     2,
     3,
     6,
     10,
     350,
     -20,
     25,
     10,
     80,
     30,
     5,
     50,
     false,
     false},
    // The field of view limits widen to hold the default view.
    {"FieldOfViewWidenedToTheDefaultView",
     {"pano1", "--fov", "20,40", "--view", "-15.5,2.25,60"},
     "vrp1",
     1,
     256,
     768,
     1,
     4,
     4,
     0,
     360,
     -30,
     30,
     20,
     60,
     -15.5,
     2.25,
     60,
     true,
     true},
    {"ThreeNodes",
     {"pano1", "--nodes", "3"},
     "vrm1",
     3,
     256,
     768,
     1,
     4,
     4,
     0,
     360,
     -30,
     30,
     5,
     90,
     0,
     0,
     60,
     true,
     true},
    {"TwoNodesOfTwoByTwoTiles",
     {"pano1", "--nodes", "2", "--size", "400x200", "--tiles", "2x2", "--no-preview"},
     "vrm1",
     2,
     200,
     400,
     2,
     2,
     4,
     0,
     360,
     -30,
     30,
     5,
     90,
     0,
     0,
     60,
     true,
     false},
};

// googletest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const PanoramaCase& c, std::ostream* os) {
  *os << c.name;
}

class FirstGenerationPanorama : public ::testing::TestWithParam<PanoramaCase> {};

TEST_P(FirstGenerationPanorama, InfoReportsTheStructureAskedFor) {
  const PanoramaCase& c = GetParam();
  testing_support::TempDir dir;
  const std::string out = dir / "pano1.mov";
  ASSERT_EQ(MakeMovie(c.make, out), 0);
  const Json info = vrmake_test::Info(out);
  EXPECT_EQ(info["kind"].text, c.kind);
  const Json& vr = info["vr"];
  EXPECT_EQ(vr["generation"].Int(), 1);
  EXPECT_EQ(vr["controllerType"].text, "stpn");
  EXPECT_EQ(vr["problems"].size(), 0u) << vr["problems"][0].text;

  const Json& p = vr["panorama"];
  EXPECT_EQ(TrackOf(info, p["track"].Int())["mediaType"].text, "STpn");
  EXPECT_EQ(p["sceneWidth"].Int(), c.sceneWidth);
  EXPECT_EQ(p["sceneHeight"].Int(), c.sceneHeight);
  EXPECT_EQ(p["sceneTilesX"].Int(), c.tilesX);
  EXPECT_EQ(p["sceneTilesY"].Int(), c.tilesY);
  EXPECT_EQ(p["sceneFrames"].Int(), c.frames);
  // The description and the node headers use the same six keys, so this one table serves the check
  // below and the one inside the node loop.
  const std::pair<const char*, double> limits[] = {
      {"minPan", c.minPan},   {"maxPan", c.maxPan},         {"minTilt", c.minTilt},
      {"maxTilt", c.maxTilt}, {"minFieldOfView", c.minFov}, {"maxFieldOfView", c.maxFov}};
  for (const auto& [key, value] : limits) EXPECT_DOUBLE_EQ(p[key].number, value) << key;

  // The scene track: named by ID, present, one frame per tile and node.
  const Json& scene = p["sceneTrack"];
  EXPECT_TRUE(scene["exists"].boolean);
  // All nodes share one scene track: three nodes of 4 frames make 12 samples.
  EXPECT_EQ(scene["samples"].Int(), c.frames * c.nodes);
  const Json& sceneTrack = TrackOf(info, scene["track"].Int());
  EXPECT_EQ(sceneTrack["mediaType"].text, "vide");
  EXPECT_EQ(sceneTrack["sampleCount"].Int(), c.frames * c.nodes);
  // The hotspot pictures must sit in a track of their own, with the same tile grid and as many
  // samples as the scene.
  if (c.hotspots) {
    EXPECT_TRUE(p["hotspotTrack"]["exists"].boolean);
    EXPECT_NE(p["hotspotTrack"]["track"].Int(), scene["track"].Int());
    EXPECT_EQ(TrackOf(info, p["hotspotTrack"]["track"].Int())["sampleCount"].Int(),
              c.frames * c.nodes);
    EXPECT_EQ(p["hotspotTilesX"].Int(), c.tilesX);
    EXPECT_EQ(p["hotspotTilesY"].Int(), c.tilesY);
    EXPECT_EQ(p["hotspotWidth"].Int(), c.sceneWidth);
  } else {
    EXPECT_TRUE(p["hotspotTrack"].IsNull());
    EXPECT_EQ(p["hotspotTilesX"].Int(), 0);
  }

  // ffprobe, reading the tracks in ID order, sees the same tracks.
  const auto streams = vrmake_test::ProbeStreams(out);
  // Maps a track ID to ffprobe's zero-based list, so ID 3 is entry 2. This needs IDs that count
  // from 1 without gaps. An ID out of range, such as the 0 read from a missing key, gives a
  // default stream rather than a read outside the vector.
  const auto stream = [&](const Json& id) {
    const int i = id.Int() - 1;
    return i >= 0 && std::size_t(i) < streams.size() ? streams[std::size_t(i)]
                                                     : vrmake_test::ProbedStream{};
  };
  // ffprobe's tag for this track is 'pano', while the media type in the report, checked above, is
  // 'STpn'.
  EXPECT_EQ(stream(p["track"]).tag, "pano");
  EXPECT_EQ(stream(scene["track"]).type, "video");
  EXPECT_EQ(stream(scene["track"]).frames, c.frames * c.nodes);
  if (c.hotspots) {
    EXPECT_EQ(stream(p["hotspotTrack"]["track"]).frames, c.frames * c.nodes);
  }
  // The panorama track and the scene track, plus the hotspot track when there is one; any further
  // stream fails here.
  EXPECT_EQ(streams.size(), c.hotspots ? 3u : 2u);

  const Json& nodes = vr["nodes"];
  ASSERT_EQ(nodes.size(), std::size_t(c.nodes));
  for (int i = 0; i < c.nodes; ++i) {
    SCOPED_TRACE("node " + std::to_string(i + 1));
    const Json& n = nodes[std::size_t(i)];
    EXPECT_EQ(n["id"].Int(), i + 1);
    // Each node lasts its scene frames of 60 units.
    EXPECT_EQ(n["time"].Int(), i * c.frames * 60);
    const Json& h = n["header"];
    EXPECT_DOUBLE_EQ(h["defaultPan"].number, c.defaultPan);
    EXPECT_DOUBLE_EQ(h["defaultTilt"].number, c.defaultTilt);
    EXPECT_DOUBLE_EQ(h["defaultFieldOfView"].number, c.defaultFov);
    for (const auto& [key, value] : limits) EXPECT_DOUBLE_EQ(h[key].number, value) << key;

    const Json& entries = n["entries"];
    ASSERT_EQ(entries.size(), c.preview ? 3u : 2u);
    EXPECT_EQ(entries[0]["type"].text, "pHdr");
    EXPECT_EQ(entries[0]["size"].Int(), 64);
    EXPECT_EQ(entries[1]["type"].text, "pHot");
    EXPECT_EQ(entries[1]["offset"].Int(), 64);
    // 12 bytes without hotspots; the two hotspots a panorama gets by default add 56 bytes each,
    // which gives 124.
    EXPECT_EQ(entries[1]["size"].Int(), c.hotspots ? 12 + 2 * 56 : 12);
    int total = 0;
    // The entry sizes must add up to the whole sample, so bytes that belong to no entry would
    // show. Without hotspots and preview the sum is 64 + 12 = 76.
    for (const Json& e : entries.items) total += e["size"].Int();
    EXPECT_EQ(total, n["sampleSize"].Int());
    if (c.preview) {
      EXPECT_EQ(entries[2]["type"].text, "lrpc");
      // The entry's size counts 8 bytes more than the preview data it carries.
      EXPECT_EQ(n["preview"]["size"].Int(), entries[2]["size"].Int() - 8);
      EXPECT_GT(n["preview"]["size"].Int(), 0);
    } else {
      EXPECT_TRUE(n["preview"].IsNull());
    }
    const Json& hotspots = n["hotspots"];
    ASSERT_EQ(hotspots.size(), c.hotspots ? 2u : 0u);
    for (std::size_t k = 0; k < hotspots.size(); ++k) {
      EXPECT_EQ(hotspots[k]["id"].Int(), int(k) + 1);
      EXPECT_EQ(hotspots[k]["type"].text, "undf");
    }
  }
}

// The case name becomes the last part of the test name, so names must be unique within the table
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Make, FirstGenerationPanorama, ::testing::ValuesIn(kPanoramas),
                         [](const auto& info) { return info.param.name; });

struct ObjectCase {
  std::string name;
  std::vector<std::string> make;
  // The value of `--view-duration` is expected back unchanged as frameDuration: 30 stays 30 even
  // with two frames per view.
  int columns, rows, framesPerView, frameDuration;
  double minPan, maxPan, minTilt, maxTilt, defaultPan, defaultTilt, fov;
};

// The third number of `--view` is expected as the object's single field of view. With one row and
// no `--tilt`, both tilt limits are 0.
const ObjectCase kObjects[] = {
    {"Defaults", {"object1"}, 12, 1, 1, 60, 0, 360, 0, 0, 0, 0, 180},
    {"GridFramesLimitsAndView",
     {"object1", "--columns", "6", "--rows", "3", "--frames-per-view", "2", "--view-duration", "30",
      "--pan", "0,180", "--tilt", "-45,45", "--view", "90,10,120"},
     6,
     3,
     2,
     30,
     0,
     180,
     -45,
     45,
     90,
     10,
     120},
    // Several rows without --tilt cover the whole sphere.
    {"RowsWithDefaultTilt",
     {"object1", "--columns", "4", "--rows", "2"},
     4,
     2,
     1,
     60,
     0,
     360,
     -90,
     90,
     0,
     0,
     180},
};

void PrintTo(const ObjectCase& c, std::ostream* os) {
  *os << c.name;
}

class FirstGenerationObject : public ::testing::TestWithParam<ObjectCase> {};

TEST_P(FirstGenerationObject, InfoReportsTheStructureAskedFor) {
  const ObjectCase& c = GetParam();
  testing_support::TempDir dir;
  const std::string out = dir / "object1.mov";
  ASSERT_EQ(MakeMovie(c.make, out), 0);
  const Json info = vrmake_test::Info(out);
  EXPECT_EQ(info["kind"].text, "vro1");
  const Json& vr = info["vr"];
  EXPECT_EQ(vr["controllerType"].text, "stna");
  EXPECT_EQ(vr["problems"].size(), 0u) << vr["problems"][0].text;
  EXPECT_TRUE(vr["panorama"].IsNull());
  const Json& n = vr["object"]["navigation"];
  EXPECT_EQ(n["columns"].Int(), c.columns);
  EXPECT_EQ(n["rows"].Int(), c.rows);
  EXPECT_EQ(n["framesPerView"].Int(), c.framesPerView);
  EXPECT_EQ(n["frameDuration"].Int(), c.frameDuration);
  const std::pair<const char*, double> values[] = {
      {"minPan", c.minPan},   {"maxPan", c.maxPan},         {"minTilt", c.minTilt},
      {"maxTilt", c.maxTilt}, {"defaultPan", c.defaultPan}, {"defaultTilt", c.defaultTilt},
      {"fieldOfView", c.fov}};
  for (const auto& [key, value] : values) EXPECT_DOUBLE_EQ(n[key].number, value) << key;
  const Json& views = vr["object"]["viewTrack"];
  // 6 columns, 3 rows and 2 frames per view make 36 frames, a count on which the view track, the
  // track list and ffprobe must agree.
  const int frames = c.columns * c.rows * c.framesPerView;
  EXPECT_EQ(views["track"].Int(), 1);
  EXPECT_EQ(views["frames"].Int(), frames);
  EXPECT_EQ(TrackOf(info, 1)["sampleCount"].Int(), frames);
  const auto streams = vrmake_test::ProbeStreams(out);
  // An object movie made this way has the view track alone. The assertion also stops the test
  // before streams[0] is read from an empty vector.
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].type, "video");
  EXPECT_EQ(streams[0].frames, frames);
}

INSTANTIATE_TEST_SUITE_P(Make, FirstGenerationObject, ::testing::ValuesIn(kObjects),
                         [](const auto& info) { return info.param.name; });

TEST(FirstGenerationText, NamesTheStructure) {
  testing_support::TempDir dir;
  // The tile grid is turned to 2x4, so each node has 8 frames: two nodes give 16 samples, and node
  // 2 starts at 8 * 60 = 480.
  ASSERT_EQ(MakeMovie({"pano1", "--nodes", "2", "--tiles", "4x2"}, dir / "p.mov"), 0);
  ASSERT_EQ(MakeMovie({"object1", "--columns", "8", "--rows", "2"}, dir / "o.mov"), 0);
  struct Case {
    std::string file;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"p.mov",
       {"VR movie kind 'vrm1'", "scene track 1 (16 samples)",
        "scene 256x768 (stored turned) in 2x4 tiles, 8 frames", "node 1 (time 0",
        "node 2 (time 480", "default view: pan 0, tilt 0, field of view 60",
        "entries: 'pHdr' 64, 'pHot' 124, 'lrpc' ", "hotspot 2 'undf'",
        "hotspot track 2 (16 samples)"}},
      {"o.mov",
       {"VR movie kind 'vro1'", "controller type 'stna'",
        "object 8 columns x 2 rows, 1 frame per view of duration 60", "view track 1 (16 frames)"}},
  };
  for (const Case& c : cases) {
    auto r = testing_support::RunVrexport({"info", dir / c.file});
    ASSERT_EQ(r.status, 0) << r.err;
    // Lines are matched as substrings, and some stop early on purpose: the text after "'lrpc' " is
    // left open because the preview's size is not fixed by this test.
    for (const std::string& line : c.lines)
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    // Searches for the bare word, so a problem reported anywhere in the text fails the test,
    // whatever its wording.
    EXPECT_EQ(r.out.find("problem"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace v1info_test
