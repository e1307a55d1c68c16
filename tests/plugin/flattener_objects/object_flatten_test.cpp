// The object and first-generation flatten routines called as the export
// driver calls them: movies of the wrong kind or with sound are refused and
// leave no file; progress runs through the stages of each kind and the
// answer to the closing message becomes the result with the file kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flattener/flatten_pipeline.h"
#include "flattener/flatten_routines.h"
#include "host/host_ops.h"
#include "made_movie.h"
#include "model/movie_object.h"
#include "model/sample_record.h"
#include "model/track_object.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace host = vrx::host;
using lumora::FourCharCode;

// Selects the flatten routine a table row runs, so that one test body can serve all three.
enum class Routine { kObjectV2, kObjectV1, kPanoramaV1 };

// Gives the three routines one signature. The panorama routine takes one more pointer, which is
// passed as null here; without a procedure the routine runs with no progress callback.
lumora::OSErr Call(Routine routine, lumora::Movie movie, const lumora::FileSpec& out,
                   lumora::ProcAddress procedure = nullptr, lumora::Word refCon = 0) {
  switch (routine) {
    case Routine::kObjectV2:
      return vrx::flattener::FlattenObjectV2(movie, &out, procedure, refCon);
    case Routine::kObjectV1:
      return vrx::flattener::FlattenObjectV1(movie, &out, procedure, refCon);
    case Routine::kPanoramaV1:
      return vrx::flattener::FlattenPanoramaV1(movie, &out, nullptr, procedure, refCon);
  }
  // Reached only for a value outside the enum, since each named case returns.
  return 0;
}

struct RefusalCase {
  const char* name;
  Routine routine;
  std::vector<std::string> make;  // kind and options, the output path added
  lumora::OSErr result;
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, GivesItsCodeAndNoFile) {
  const RefusalCase& c = GetParam();
  testing_support::TempDir dir;
  // The output path has to stand right after the kind: {"object", "--sound-track"} becomes object,
  // DIR/in.mov, --sound-track. The kind is read with front(), so a row's list must not be empty.
  std::vector<std::string> make{c.make.front(), dir / "in.mov"};
  make.insert(make.end(), c.make.begin() + 1, c.make.end());
  ASSERT_TRUE(flatobj_test::MakeMovie(make));
  flatobj_test::OpenedMovie movie(dir / "in.mov");
  // OpenedMovie only records its failures, so a null movie has to stop the test here, before a
  // routine is given it.
  ASSERT_TRUE(movie.movie);
  EXPECT_EQ(Call(c.routine, movie.movie, flatobj_test::SpecFor(dir / "out.mov")), c.result);
  EXPECT_FALSE(fs::exists(dir / "out.mov"));
}

// -2009 answers a sound track in an object movie of either generation. -2010 answers a movie whose
// tracks or sample count do not fit the routine, and -2023 a first-generation panorama handed to
// the first-generation object routine. The row names become test names, so they must be unique and
// free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(
    Movies, Refusal,
    ::testing::Values(
        RefusalCase{"ObjectWithSound", Routine::kObjectV2, {"object", "--sound-track"}, -2009},
        RefusalCase{"FirstGenerationObjectWithSound",
                    Routine::kObjectV1,
                    {"object1", "--sound-track"},
                    -2009},
        RefusalCase{"ObjectWithoutWorldTrack", Routine::kObjectV2, {"object1"}, -2010},
        RefusalCase{"PanoramaAsObject", Routine::kObjectV2, {"pano"}, -2010},
        RefusalCase{"ObjectAsFirstGenerationPanorama", Routine::kPanoramaV1, {"object"}, -2010},
        // Two nodes: the panorama track holds two samples.
        RefusalCase{"TwoPanoramaSamples", Routine::kPanoramaV1, {"pano1", "--nodes", "2"}, -2010},
        RefusalCase{"NoNavigationRecord", Routine::kObjectV1, {"pano1"}, -2023}),
    [](const auto& info) { return std::string(info.param.name); });

// What the progress callback saw, together with the answer it is to give. The test owns it, and
// the callback reaches it through the reference word.
struct Progress {
  std::vector<lumora::Fixed> updates;
  lumora::OSErr closeAnswer = 0;
  int closes = 0;
};

// Message 1 carries a progress fraction and message 2 is the closing message. Everything except
// the closing message is answered with 0, so a non-zero result of the flatten call can be traced
// to closeAnswer.
lumora::OSErr RecordProgress(lumora::Movie, std::int16_t message, std::int16_t, lumora::Fixed f,
                             lumora::Word refCon) {
  // The reference word holds the address of the test's Progress, which therefore has to outlive
  // the flatten call.
  auto* p = reinterpret_cast<Progress*>(refCon);
  if (message == 1) p->updates.push_back(f);
  if (message == 2) {
    ++p->closes;
    return p->closeAnswer;
  }
  return 0;
}

struct ProgressCase {
  const char* name;
  Routine routine;
  std::vector<std::string> make;
  // The number of equal steps the whole run is divided into; stage k reports k / stages.
  int stages;
};

class ProgressStages : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressStages, CountTheKindsStagesAndTheCloseAnswerIsTheResult) {
  const ProgressCase& c = GetParam();
  testing_support::TempDir dir;
  std::vector<std::string> make{c.make.front(), dir / "in.mov"};
  make.insert(make.end(), c.make.begin() + 1, c.make.end());
  ASSERT_TRUE(flatobj_test::MakeMovie(make));
  flatobj_test::OpenedMovie movie(dir / "in.mov");
  Progress progress;
  // A non-zero answer that can be told apart from plain success when it comes back as the
  // routine's result.
  progress.closeAnswer = 7;
  // The cast switches off type checking, so RecordProgress must keep exactly the parameter list
  // the routines call it with.
  const auto procedure = reinterpret_cast<lumora::ProcAddress>(&RecordProgress);
  EXPECT_EQ(Call(c.routine, movie.movie, flatobj_test::SpecFor(dir / "out.mov"), procedure,
                 reinterpret_cast<lumora::Word>(&progress)),
            7);
  EXPECT_TRUE(fs::exists(dir / "out.mov")) << "the complete file is kept";
  EXPECT_EQ(progress.closes, 1);
  // Must be fatal: the loop below indexes the first three updates.
  ASSERT_GE(progress.updates.size(), 3u);
  // The fractions are 16.16 fixed point, where 65536 is 1.0. With 12 stages the first update is
  // about 5461, and 5461 / 65536 = 0.08333 = 1/12. Cutting off to a whole unit costs at most
  // 1/65536, about 0.000015, well inside the tolerance of 0.0001.
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(progress.updates[std::size_t(k)] / 65536.0, double(k + 1) / c.stages, 1e-4)
        << "stage " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProgressStages,
                         ::testing::Values(
                             ProgressCase{
                                 "ObjectV2", Routine::kObjectV2, {"object", "--hotspots", "1"}, 12},
                             ProgressCase{"ObjectV1", Routine::kObjectV1, {"object1"}, 10},
                             ProgressCase{"PanoramaV1", Routine::kPanoramaV1, {"pano1"}, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Sizes of the samples of the n-th video track, in time order.
std::vector<std::int32_t> VideoSampleSizes(lumora::Movie movie, int n) {
  // The track list is built before the search, and the samples are sorted by track time after
  // their list is built, so two movies can be compared whatever order their lists came in. A
  // missing n-th video track gives an empty list, which then differs from the sizes of a real
  // track.
  vrx::model::MovieObject object(movie);
  object.BuildTrackList();
  vrx::model::TrackObject* track = object.FindTrackOfType(FourCharCode("vide"), n);
  std::vector<std::int32_t> sizes;
  if (!track) return sizes;
  track->BuildSampleList(false);
  vrx::flattener::SortSamplesByTrackTime(track);
  // Samples are numbered from 1, so the loop runs up to and including the count.
  for (std::uint32_t i = 1; i <= track->SampleCount(); ++i)
    sizes.push_back(track->GetSample(std::int32_t(i))->size);
  return sizes;
}

// When the node's references do not name the tracks by themselves (not
// exactly one 'imgt' or 'hott' reference), the node's 'imtr' and 'hstr'
// atoms say which reference is meant.
class ReferenceAtoms : public ::testing::Test {
 protected:
  // Makes one object movie with two video tracks, the views first and the hotspots second, and
  // notes the sample sizes of both before a test changes the node's references.
  void SetUp() override {
    ASSERT_TRUE(flatobj_test::MakeMovie(
        {"object", dir_ / "in.mov", "--columns", "6", "--hotspots", "2", "--size", "48x32"}));
    movie_ = std::make_unique<flatobj_test::OpenedMovie>(dir_ / "in.mov");
    ASSERT_TRUE(movie_->movie);
    node_ = host::FindIndexedTrack(movie_->movie, 1, FourCharCode("obje"), 1);
    ASSERT_TRUE(node_);
    // The tracks are fetched through the node's references now, because the tests later add to or
    // delete those references.
    image_ = host::GetTrackReferenceAt(node_, FourCharCode("imgt"), 1);
    hotspot_ = host::GetTrackReferenceAt(node_, FourCharCode("hott"), 1);
    ASSERT_TRUE(image_ && hotspot_);
    imageSizes_ = VideoSampleSizes(movie_->movie, 1);
    hotspotSizes_ = VideoSampleSizes(movie_->movie, 2);
    // The size lists are what tells the two tracks apart in the output. If they were equal,
    // swapped tracks would pass unnoticed.
    ASSERT_NE(imageSizes_, hotspotSizes_);
  }

  // Flattens the movie as the test has left it in memory, with no progress procedure.
  lumora::OSErr Flatten() {
    out_ = flatobj_test::SpecFor(dir_ / "out.mov");
    return vrx::flattener::FlattenObjectV2(movie_->movie, &out_, nullptr, 0);
  }

  // Declared before movie_ and so destroyed after it: the movie's file is closed before the
  // directory object goes.
  testing_support::TempDir dir_;
  lumora::FileSpec out_{};
  std::unique_ptr<flatobj_test::OpenedMovie> movie_;
  lumora::Track node_ = nullptr, image_ = nullptr, hotspot_ = nullptr;
  std::vector<std::int32_t> imageSizes_, hotspotSizes_;
};

// Each reference list gets the other track as an additional entry, so neither 'imgt' nor 'hott'
// settles the matter by itself. If the wrong entry were picked, the sizes of the first and second
// video tracks in the output would not match those noted in SetUp.
TEST_F(ReferenceAtoms, NameTheViewsAndHotspotsAmongSeveralReferences) {
  std::int32_t index = 0;
  ASSERT_EQ(host::AddTrackReferenceTo(node_, hotspot_, FourCharCode("imgt"), &index), 0);
  ASSERT_EQ(host::AddTrackReferenceTo(node_, image_, FourCharCode("hott"), &index), 0);
  ASSERT_EQ(Flatten(), 0);
  flatobj_test::OpenedMovie out(dir_ / "out.mov");
  EXPECT_EQ(VideoSampleSizes(out.movie, 1), imageSizes_);
  EXPECT_EQ(VideoSampleSizes(out.movie, 2), hotspotSizes_);
}

// An object cannot be flattened without its views, so losing their reference gives the wrong-kind
// code rather than a partial file.
TEST_F(ReferenceAtoms, ViewsNamedByNoReferenceAreRefused) {
  ASSERT_EQ(host::DeleteTrackReferenceAt(node_, FourCharCode("imgt"), 1), 0);
  EXPECT_EQ(Flatten(), -2010);
  EXPECT_FALSE(fs::exists(dir_ / "out.mov"));
}

// Unlike the views, the hotspots are optional: the flatten succeeds without their reference.
TEST_F(ReferenceAtoms, HotspotsNamedByNoReferenceAreLeftOut) {
  ASSERT_EQ(host::DeleteTrackReferenceAt(node_, FourCharCode("hott"), 1), 0);
  ASSERT_EQ(Flatten(), 0);
  // The hotspot track is then one of the other tracks, copied after the VR samples.
  flatobj_test::OpenedMovie out(dir_ / "out.mov");
  // The hotspot track still ends up as the second video track with all its sample sizes, so losing
  // the reference loses no media.
  EXPECT_EQ(VideoSampleSizes(out.movie, 1), imageSizes_);
  EXPECT_EQ(VideoSampleSizes(out.movie, 2), hotspotSizes_);
}

}  // namespace
