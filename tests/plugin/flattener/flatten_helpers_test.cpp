// The pipeline's placing of samples and the preview's rounding, on their own.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <vector>

#include "flatten_check.h"
#include "flattener/flatten_pipeline.h"
#include "flattener/half_scale_blur.h"
#include "host/result_code.h"
#include "model/sample_record.h"
#include "model/track_object.h"
#include "support/temp_dir.h"

namespace flatten_test {
namespace {

using vrx::flattener::RoundToMultipleOf4;

// These run at compile time, so RoundToMultipleOf4 has to stay usable in constant expressions.
static_assert(RoundToMultipleOf4(512, 4) == 128);
static_assert(RoundToMultipleOf4(500, 4) == 124);  // 125 rounds down to a multiple of 4
static_assert(RoundToMultipleOf4(502, 4) == 124);  // (502 + 8) div 16 x 4
static_assert(RoundToMultipleOf4(504, 4) == 128);  // 126: halves go up
static_assert(RoundToMultipleOf4(768, 2) == 384);

// Each test gets its own panorama and track, because placing samples changes their marks and a
// later test could not start from them.
class PlacedTiles : public testing::Test {
 protected:
  void SetUp() override {
    fixture_ = MakePanorama(dir_.path().string(), {});
    movie_ = std::make_unique<OpenedMovie>(fixture_.path);
    // Track 3 holds the eight tiles.
    tiles_ = std::make_unique<vrx::model::TrackObject>(movie_->movie, 3, false);
    tiles_->BuildSampleList(false);
    ASSERT_EQ(tiles_->SampleCount(), 8u);
  }
  std::vector<std::uint32_t> Marks() const {
    std::vector<std::uint32_t> marks;
    // Sample indexes start at 1, so the mark of sample i lands at position i - 1.
    for (std::uint32_t i = 1; i <= tiles_->SampleCount(); ++i)
      marks.push_back(tiles_->GetSample(std::int32_t(i))->mark);
    return marks;
  }
  std::uint32_t Size(int index) const { return std::uint32_t(tiles_->GetSample(index)->size); }

  // Members are destroyed in reverse order, so the track goes before the movie it was built from,
  // and the directory goes last.
  testing_support::TempDir dir_;
  PanoramaFixture fixture_;
  std::unique_ptr<OpenedMovie> movie_;
  std::unique_ptr<vrx::model::TrackObject> tiles_;
};

TEST_F(PlacedTiles, OrderFirstSkippingUnknownAndRepeatedIndexesThenTheRestInListOrder) {
  const std::int32_t order[] = {5, 99, 5, 0, 2, -1};
  std::uint32_t cursor = 1000;
  // The values 99, 0 and -1 name no sample and the second 5 is already placed, so 5 starts at 1000
  // and 2 at 1000 + Size(5).
  vrx::flattener::AssignSampleOffsetsInOrder(tiles_.get(), order, 6, cursor);
  std::vector<std::uint32_t> expected(8);
  std::uint32_t at = 1000;
  for (int index : {5, 2, 1, 3, 4, 6, 7, 8}) {
    // Offsets grow in placing order but are stored by sample index, to match what Marks returns.
    expected[std::size_t(index - 1)] = at;
    at += Size(index);
  }
  EXPECT_EQ(Marks(), expected);
  EXPECT_EQ(cursor, at);
  // Placed records keep their offsets.
  vrx::flattener::AssignSampleOffsets(tiles_.get(), cursor);
  EXPECT_EQ(Marks(), expected);
  EXPECT_EQ(cursor, at);
}

TEST_F(PlacedTiles, OffsetsBeyondWhatTheFileCanAddressAreRefused) {
  // Samples 1 and 2 would end at 0x80000000, one past the largest signed 32-bit value, with six
  // more tiles still to place.
  std::uint32_t cursor = 0x7FFFFFFFu - Size(1) - Size(2) + 1;
  try {
    vrx::flattener::AssignSampleOffsets(tiles_.get(), cursor);
    FAIL() << "no refusal";
  } catch (const vrx::ResultCode& failure) {
    EXPECT_EQ(failure.code, lumora::kFileTooLargeErr);
  }
}

}  // namespace
}  // namespace flatten_test
