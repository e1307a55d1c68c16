// vrexport make, for every kind and option: `vrexport info --json` reports
// the kind and structure that were asked for, and ffprobe decodes every
// video track with the right number of frames.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "vrmake_support.h"

namespace vrmake_test {
namespace {

// What info must report for a panorama node. Sizes are those of the stored picture, which differ
// from the options for a vcyl: it is stored turned, so --size 512x256 becomes 256 x 512 and
// --tiles 4x2 becomes 2 x 4. For a cube they describe one face.
struct PanoramaExpect {
  std::string type;
  int imageWidth, imageHeight, tilesX, tilesY;
  int hotspotSamples;  // 0: no hotspot track
  int previewSamples;  // 0: no old preview
  // Zero when no table is expected. The 2x2 cube expects 24 * 8 = 192, eight values for each of
  // its 24 tiles.
  int faceTableValues;
};
// What info must report for an object node. The image track holds one sample per column, row and
// state: 6 x 3 x 2 gives the 36 in ObjectStatesHotspotsSound.
struct ObjectExpect {
  int columns, rows, states, defaultState, viewDuration;
  bool hotspotTrack;
};
// One movie to make and what must come out of it. Exactly one of panorama and object is set: the
// test branches on panorama and otherwise dereferences object without asking.
struct Case {
  std::string name;
  std::vector<std::string> options;  // after KIND OUT
  std::string makeKind;              // pano or object
  std::string kind;                  // what info reports
  // Tiles across times tiles down, times six for a cube, so a 3x1 cube grid has 18.
  int imageSamples;
  std::optional<PanoramaExpect> panorama;
  std::optional<ObjectExpect> object;
  int hotspots;
  // The order is image track, then hotspot track, then preview: {24, 24, 6} for
  // CubeGridTablePreview, whose preview has one frame per face.
  std::vector<long long> videoFrames;     // per video stream, in order
  std::vector<std::string> otherStreams;  // ffprobe types of the non-video, non-data streams
};

// The cases with empty options pin the defaults; the others change several options at once.
// Expected numbers are written out rather than computed from the options, so a wrong rule in the
// tool cannot repeat itself here.
const Case kCases[] = {
    {"VcylDefault",
     {},
     "pano",
     "vrp2",
     8,
     PanoramaExpect{"vcyl", 256, 1024, 1, 8, 0, 0, 0},
     std::nullopt,
     0,
     {8},
     {}},
    {"VcylWithEverything",
     {"--size", "512x256", "--tiles", "4x2", "--hotspots", "3", "--old-preview", "--text-track"},
     "pano",
     "vrp2",
     8,
     PanoramaExpect{"vcyl", 256, 512, 2, 4, 8, 1, 0},
     std::nullopt,
     3,
     {8, 8, 1},
     {"subtitle"}},
    {"Hcyl",
     {"--type", "hcyl", "--tiles", "4x2"},
     "pano",
     "vrp2",
     8,
     PanoramaExpect{"hcyl", 1024, 256, 4, 2, 0, 0, 0},
     std::nullopt,
     0,
     {8},
     {}},
    {"HcylPngWithSound",
     {"--type", "hcyl", "--codec", "png", "--sound-track"},
     "pano",
     "vrp2",
     8,
     PanoramaExpect{"hcyl", 1024, 256, 8, 1, 0, 0, 0},
     std::nullopt,
     0,
     {8},
     {"audio"}},
    {"HcylWiderThanOneOffscreenImage",
     {"--type", "hcyl", "--size", "6000x200", "--tiles", "12x1", "--old-preview"},
     "pano",
     "vrp2",
     12,
     PanoramaExpect{"hcyl", 6000, 200, 12, 1, 0, 1, 0},
     std::nullopt,
     0,
     {12, 1},
     {}},
    {"CubeDefault",
     {"--type", "cube"},
     "pano",
     "vrp2",
     6,
     PanoramaExpect{"cube", 256, 256, 1, 1, 0, 0, 0},
     std::nullopt,
     0,
     {6},
     {}},
    {"CubeGridTablePreview",
     {"--type", "cube", "--tiles", "2x2", "--cube-face-table", "--old-preview", "--hotspots", "2"},
     "pano",
     "vrp2",
     24,
     PanoramaExpect{"cube", 256, 256, 2, 2, 24, 6, 24 * 8},
     std::nullopt,
     2,
     {24, 24, 6},
     {}},
    {"CubeRowGridNoTable",
     {"--type", "cube", "--size", "192x192", "--tiles", "3x1", "--no-cube-face-table"},
     "pano",
     "vrp2",
     18,
     PanoramaExpect{"cube", 192, 192, 3, 1, 0, 0, 0},
     std::nullopt,
     0,
     {18},
     {}},
    {"ObjectDefault",
     {},
     "object",
     "vro2",
     12,
     std::nullopt,
     ObjectExpect{12, 1, 1, 1, 60, false},
     0,
     {12},
     {}},
    {"ObjectStatesHotspotsSound",
     {"--columns", "6", "--rows", "3", "--states", "2", "--default-state", "2", "--view-duration",
      "30", "--hotspots", "2", "--sound-track", "--codec", "rle"},
     "object",
     "vro2",
     36,
     std::nullopt,
     ObjectExpect{6, 3, 2, 2, 30, true},
     2,
     {36, 36},
     {"audio"}},
};

// Serves the TEST_P below only. The plain TESTs that share its name take no parameter, and the
// instantiated ones run under the separate suite name Kinds/MadeMovie.
class MadeMovie : public ::testing::TestWithParam<Case> {};

TEST_P(MadeMovie, InfoReportsTheStructureAskedFor) {
  const Case& c = GetParam();
  testing_support::TempDir dir;
  const std::string out = dir / "made.mov";
  // The command line is KIND OUT OPTIONS, so the options go in after the first two.
  std::vector<std::string> args{c.makeKind, out};
  args.insert(args.end(), c.options.begin(), c.options.end());
  std::string err;
  // Stops here on failure, since everything below reads the file.
  ASSERT_EQ(Make(args, &err), 0) << err;

  const Json info = Info(out);
  EXPECT_EQ(info["kind"].text, c.kind);
  const Json& vr = info["vr"];
  // The streamed text is evaluated only when the check fails, which is when there is a first
  // problem to print.
  EXPECT_EQ(vr["problems"].size(), 0u) << vr["problems"][0].text;
  EXPECT_EQ(vr["defaultNode"].Int(), 1);
  // These two are assertions because the first world node and the first node are indexed next.
  ASSERT_EQ(vr["worldNodes"].size(), 1u);
  ASSERT_EQ(vr["nodes"].size(), 1u);
  const Json& node = vr["nodes"][0];
  EXPECT_EQ(node["id"].Int(), 1);
  // An optional tests true when it holds a value, so this picks the node's four-character type
  // from the case.
  EXPECT_EQ(node["type"].text, c.panorama ? "pano" : "obje");
  EXPECT_EQ(vr["worldNodes"][0]["type"].text, node["type"].text);

  if (c.panorama) {
    const PanoramaExpect& p = *c.panorama;
    const Json& pano = node["panorama"];
    EXPECT_EQ(pano["type"].text, p.type);
    EXPECT_EQ(pano["imageWidth"].Int(), p.imageWidth);
    EXPECT_EQ(pano["imageHeight"].Int(), p.imageHeight);
    EXPECT_EQ(pano["tilesX"].Int(), p.tilesX);
    EXPECT_EQ(pano["tilesY"].Int(), p.tilesY);
    EXPECT_EQ(pano["imageTrack"]["samples"].Int(), c.imageSamples);
    // The track must be null exactly when no samples are expected; the sample count is read only
    // when a track should be there.
    EXPECT_EQ(pano["hotspotTrack"].IsNull(), p.hotspotSamples == 0);
    if (p.hotspotSamples) {
      EXPECT_EQ(pano["hotspotTrack"]["samples"].Int(), p.hotspotSamples);
    }
    EXPECT_EQ(pano["previewTrack"].IsNull(), p.previewSamples == 0);
    if (p.previewSamples) {
      EXPECT_EQ(pano["previewTrack"]["samples"].Int(), p.previewSamples);
    }
    EXPECT_EQ(pano["faceTableValues"].Int(), p.faceTableValues);
  } else {
    const ObjectExpect& o = *c.object;
    const Json& obj = node["object"];
    EXPECT_EQ(obj["columns"].Int(), o.columns);
    EXPECT_EQ(obj["rows"].Int(), o.rows);
    EXPECT_EQ(obj["viewStates"].Int(), o.states);
    EXPECT_EQ(obj["defaultViewState"].Int(), o.defaultState);
    EXPECT_EQ(obj["viewDuration"].Int(), o.viewDuration);
    EXPECT_EQ(obj["imageTrack"]["samples"].Int(), c.imageSamples);
    EXPECT_EQ(obj["hotspotTrack"].IsNull(), !o.hotspotTrack);
  }
  // A wrong count ends the test before the loop indexes the list.
  ASSERT_EQ(node["hotspots"].size(), std::size_t(c.hotspots));
  // The types repeat in this order, so three hotspots with ids 1, 2 and 3 are a url, an undf and a
  // link. The space in "url " is its fourth character and must stay.
  const char* kTypes[] = {"url ", "undf", "link"};
  for (int i = 0; i < c.hotspots; ++i) {
    const Json& h = node["hotspots"][std::size_t(i)];
    EXPECT_EQ(h["id"].Int(), i + 1);
    EXPECT_EQ(h["type"].text, kTypes[i % 3]);
    // The movie has a single node, so a link can only lead to node 1.
    if (i % 3 == 2) {
      EXPECT_EQ(h["target"].Int(), 1);
    }
    if (i % 3 == 0) {
      EXPECT_FALSE(h["url"].text.empty());
    }
  }

  // The VR tracks as the movie summary sees them: the world and node
  // tracks enabled, the pictures the controller draws disabled.
  const Json& tracks = info["tracks"];
  // The next checks rely on fixed positions: world track, node track, image track.
  ASSERT_GE(tracks.size(), 3u);
  EXPECT_EQ(tracks[0]["mediaType"].text, "orvi");
  EXPECT_TRUE(tracks[0]["enabled"].boolean);
  EXPECT_EQ(tracks[1]["mediaType"].text, node["type"].text);
  EXPECT_EQ(tracks[2]["mediaType"].text, "vide");
  EXPECT_FALSE(tracks[2]["enabled"].boolean);

  // Frame counts and the types of other streams are gathered apart, each in file order. Streams
  // that ffprobe calls data are left out, so the expectations need not list them. A video stream
  // without a count contributes -1 and fails the comparison.
  std::vector<long long> frames;
  std::vector<std::string> others;
  for (const ProbedStream& s : ProbeStreams(out)) {
    if (s.type == "video")
      frames.push_back(s.frames);
    else if (s.type != "data")
      others.push_back(s.type);
  }
  EXPECT_EQ(frames, c.videoFrames);
  EXPECT_EQ(others, c.otherStreams);
}

// The case name becomes the last part of the test name, so it must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Kinds, MadeMovie, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// Limits and default views as given, and the defaults a cylinder's aspect
// implies.
TEST(MadeMovie, LimitsAndDefaultViewsAreWrittenAsGiven) {
  testing_support::TempDir dir;
  ASSERT_EQ(Make({"pano", dir / "p.mov", "--pan", "0,180", "--tilt", "-20,30", "--fov", "10,50",
                  "--view", "90,5,40"}),
            0);
  // Kept as a value because the Json returned by Info is a temporary that is gone after this
  // statement.
  const Json p = Info(dir / "p.mov")["vr"]["nodes"][0]["panorama"];
  // Whole numbers this small are exact in floating point, so they are compared for equality.
  EXPECT_EQ(p["minPan"].number, 0);
  EXPECT_EQ(p["maxPan"].number, 180);
  EXPECT_EQ(p["minTilt"].number, -20);
  EXPECT_EQ(p["maxTilt"].number, 30);
  EXPECT_EQ(p["minFieldOfView"].number, 10);
  EXPECT_EQ(p["maxFieldOfView"].number, 50);
  EXPECT_EQ(p["defaultPan"].number, 90);
  EXPECT_EQ(p["defaultTilt"].number, 5);
  EXPECT_EQ(p["defaultFieldOfView"].number, 40);

  // 1024 x 256 around 360 degrees: radius 1024 / 2 pi, half height 128.
  ASSERT_EQ(Make({"pano", dir / "d.mov"}), 0);
  const Json d = Info(dir / "d.mov")["vr"]["nodes"][0]["panorama"];
  // The radius is about 162.97, and atan(128 / 162.97) is 38.146 degrees, the same above and below
  // the horizon.
  EXPECT_NEAR(d["maxTilt"].number, 38.146, 0.01);
  EXPECT_NEAR(d["minTilt"].number, -38.146, 0.01);
  EXPECT_EQ(d["defaultPan"].number, 180);

  // For an object --view takes pan and tilt only; a panorama's third value is the field of view.
  ASSERT_EQ(Make({"object", dir / "o.mov", "--rows", "4", "--pan", "-90,90", "--view", "45,10"}),
            0);
  const Json o = Info(dir / "o.mov")["vr"]["nodes"][0]["object"];
  EXPECT_EQ(o["minPan"].number, -90);
  EXPECT_EQ(o["maxPan"].number, 90);
  // No --tilt was given, so this is the default range of an object.
  EXPECT_EQ(o["minTilt"].number, -90);
  EXPECT_EQ(o["maxTilt"].number, 90);
  EXPECT_EQ(o["defaultPan"].number, 45);
  EXPECT_EQ(o["defaultTilt"].number, 10);
}

// Bad arguments are refused with a message, and nothing is written.
struct BadCase {
  std::string name;
  // The kind must be there, since the test reads args[0].
  std::vector<std::string> args;  // OUT is appended after the kind
  // Any part of the error output; the rest of the wording is free to change.
  std::string message;
};

// Cases near a limit are built to break one rule only. 20000 / 10 gives tiles of 2000, so only the
// 16380 limit is passed; 8192 is below that limit, but as a single tile it is wider than 4095.
// With the default width, 1024 / 7 leaves a remainder of 2.
const BadCase kBadCases[] = {
    {"UnknownKind", {"tour2"}, "unknown kind"},
    {"UnknownType", {"pano", "--type", "sphere"}, "vcyl, hcyl or cube"},
    {"GridDoesNotDivide", {"pano", "--tiles", "7x1"}, "does not divide"},
    {"CubeGridNotSquare", {"pano", "--type", "cube", "--tiles", "2x3"}, "N x N or N x 1"},
    {"FacesForCylinder", {"pano", "--faces", "a,b,c,d,e,f"}, "for cube panoramas"},
    {"FiveFaces", {"pano", "--type", "cube", "--faces", "a,b,c,d,e"}, "six image files"},
    {"MissingImage", {"pano", "--image", "/nonexistent/pano.png"}, "/nonexistent/pano.png"},
    {"QualityTooHigh", {"pano", "--quality", "2000"}, "--quality"},
    {"RangeBackwards", {"object", "--pan", "90,10"}, "minimum is above the maximum"},
    {"DefaultStateAboveStates",
     {"object", "--states", "2", "--default-state", "3"},
     "--default-state"},
    {"ValueMissing", {"object", "--rows"}, "needs a value"},
    {"UnknownCodec", {"pano", "--codec", "zzzz"}, "made.mov"},
    {"PanoramaTooLarge", {"pano", "--size", "20000x200", "--tiles", "10x1"}, "at most 16380"},
    {"TileTooWide",
     {"pano", "--type", "hcyl", "--size", "8192x64", "--tiles", "1x1"},
     "wider than the 4095"},
};

class BadArguments : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadArguments, AreRefusedAndLeaveNoFile) {
  const BadCase& c = GetParam();
  testing_support::TempDir dir;
  const std::string out = dir / "made.mov";
  // OUT goes between the kind and the rest. For ValueMissing this gives object OUT --rows, which
  // keeps the option last with nothing after it.
  std::vector<std::string> args{c.args[0], out};
  args.insert(args.end(), c.args.begin() + 1, c.args.end());
  std::string err;
  // Not an assertion, so the message and the directory are still checked when the tool wrongly
  // succeeds.
  EXPECT_NE(Make(args, &err), 0);
  EXPECT_NE(err.find(c.message), std::string::npos) << err;
  // The whole directory must be empty, which also catches a temporary file under another name.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Make, BadArguments, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return info.param.name; });

// A run that fails must not touch a good movie already at the output path.
TEST(MadeMovie, AFailureLeavesAnEarlierFileAsItWas) {
  testing_support::TempDir dir;
  const std::string out = dir / "keep.mov";
  ASSERT_EQ(Make({"pano", out}), 0);
  const auto before = ReadFile(out);
  std::filesystem::create_directory(dir / "views");
  // Three bytes are too few even for the PNG signature, so this view cannot be decoded.
  WriteFile(dir / "views/one.png", {1, 2, 3});
  std::string err;
  EXPECT_NE(Make({"object", out, "--views", dir / "views", "--columns", "2"}, &err), 0);
  EXPECT_NE(err.find("keep.mov"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(out), before);
  // Counts directory entries, so a partly written file beside the kept movie fails the test.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);  // keep.mov and views/
}

TEST(MadeMovie, AnOutputInAMissingFolderIsRefused) {
  testing_support::TempDir dir;
  std::string err;
  // Neither no nor no/such has been created, and make is expected to fail rather than create them.
  EXPECT_NE(Make({"pano", dir / "no/such/folder.mov"}, &err), 0);
  EXPECT_NE(err.find("folder.mov"), std::string::npos) << err;
}

}  // namespace
}  // namespace vrmake_test
