// `vrexport info` on VR movies that vrexport itself writes: object movies
// after `vrexport compress` (each view a run of samples) are counted by
// time, and a grid the image track cannot hold is still a problem; the
// preview track a panorama's node names is called a preview track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/vrmake/vrmake_support.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Run;
using testing_support::RunResult;
using testing_support::RunVrexport;
using testing_support::TempDir;
using vrmake_test::Json;

constexpr int kViewDuration = 60;  // vrexport make's default, at time scale 600

std::string Problems(const Json& info) {
  std::string all;
  for (const Json& p : info["vr"]["problems"].items) all += p.text + "\n";
  return all;
}

const Json& FirstNode(const Json& info) {
  return info["vr"]["nodes"][0];
}

// ffprobe's frame count and duration (in time base units) of the first
// video stream, and its time base denominator.
struct ProbedVideo {
  long long frames = -1, durationTs = -1, timeBase = 0;
};

ProbedVideo ProbeVideo(const std::string& path) {
  const RunResult r =
      Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
           "stream=nb_frames,duration_ts,time_base", "-of", "default=noprint_wrappers=1", path});
  EXPECT_EQ(r.status, 0) << r.err;
  ProbedVideo v;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "nb_frames") v.frames = std::stoll(value);
    if (key == "duration_ts") v.durationTs = std::stoll(value);
    if (key == "time_base" && value.rfind("1/", 0) == 0) v.timeBase = std::stoll(value.substr(2));
  }
  return v;
}

void MakeObject(const std::string& path, const std::vector<std::string>& options) {
  std::vector<std::string> args{"object", path};
  args.insert(args.end(), options.begin(), options.end());
  std::string err;
  ASSERT_EQ(vrmake_test::Make(args, &err), 0) << err;
}

void Compress(const std::string& in, const std::string& out, int block) {
  const RunResult r =
      RunVrexport({"compress", in, out, "--block", std::to_string(block), "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
}

struct CompressedCase {
  const char* name;
  std::vector<std::string> make;
  int block;
  int views;
};

class CompressedObjectInfo : public ::testing::TestWithParam<CompressedCase> {};

// Each view of a compressed object is a run of up to (B + 1) / 2 samples and
// the track starts inside the first run, so the sample count exceeds the
// views and the track ends inside the last view; neither is a problem.
TEST_P(CompressedObjectInfo, CountsViewsByTimeWithoutAProblem) {
  const CompressedCase& c = GetParam();
  TempDir dir;
  const std::string in = dir / "in.mov", out = dir / "out.mov";
  MakeObject(in, c.make);
  Compress(in, out, c.block);
  const Json info = vrmake_test::Info(out);
  EXPECT_EQ(info["kind"].text, "vro2");
  EXPECT_EQ(Problems(info), "");
  const Json& object = FirstNode(info)["object"];
  ASSERT_FALSE(object.IsNull());
  EXPECT_EQ(object["imageViews"].Int(), c.views);

  // What an independent reader sees of the image track: the same samples,
  // and a duration that reaches into the last view but not past it.
  const ProbedVideo probed = ProbeVideo(out);
  ASSERT_EQ(probed.timeBase, 600);
  EXPECT_EQ(object["imageTrack"]["samples"].Int(), probed.frames);
  if (c.block > 1) {
    EXPECT_GT(probed.frames, c.views);
  }
  EXPECT_GT(probed.durationTs, std::int64_t{c.views - 1} * kViewDuration);
  EXPECT_LE(probed.durationTs, std::int64_t{c.views} * kViewDuration);

  const RunResult text = RunVrexport({"info", out});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("the image track's duration holds " + std::to_string(c.views) + " views"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("problem:"), std::string::npos) << text.out;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, CompressedObjectInfo,
    ::testing::Values(
        CompressedCase{"Block1", {"--columns", "12"}, 1, 12},
        CompressedCase{"Block3", {"--columns", "9", "--rows", "3"}, 3, 27},
        CompressedCase{"Block5", {"--columns", "36"}, 5, 36},
        CompressedCase{"Block7", {"--columns", "10", "--rows", "7"}, 7, 70},
        CompressedCase{"TwoViewStates", {"--columns", "6", "--rows", "2", "--states", "2"}, 3, 24}),
    [](const auto& info) { return std::string(info.param.name); });

// The offset of the 'obji' record's data in the file: the movie holds one
// such atom (20-byte header, type at byte 4).
std::size_t ObjectRecordAt(const std::vector<std::uint8_t>& file) {
  const std::string bytes(file.begin(), file.end());
  const std::size_t at = bytes.find("obji");
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(bytes.find("obji", at + 1), std::string::npos);
  return at == std::string::npos ? 0 : at - 4 + 20;
}

void SetU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

struct MismatchCase {
  const char* name;
  int block;          // 0: the movie as made, not compressed
  std::size_t field;  // byte of the 'obji' record: 12 viewDuration, 16 columns, 20 rows
  std::uint32_t value;
  const char* problem;
  int views;  // imageViews reported, -1 for none
};

class ObjectViewMismatch : public ::testing::TestWithParam<MismatchCase> {};

// A grid that needs more views than the image track's time holds (or fewer)
// is reported, for compressed and plain movies alike; a view duration of 0
// is reported without dividing by it.
TEST_P(ObjectViewMismatch, IsAProblem) {
  const MismatchCase& c = GetParam();
  TempDir dir;
  const std::string made = dir / "made.mov", compressed = dir / "compressed.mov";
  MakeObject(made, {"--columns", "12"});
  std::string movie = made;
  if (c.block) {
    Compress(made, compressed, c.block);
    movie = compressed;
  }
  std::vector<std::uint8_t> file = vrmake_test::ReadFile(movie);
  const std::size_t record = ObjectRecordAt(file);
  ASSERT_GT(record, 0u);
  SetU32(file, record + c.field, c.value);
  const std::string damaged = dir / "damaged.mov";
  vrmake_test::WriteFile(damaged, file);

  const Json info = vrmake_test::Info(damaged);
  EXPECT_NE(Problems(info).find(c.problem), std::string::npos) << Problems(info);
  const Json& views = FirstNode(info)["object"]["imageViews"];
  if (c.views < 0) {
    EXPECT_TRUE(views.IsNull());
  } else {
    EXPECT_EQ(views.Int(), c.views);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Grids, ObjectViewMismatch,
    ::testing::Values(
        MismatchCase{"CompressedTrackShorterThanTheGrid", 5, 16, 13,
                     "1 rows x 13 columns need 13 views of 60, but the image track's duration "
                     "680 holds 12 views",
                     12},
        MismatchCase{"CompressedTrackMissingARow", 3, 20, 2,
                     "2 rows x 12 columns need 24 views of 60, but the image track's duration "
                     "690 holds 12 views",
                     12},
        MismatchCase{"PlainTrackShorterThanTheGrid", 0, 20, 2,
                     "need 24 views of 60, but the image track's duration 720 holds 12 views", 12},
        MismatchCase{"PlainTrackLongerThanTheGrid", 0, 16, 11,
                     "need 11 views of 60, but the image track's duration 720 holds 12 views", 12},
        MismatchCase{"ViewsTwiceAsLong", 0, 12, 120,
                     "need 12 views of 120, but the image track's duration 720 holds 6 views", 6},
        MismatchCase{"ZeroViewDuration", 5, 12, 0, "with a view duration of 0: no view has a time",
                     -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The track of that ID in the report's track list; null when none.
const Json& TrackOf(const Json& info, int id) {
  for (const Json& t : info["tracks"].items)
    if (t["id"].Int() == id) return t;
  static const Json none;
  return none;
}

struct PreviewCase {
  const char* name;
  std::vector<std::string> make;
  std::vector<std::string> flatten;  // empty: the movie as made
  int previewSamples;                // 0: no preview named
};

class PanoramaPreviewInfo : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(PanoramaPreviewInfo, NamesThePreviewTrack) {
  const PreviewCase& c = GetParam();
  TempDir dir;
  const std::string made = dir / "made.mov", flat = dir / "flat.mov";
  std::vector<std::string> make{"pano", made};
  make.insert(make.end(), c.make.begin(), c.make.end());
  std::string err;
  ASSERT_EQ(vrmake_test::Make(make, &err), 0) << err;
  std::string movie = made;
  if (!c.flatten.empty()) {
    std::vector<std::string> args{"flatten", made, flat, "--quiet"};
    args.insert(args.end(), c.flatten.begin(), c.flatten.end());
    const RunResult r = RunVrexport(args);
    ASSERT_EQ(r.status, 0) << r.err;
    movie = flat;
  }
  const Json info = vrmake_test::Info(movie);
  EXPECT_EQ(Problems(info), "");
  const Json& preview = FirstNode(info)["panorama"]["previewTrack"];
  const RunResult text = RunVrexport({"info", movie});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out.find("old low-resolution"), std::string::npos) << text.out;
  if (!c.previewSamples) {
    EXPECT_TRUE(preview.IsNull());
    EXPECT_EQ(text.out.find("preview track"), std::string::npos) << text.out;
    return;
  }
  ASSERT_FALSE(preview.IsNull());
  const int id = preview["track"].Int();
  EXPECT_EQ(preview["samples"].Int(), c.previewSamples);
  // The named track is the disabled video track that holds the preview.
  const Json& track = TrackOf(info, id);
  EXPECT_EQ(track["mediaType"].text, "vide");
  EXPECT_FALSE(track["enabled"].boolean);
  const std::string line = "    preview track " + std::to_string(id) + " (" +
                           std::to_string(c.previewSamples) + " sample" +
                           (c.previewSamples == 1 ? "" : "s") + ")\n";
  EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;
}

INSTANTIATE_TEST_SUITE_P(
    Panoramas, PanoramaPreviewInfo,
    ::testing::Values(
        PreviewCase{"FlattenedWithTheDefaultPreview", {}, {"--preview"}, 1},
        PreviewCase{"FlattenedCubeOnePreviewPerFace", {"--type", "cube"}, {"--preview"}, 6},
        PreviewCase{"FlattenedOverAPreviewMadeWithIt", {"--old-preview"}, {"--half"}, 1},
        PreviewCase{"MadeWithAPreview", {"--old-preview"}, {}, 1},
        PreviewCase{"FlattenedWithoutAPreview", {}, {"--no-preview"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
