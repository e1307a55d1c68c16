// The data rate the views are coded at: one view duration per frame when no
// frame rate was measured, and the output's other bytes taken out of the
// frames' share, down to a tenth of it.
#include "objectcompressor/frame_budget.h"

#include <gtest/gtest.h>

#include "objectcompressor/block_plan.h"

namespace vrx::objectcompressor {
namespace {

struct RateCase {
  const char* name;
  lumora::Fixed frameRate;
  std::int32_t viewDuration;
  std::uint32_t dataRate;
  std::int64_t overhead;
  std::uint32_t expectedRate;
  std::uint32_t expectedFrameDuration;
};

TEST(FitDataRateToOutput, FrameDurationAndRateLessTheOverhead) {
  // 60 views of 60 units at time scale 600: 6 seconds of image media.
  const RateCase cases[] = {
      {"no frame rate: a view lasts its duration", 0, 60, 10000, 0, 10000, 100},
      {"a measured frame rate keeps the settings' duration", 10 << 16, 60, 10000, 0, 10000, 83},
      {"the overhead comes out of the frames", 0, 60, 10000, 6000, 9000, 100},
      {"never below a tenth of the rate", 0, 60, 10000, 600000, 1000, 100},
      {"no data rate stays none", 0, 60, 0, 6000, 0, 100},
      {"views of 7 units last 11.7 ms, rounded", 0, 7, 10000, 0, 10000, 12},
  };
  for (const RateCase& c : cases) {
    ObjectMovieInfo info{};
    info.imageTimeScale = 600;
    info.viewDuration = c.viewDuration;
    info.imageDuration = 3600;
    lumora::DataRateSettings rate{c.dataRate, 83, 0x100, 0x100};
    FitDataRateToOutput(info, c.frameRate, c.overhead, &rate);
    EXPECT_EQ(rate.dataRate, c.expectedRate) << c.name;
    EXPECT_EQ(rate.frameDuration, c.expectedFrameDuration) << c.name;
  }
}

TEST(PlannedImageSamples, CountEveryViewsChain) {
  // 5 x 1 in one block of 5: chains of 3, 2, 1, 2, 3 views; blocks of 1: one each.
  const struct {
    std::int32_t columns, rows, edge;
    std::int64_t samples;
  } cases[] = {{5, 1, 5, 11}, {5, 1, 1, 5}, {5, 5, 5, 65}, {3, 1, 3, 5}};
  for (const auto& c : cases) {
    BlockPlan plan{};
    ASSERT_EQ(BuildBlockPlan(c.columns, c.rows, c.edge, &plan), 0);
    EXPECT_EQ(PlannedImageSamples(plan), c.samples) << c.columns << " x " << c.rows;
    DisposeBlockPlan(&plan);
  }
}

}  // namespace
}  // namespace vrx::objectcompressor
