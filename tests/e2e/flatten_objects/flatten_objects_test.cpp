// vrexport flatten on object movies of both generations and on
// first-generation panoramas, all made by vrexport make: the order of the
// views in the file, the VR structure ahead of them, every image sample
// copied byte for byte, the first-generation panorama's preview entry and
// track IDs, and the refusal of object movies with sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "movie_reader.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using flatobj_test::Bytes;
using flatobj_test::Movie;
using flatobj_test::ReadMovie;
using flatobj_test::Track;
using flatobj_test::U32;
using testing_support::Run;
using testing_support::RunResult;
using testing_support::RunVrexport;
using testing_support::TempDir;

void Make(const std::vector<std::string>& args) {
  std::vector<std::string> all{"make"};
  all.insert(all.end(), args.begin(), args.end());
  const RunResult r = RunVrexport(all);
  ASSERT_EQ(r.status, 0) << r.err;
}

RunResult Flatten(const std::string& in, const std::string& out,
                  const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args{"flatten", in, out, "--quiet"};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunVrexport(args);
}

int ProbeStatus(const std::string& path) {
  return Run({"ffprobe", "-v", "error", "-show_entries", "stream=nb_frames", path}).status;
}

// Sample indices (from 0) of the track in the order of their file offsets.
std::vector<int> StoredOrder(const Track& track) {
  std::vector<int> order(track.samples.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return track.samples[std::size_t(a)].offset < track.samples[std::size_t(b)].offset;
  });
  return order;
}

// The columns of one row in the order they are stored: the 36-column
// example with the default view in column 10, and with it in column 36.
std::vector<int> RowOrder(int first) {
  std::vector<int> columns;
  for (int i = 0, c = first; i<4; ++i, c = c + 9> 36 ? c + 9 - 36 : c + 9) columns.push_back(c);
  for (int c = 1; c <= 36; ++c)
    if (std::find(columns.begin(), columns.end(), c) == columns.end()) columns.push_back(c);
  return columns;
}

TEST(RowOrder, IsTheExampleOfTheDefaultAtColumnTen) {
  const std::vector<int> ten = RowOrder(10);
  EXPECT_EQ(std::vector<int>(ten.begin(), ten.begin() + 6),
            (std::vector<int>{10, 19, 28, 1, 2, 3}));
  EXPECT_EQ(ten[12], 11);
  EXPECT_EQ(RowOrder(36)[1], 9);
}

// Rows (state, row) in stored order, each holding the row's columns in
// rowOrder: view index = ((state - 1) x rows + row - 1) x 36 + column - 1.
std::vector<int> ExpectedViews(const std::vector<std::pair<int, int>>& rows, int rowCount,
                               const std::vector<int>& rowOrder) {
  std::vector<int> views;
  for (auto [state, row] : rows)
    for (int c : rowOrder) views.push_back(((state - 1) * rowCount + row - 1) * 36 + c - 1);
  return views;
}

void ExpectSameSamples(const Movie& out, const Track& made, const Movie& in, const Track& source) {
  ASSERT_EQ(made.samples.size(), source.samples.size());
  for (std::size_t i = 0; i < source.samples.size(); ++i)
    ASSERT_EQ(out.SampleBytes(made, i), in.SampleBytes(source, i)) << "sample " << i;
}

// Every sample of the tracks lies in the file right behind the previous one.
void ExpectContiguous(const std::vector<const Track*>& tracks) {
  std::uint64_t next = 0;
  for (const Track* t : tracks) {
    for (int i : StoredOrder(*t)) {
      const auto& s = t->samples[std::size_t(i)];
      if (next != 0) {
        ASSERT_EQ(s.offset, next) << t->handler << " track " << t->id;
      }
      next = s.offset + s.size;
    }
  }
}

// The mdat header sits at R - 8 and the first VR sample at R + 16.
std::uint64_t SampleAreaStart(const Movie& m) {
  for (const auto& a : m.top)
    if (a.type == "mdat") return a.offset + 8 + 16;
  return 0;
}

struct ObjectCase {
  const char* name;
  std::vector<std::string> make;
  std::vector<std::pair<int, int>> rows;  // (state, row) in stored order
  int rowCount;
  int firstColumn;
};

class ObjectViewOrder : public ::testing::TestWithParam<ObjectCase> {};

TEST_P(ObjectViewOrder, ViewsFollowTheNodeAndHotspotsInViewOrder) {
  TempDir dir;
  const ObjectCase& c = GetParam();
  std::vector<std::string> make{"object", dir / "in.mov", "--columns", "36"};
  make.insert(make.end(), c.make.begin(), c.make.end());
  ASSERT_NO_FATAL_FAILURE(Make(make));
  const RunResult r = Flatten(dir / "in.mov", dir / "out.mov");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(ProbeStatus(dir / "out.mov"), 0);

  const Movie in = ReadMovie(dir / "in.mov"), out = ReadMovie(dir / "out.mov");
  ASSERT_TRUE(in.ok) << in.error;
  ASSERT_TRUE(out.ok) << out.error;
  ASSERT_EQ(out.top.front().type, "moov");
  const Track* world = out.WithHandler("orvi");
  const Track* node = out.WithHandler("obje");
  const Track* image = out.WithHandler("vide", 1);
  const Track* hotspot = out.WithHandler("vide", 2);
  ASSERT_TRUE(world && node && image && hotspot);
  ExpectSameSamples(out, *image, in, *in.WithHandler("vide", 1));
  ExpectSameSamples(out, *hotspot, in, *in.WithHandler("vide", 2));
  ExpectSameSamples(out, *node, in, *in.WithHandler("obje"));

  EXPECT_EQ(world->samples.front().offset, SampleAreaStart(out));
  ExpectContiguous({world, node, hotspot, image});
  EXPECT_EQ(StoredOrder(*hotspot), [&] {
    std::vector<int> v(hotspot->samples.size());
    std::iota(v.begin(), v.end(), 0);
    return v;
  }()) << "hotspot samples in time order";
  EXPECT_EQ(StoredOrder(*image), ExpectedViews(c.rows, c.rowCount, RowOrder(c.firstColumn)));
}

INSTANTIATE_TEST_SUITE_P(
    Objects, ObjectViewOrder,
    ::testing::Values(
        ObjectCase{
            "OneRowDefaultAtColumn10", {"--view", "95,0", "--hotspots", "2"}, {{1, 1}}, 1, 10},
        // Tilt -60 .. 60 over 3 rows: tilt 0 is the middle row. The second
        // state is shown first.
        ObjectCase{"ThreeRowsTwoStates",
                   {"--rows", "3", "--tilt", "-60,60", "--states", "2", "--default-state", "2",
                    "--view", "95,0", "--hotspots", "1"},
                   {{2, 2}, {2, 1}, {2, 3}, {1, 1}, {1, 2}, {1, 3}},
                   3,
                   10},
        // The default pan at the end of the range is the last column; tilt
        // 0 of -90 .. 90 lies at the top of the second row.
        ObjectCase{"DefaultPanAtTheEnd",
                   {"--view", "360,0", "--hotspots", "2", "--rows", "2", "--tilt", "-90,90"},
                   {{1, 2}, {1, 1}},
                   2,
                   36}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirstGenerationObject, ViewsAreOrderedLikeTheSecondGenerationExample) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(
      Make({"object1", dir / "in.mov", "--columns", "36", "--view", "95,0", "--text-track"}));
  const RunResult r = Flatten(dir / "in.mov", dir / "out.mov");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(ProbeStatus(dir / "out.mov"), 0);
  const Movie in = ReadMovie(dir / "in.mov"), out = ReadMovie(dir / "out.mov");
  ASSERT_TRUE(out.ok) << out.error;
  const Track* image = out.WithHandler("vide");
  ASSERT_TRUE(image);
  ExpectSameSamples(out, *image, in, *in.WithHandler("vide"));
  EXPECT_EQ(image->samples.front().offset >= SampleAreaStart(out), true);
  EXPECT_EQ(image->samples[9].offset, SampleAreaStart(out)) << "column 10 first";
  EXPECT_EQ(StoredOrder(*image), ExpectedViews({{1, 1}}, 1, RowOrder(10)));
  ASSERT_EQ(out.CountHandler("text"), 1);
  ExpectSameSamples(out, *out.WithHandler("text"), in, *in.WithHandler("text"));
}

TEST(ObjectWithSound, IsRefusedAndLeavesNoOutput) {
  for (const char* kind : {"object", "object1"}) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(Make({kind, dir / "in.mov", "--sound-track"}));
    const RunResult r = Flatten(dir / "in.mov", dir / "out.mov");
    EXPECT_NE(r.status, 0) << kind;
    EXPECT_NE(r.err.find("-2009"), std::string::npos) << kind << ": " << r.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"in.mov"}) << kind;
  }
}

// The entries of a first-generation panorama sample: (type, offset, size),
// sizes and types big-endian as stored.
struct Entry {
  std::string type;
  std::size_t offset, size;
};
std::vector<Entry> Entries(const Bytes& sample) {
  std::vector<Entry> entries;
  for (std::size_t at = 0; at + 8 <= sample.size();) {
    const std::uint32_t size = U32(&sample[at]);
    if (size < 8 || at + size > sample.size()) {
      ADD_FAILURE() << "entry at " << at << " of size " << size;
      break;
    }
    entries.push_back({std::string(reinterpret_cast<const char*>(&sample[at + 4]), 4), at, size});
    at += size;
  }
  return entries;
}

int Count(const std::vector<Entry>& entries, const std::string& type) {
  return int(std::count_if(entries.begin(), entries.end(),
                           [&](const Entry& e) { return e.type == type; }));
}

class FirstGenerationPanorama : public ::testing::Test {
 protected:
  void MakeAndFlatten(const std::vector<std::string>& make,
                      const std::vector<std::string>& flatten) {
    std::vector<std::string> args{"pano1", dir_ / "in.mov", "--text-track"};
    args.insert(args.end(), make.begin(), make.end());
    ASSERT_NO_FATAL_FAILURE(Make(args));
    const RunResult r = Flatten(dir_ / "in.mov", dir_ / "out.mov", flatten);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(ProbeStatus(dir_ / "out.mov"), 0);
    in_ = ReadMovie(dir_ / "in.mov");
    out_ = ReadMovie(dir_ / "out.mov");
    ASSERT_TRUE(in_.ok) << in_.error;
    ASSERT_TRUE(out_.ok) << out_.error;
    inNode_ = in_.WithHandler("STpn");
    outNode_ = out_.WithHandler("STpn");
    ASSERT_TRUE(inNode_ && outNode_);
    ASSERT_EQ(outNode_->samples.size(), 1u);
    ASSERT_GE(outNode_->description.size(), 152u);
    inSample_ = in_.SampleBytes(*inNode_, 0);
    outSample_ = out_.SampleBytes(*outNode_, 0);
  }

  // The new tracks the description names, checked against the source
  // tracks its old IDs name: same samples, byte for byte.
  void ExpectTracksNamedByNewIds() {
    for (std::size_t at : {std::size_t(20), std::size_t(52)}) {
      const Track* source = in_.WithId(U32(&inNode_->description[at]));
      const Track* made = out_.WithId(U32(&outNode_->description[at]));
      ASSERT_TRUE(source && made) << "ID at " << at;
      ExpectSameSamples(out_, *made, in_, *source);
    }
    EXPECT_NE(U32(&outNode_->description[20]), U32(&inNode_->description[20]))
        << "the tracks are renumbered in the new movie, so the ID must have been rewritten";
  }

  void ExpectTextOnce() {
    ASSERT_EQ(out_.CountHandler("text"), 1);
    ExpectSameSamples(out_, *out_.WithHandler("text"), in_, *in_.WithHandler("text"));
  }

  TempDir dir_;
  Movie in_, out_;
  const Track* inNode_ = nullptr;
  const Track* outNode_ = nullptr;
  Bytes inSample_, outSample_;
};

TEST_F(FirstGenerationPanorama, NewPreviewReplacesTheOldEntryAtTheEnd) {
  ASSERT_NO_FATAL_FAILURE(MakeAndFlatten({}, {"--preview"}));
  ASSERT_EQ(Count(Entries(inSample_), "lrpc"), 1);
  const std::vector<Entry> entries = Entries(outSample_);
  ASSERT_EQ(Count(entries, "lrpc"), 1);
  EXPECT_EQ(entries.back().type, "lrpc");
  EXPECT_EQ(entries.back().offset + entries.back().size, outSample_.size());
  EXPECT_EQ(entries.front().type, "pHdr");
  // The new picture is not the old one.
  const Entry old = Entries(inSample_).back();
  EXPECT_NE(
      Bytes(outSample_.end() - long(entries.back().size), outSample_.end()),
      Bytes(inSample_.begin() + long(old.offset), inSample_.begin() + long(old.offset + old.size)));
  ExpectTracksNamedByNewIds();
  ExpectTextOnce();
}

TEST_F(FirstGenerationPanorama, PreviewIsAddedWhenThereWasNone) {
  ASSERT_NO_FATAL_FAILURE(MakeAndFlatten({"--no-preview"}, {"--preview", "--half"}));
  ASSERT_EQ(Count(Entries(inSample_), "lrpc"), 0);
  const std::vector<Entry> entries = Entries(outSample_);
  ASSERT_EQ(Count(entries, "lrpc"), 1);
  EXPECT_EQ(entries.back().type, "lrpc");
  EXPECT_EQ(Bytes(outSample_.begin(), outSample_.begin() + long(inSample_.size())), inSample_)
      << "the entries before the preview are kept";
}

TEST_F(FirstGenerationPanorama, WithoutPreviewTheSampleIsKeptByteForByte) {
  ASSERT_NO_FATAL_FAILURE(MakeAndFlatten({}, {"--no-preview"}));
  EXPECT_EQ(outSample_, inSample_);
  ExpectTracksNamedByNewIds();
  ExpectTextOnce();
  // The node sample first, then the hotspot and scene tiles.
  const Track* hotspot = out_.WithId(U32(&outNode_->description[52]));
  const Track* scene = out_.WithId(U32(&outNode_->description[20]));
  ASSERT_TRUE(hotspot && scene);
  EXPECT_EQ(outNode_->samples[0].offset, SampleAreaStart(out_));
  ExpectContiguous({outNode_, hotspot, scene});
}

// A description naming a hotspot track the movie does not have: the new
// description names none (its old ID could name another track of the new
// movie), and the scene is still found and renamed.
TEST(FirstGenerationPanoramaDamaged, MissingHotspotTrackIsNamedByNoId) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(Make({"pano1", dir / "in.mov", "--hotspots", "0"}));
  Movie in = ReadMovie(dir / "in.mov");
  ASSERT_TRUE(in.ok) << in.error;
  const Bytes description = in.WithHandler("STpn")->description;
  auto at = std::search(in.bytes.begin(), in.bytes.end(), description.begin(), description.end());
  ASSERT_NE(at, in.bytes.end());
  at[52 + 3] = 99;
  {
    std::ofstream(dir / "in.mov", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(in.bytes.data()), std::streamsize(in.bytes.size()));
  }
  const RunResult r = Flatten(dir / "in.mov", dir / "out.mov", {"--no-preview"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Movie out = ReadMovie(dir / "out.mov");
  ASSERT_TRUE(out.ok) << out.error;
  const Track* node = out.WithHandler("STpn");
  ASSERT_TRUE(node && node->description.size() >= 152);
  EXPECT_EQ(U32(&node->description[52]), 0u);
  const Track* scene = out.WithId(U32(&node->description[20]));
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->handler, "vide");
  EXPECT_EQ(scene->samples.size(), in.WithId(1)->samples.size());
}

// Panoramas, unlike objects, keep their sound.
TEST_F(FirstGenerationPanorama, SoundIsCopiedOnce) {
  ASSERT_NO_FATAL_FAILURE(MakeAndFlatten({"--sound-track"}, {"--preview"}));
  ASSERT_EQ(out_.CountHandler("soun"), 1);
  ExpectSameSamples(out_, *out_.WithHandler("soun"), in_, *in_.WithHandler("soun"));
  ExpectTextOnce();
}

TEST_F(FirstGenerationPanorama, WithoutHotspotTrackTheIdStaysZero) {
  ASSERT_NO_FATAL_FAILURE(MakeAndFlatten({"--hotspots", "0"}, {"--no-preview"}));
  EXPECT_EQ(U32(&outNode_->description[52]), 0u);
  EXPECT_EQ(out_.CountHandler("vide"), 1);
  ExpectTextOnce();
}

}  // namespace

namespace {

// Scene frame k of a panorama of four pan tiles (one along the tilt) shows
// pan 90k .. 90(k + 1): the tile under the default view is stored first,
// its hotspot tile likewise, and every tile is stored once.
class FirstGenerationTileOrder : public ::testing::TestWithParam<int> {};

TEST_P(FirstGenerationTileOrder, TheDefaultViewsTileComesFirst) {
  TempDir dir;
  const int tile = GetParam();
  ASSERT_NO_FATAL_FAILURE(Make({"pano1", dir / "in.mov", "--tiles", "4x1", "--view",
                                std::to_string(90 * tile + 45) + ",0,60"}));
  const RunResult r = Flatten(dir / "in.mov", dir / "out.mov", {"--no-preview"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Movie out = ReadMovie(dir / "out.mov");
  ASSERT_TRUE(out.ok) << out.error;
  const Track* node = out.WithHandler("STpn");
  ASSERT_TRUE(node);
  const Track* scene = out.WithId(U32(&node->description[20]));
  const Track* hotspot = out.WithId(U32(&node->description[52]));
  ASSERT_TRUE(scene && hotspot);
  for (const Track* t : {scene, hotspot}) {
    const std::vector<int> order = StoredOrder(*t);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order.front(), tile) << t->id;
  }
}

INSTANTIATE_TEST_SUITE_P(Pans, FirstGenerationTileOrder, ::testing::Values(0, 1, 2, 3));

}  // namespace
