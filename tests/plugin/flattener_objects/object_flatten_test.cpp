// The object and first-generation flatten routines called as the export
// driver calls them: movies of the wrong kind or with sound are refused and
// leave no file; progress runs through the stages of each kind and the
// answer to the closing message becomes the result with the file kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "flattener/flatten_routines.h"
#include "made_movie.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using lumora::FourCharCode;

enum class Routine { kObjectV2, kObjectV1, kPanoramaV1 };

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
  std::vector<std::string> make{c.make.front(), dir / "in.mov"};
  make.insert(make.end(), c.make.begin() + 1, c.make.end());
  ASSERT_TRUE(flatobj_test::MakeMovie(make));
  flatobj_test::OpenedMovie movie(dir / "in.mov");
  ASSERT_TRUE(movie.movie);
  EXPECT_EQ(Call(c.routine, movie.movie, flatobj_test::SpecFor(dir / "out.mov")), c.result);
  EXPECT_FALSE(fs::exists(dir / "out.mov"));
}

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

struct Progress {
  std::vector<lumora::Fixed> updates;
  lumora::OSErr closeAnswer = 0;
  int closes = 0;
};

lumora::OSErr RecordProgress(lumora::Movie, std::int16_t message, std::int16_t, lumora::Fixed f,
                             lumora::Word refCon) {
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
  progress.closeAnswer = 7;
  const auto procedure = reinterpret_cast<lumora::ProcAddress>(&RecordProgress);
  EXPECT_EQ(Call(c.routine, movie.movie, flatobj_test::SpecFor(dir / "out.mov"), procedure,
                 reinterpret_cast<lumora::Word>(&progress)),
            7);
  EXPECT_TRUE(fs::exists(dir / "out.mov")) << "the complete file is kept";
  EXPECT_EQ(progress.closes, 1);
  ASSERT_GE(progress.updates.size(), 3u);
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
