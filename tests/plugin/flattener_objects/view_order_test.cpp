// The object view order: the default view found from the limits, view
// times, and the order records are placed in on a real image track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "flattener/flatten_pipeline.h"
#include "flattener/object_view_order.h"
#include "made_movie.h"
#include "model/sample_record.h"
#include "model/track_object.h"
#include "support/temp_dir.h"

namespace {

using vrx::flattener::FindDefaultView;
using vrx::flattener::ObjectViewGrid;
using vrx::flattener::OrderObjectViews;
using vrx::flattener::ViewTime;

struct DefaultCase {
  const char* name;
  float defaultPan, defaultTilt, minPan, maxPan, minTilt, maxTilt;
  std::uint32_t rows, columns;
  std::int32_t column, row;
};

class DefaultView : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultView, ColumnAndRow) {
  const DefaultCase& c = GetParam();
  const float tiltRange = std::fabs(c.maxTilt - c.minTilt);
  const float topTilt = c.maxTilt > c.minTilt ? std::fabs(c.maxTilt) : std::fabs(c.minTilt);
  std::int32_t column = 0, row = 0;
  FindDefaultView(c.defaultPan, c.defaultTilt, c.minPan, c.maxPan - c.minPan, topTilt, tiltRange,
                  c.rows, c.columns, column, row);
  EXPECT_EQ(column, c.column);
  EXPECT_EQ(row, c.row);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, DefaultView,
    ::testing::Values(DefaultCase{"TenthOf36", 95, 0, 0, 360, 0, 0, 1, 36, 10, 1},
                      DefaultCase{"PanAtTheEnd", 360, 0, 0, 360, 0, 0, 1, 36, 36, 1},
                      DefaultCase{"NoPanRange", 50, 0, 30, 30, -90, 90, 10, 12, 1, 6},
                      DefaultCase{"NoTiltRange", 0, 20, 0, 360, 10, 10, 5, 12, 1, 1},
                      DefaultCase{"TenRowsTiltZero", 0, 0, 0, 360, -90, 90, 10, 12, 1, 6},
                      DefaultCase{"TopRow", 0, 90, 0, 360, -90, 90, 10, 12, 1, 1},
                      DefaultCase{"BottomTiltIsLastRow", 0, -90, 0, 360, -90, 90, 10, 12, 1, 10},
                      DefaultCase{"LimitsGivenTheOtherWayRound", 0, 30, 0, 360, 90, -90, 4, 12, 1,
                                  2},
                      // Outside the limits: clamped into the grid.
                      DefaultCase{"PanBeyondTheEnd", 720, 0, 0, 360, 0, 0, 1, 36, 36, 1},
                      DefaultCase{"PanBeforeTheStart", -40, 0, 0, 360, 0, 0, 1, 36, 1, 1},
                      DefaultCase{"TiltBelowTheBottom", 0, -200, 0, 360, -90, 90, 4, 12, 1, 4},
                      DefaultCase{"NotANumber", NAN, NAN, 0, 360, -90, 90, 4, 12, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ViewTime, StatesRowsAndColumnsFromOne) {
  struct Case {
    std::int32_t state, row, column;
    lumora::TimeValue time;
  };
  for (const Case& c : {Case{1, 1, 1, 0}, Case{1, 1, 36, 35 * 60}, Case{1, 2, 1, 36 * 60},
                        Case{2, 1, 1, 3 * 36 * 60}, Case{2, 3, 5, (3 * 36 + 2 * 36 + 4) * 60}})
    EXPECT_EQ(ViewTime(60, 3, 36, c.row, c.column, c.state), c.time)
        << c.state << "," << c.row << "," << c.column;
  // The state is a signed 16-bit value: 0x10001 is state 1.
  EXPECT_EQ(ViewTime(60, 3, 36, 1, 1, 0x10001), 0);
}

// The image track of an object made by vrexport: 12 views of 60 units.
class ViewPlacing : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "object.mov";
    ASSERT_TRUE(flatobj_test::MakeMovie({"object", path_, "--columns", "12", "--size", "32x24"}));
    movie_ = std::make_unique<flatobj_test::OpenedMovie>(path_);
    ASSERT_TRUE(movie_->movie);
    // Track 3: world, node, then the views.
    image_ = std::make_unique<vrx::model::TrackObject>(movie_->movie, 3, false);
    ASSERT_EQ(image_->GetMediaType(), lumora::FourCharCode("vide"));
    image_->BuildSampleList(false);
    vrx::flattener::SortSamplesByTrackTime(image_.get());
    ASSERT_EQ(image_->SampleCount(), 12u);
  }

  // Record indices (from 0, time order) in the order they were placed.
  std::vector<int> Placed(const ObjectViewGrid& grid) {
    image_->MarkSamples(0);
    std::uint32_t cursor = 1000;
    OrderObjectViews(image_.get(), grid, cursor);
    std::vector<int> order(image_->SampleCount());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      return image_->GetSample(a + 1)->mark < image_->GetSample(b + 1)->mark;
    });
    std::uint32_t total = 1000;
    for (std::uint32_t i = 1; i <= image_->SampleCount(); ++i)
      total += std::uint32_t(image_->GetSample(std::int32_t(i))->size);
    EXPECT_EQ(cursor, total) << "every record placed once, back to back";
    return order;
  }

  static ObjectViewGrid Grid(std::uint32_t rows, std::uint32_t columns, std::uint32_t duration,
                             float defaultPan) {
    ObjectViewGrid g;
    g.rows = rows;
    g.columns = columns;
    g.viewDuration = duration;
    g.viewStateCount = 1;
    g.defaultViewState = 1;
    g.minPan = 0;
    g.maxPan = 360;
    g.defaultPan = defaultPan;
    return g;
  }

  testing_support::TempDir dir_;
  std::string path_;
  std::unique_ptr<flatobj_test::OpenedMovie> movie_;
  std::unique_ptr<vrx::model::TrackObject> image_;
};

TEST_F(ViewPlacing, TwelveColumnsSpreadFourViewsFromTheDefault) {
  // Column 5 (pan 130), step 3: 5, 8, 11, 2, then the rest in order.
  EXPECT_EQ(Placed(Grid(1, 12, 60, 130)), (std::vector<int>{4, 7, 10, 1, 0, 2, 3, 5, 6, 8, 9, 11}));
}

TEST_F(ViewPlacing, ThreeColumnsRunThroughTheRowWithWrapAround) {
  // Four rows of three: the default (pan 200, tilt 0 of 0 .. 0) is column 2
  // of row 1; every row starts at column 2.
  EXPECT_EQ(Placed(Grid(4, 3, 60, 200)), (std::vector<int>{1, 2, 0, 4, 5, 3, 7, 8, 6, 10, 11, 9}));
}

TEST_F(ViewPlacing, RecordsAtNoViewTimeComeAfterTheViews) {
  // Views of 120 units: only every second record starts a view.
  EXPECT_EQ(Placed(Grid(1, 6, 120, 0)), (std::vector<int>{0, 2, 4, 6, 8, 10, 1, 3, 5, 7, 9, 11}));
}

TEST_F(ViewPlacing, OtherStatesFollowTheDefaultState) {
  ObjectViewGrid g = Grid(1, 4, 60, 100);  // column 2
  g.viewStateCount = 3;
  g.defaultViewState = 2;
  EXPECT_EQ(Placed(g), (std::vector<int>{5, 6, 7, 4, 1, 2, 3, 0, 9, 10, 11, 8}));
}

TEST_F(ViewPlacing, DamagedGridsKeepListOrder) {
  std::vector<int> listOrder(12);
  std::iota(listOrder.begin(), listOrder.end(), 0);
  // No columns (the spread step would divide by zero), no rows, and grids
  // naming far more views than there are records (walking them would not end).
  for (const ObjectViewGrid& g : {Grid(1, 0, 60, 100), Grid(0, 12, 60, 100),
                                  Grid(0xFFFFFFFFu, 0xFFFFFFFFu, 60, 100), Grid(2, 12, 60, 100)})
    EXPECT_EQ(Placed(g), listOrder) << g.rows << " x " << g.columns;
}

}  // namespace
