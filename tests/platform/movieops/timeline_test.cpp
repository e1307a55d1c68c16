// Track time lines in memory: edits, scaling, next interesting times, media
// times, sample runs and the in-memory sample descriptions.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <cstring>

#include "core/ops.h"
#include "movieops_support.h"

namespace ops = lumora::platform::ops;
using namespace movieops_test;
using lumora::FourCharCode;
using lumora::TimeValue;

namespace {

constexpr lumora::Fixed kOne = 0x00010000;

// A movie of time scale 600 with one track whose media (time scale 1200)
// holds samples by reference: three of 10 bytes and 100 units stored back
// to back, then one of 20 bytes and 200 units, then one not a sync sample.
class Timeline : public ::testing::Test {
 protected:
  void SetUp() override {
    movie_ = ops::NewEmptyMovie(0);
    ops::SetMovieTimeScaleTo(movie_, 600);
    track_ = ops::NewTrackInMovie(movie_, 0, 0, 0);
    media_ = ops::NewMediaForTrack(track_, FourCharCode("data"), 1200, nullptr, 0);
    lumora::Handle desc = NewPlainDescription(FourCharCode("abcd"), {1, 2, 3, 4});
    ASSERT_EQ(ops::AddSampleByReference(media_, 1000, 30, 100, desc, 3, 0, nullptr), 0);
    TimeValue t = 0;
    ASSERT_EQ(ops::AddSampleByReference(media_, 1030, 20, 200, desc, 1, 0, &t), 0);
    EXPECT_EQ(t, 300);
    ASSERT_EQ(ops::AddSampleByReference(media_, 1050, 20, 200, nullptr, 1, 1, &t), 0);
    EXPECT_EQ(t, 500);
    ops::DisposeHandleBlock(desc);
  }
  void TearDown() override { ops::DisposeMovieObject(movie_); }

  // Every sample start a walk like the components' finds: the first query
  // accepts a sample at the time itself, the later ones move past it.
  std::vector<TimeValue> Walk(std::int16_t extra = 0x8000) {
    std::vector<TimeValue> starts;
    TimeValue t = 0, next = 0;
    for (std::int16_t flags = 0x4001 | extra;; flags = 0x0001 | extra, t = next) {
      ops::NextInterestingTrackTime(track_, flags, t, kOne, &next, nullptr);
      if (next < 0 || starts.size() > 20) break;
      starts.push_back(next);
    }
    return starts;
  }

  lumora::Movie movie_ = nullptr;
  lumora::Track track_ = nullptr;
  lumora::Media media_ = nullptr;
};

TEST_F(Timeline, InsertedMediaMapsBetweenTrackAndMediaTime) {
  EXPECT_EQ(ops::GetMediaDurationValue(media_), 700);
  EXPECT_EQ(ops::GetTrackDurationValue(track_), 0);
  EXPECT_EQ(Walk(), std::vector<TimeValue>{});
  ASSERT_EQ(ops::InsertMediaRange(track_, 0, 0, 700, kOne), 0);
  EXPECT_EQ(ops::GetTrackDurationValue(track_), 350);
  EXPECT_EQ(ops::GetMovieDurationValue(movie_), 350);
  EXPECT_EQ(Walk(), (std::vector<TimeValue>{0, 50, 100, 150, 250}));
  struct Case {
    TimeValue track, media;
  };
  for (const Case c : {Case{0, 0}, Case{75, 150}, Case{349, 698}, Case{350, -1}, Case{-5, -1}})
    EXPECT_EQ(ops::TrackTimeToMediaTimeValue(c.track, track_), c.media) << c.track;
  // Inserting in the middle splits the edit; a gap before a late insert stays empty.
  ASSERT_EQ(ops::InsertMediaRange(track_, 50, 300, 200, kOne), 0);
  EXPECT_EQ(ops::GetTrackDurationValue(track_), 450);
  EXPECT_EQ(ops::TrackTimeToMediaTimeValue(60, track_), 320);
  EXPECT_EQ(ops::TrackTimeToMediaTimeValue(150, track_), 100);
  ASSERT_EQ(ops::InsertMediaRange(track_, 500, 0, 100, kOne), 0);
  EXPECT_EQ(ops::GetTrackDurationValue(track_), 550);
  EXPECT_EQ(ops::TrackTimeToMediaTimeValue(470, track_), -1);
  EXPECT_EQ(ops::TrackTimeToMediaTimeValue(520, track_), 40);
  // Media beyond what the media holds is refused.
  EXPECT_EQ(ops::InsertMediaRange(track_, 0, 600, 200, kOne), lumora::kInvalidDurationErr);
  EXPECT_EQ(ops::InsertMediaRange(track_, 0, 0, 100, 0), lumora::kParamErr);
}

TEST_F(Timeline, ScaleTrackSpanChangesTheRateNotTheMedia) {
  ASSERT_EQ(ops::InsertMediaRange(track_, 0, 0, 700, kOne), 0);
  ASSERT_EQ(ops::ScaleTrackSpan(track_, 0, 350, 700), 0);
  EXPECT_EQ(ops::GetTrackDurationValue(track_), 700);
  EXPECT_EQ(ops::GetTrackEditRateAt(track_, 0), kOne / 2);
  EXPECT_EQ(ops::TrackTimeToMediaTimeValue(300, track_), 300);
  EXPECT_EQ(Walk(), (std::vector<TimeValue>{0, 100, 200, 300, 500}));
  EXPECT_EQ(ops::ScaleTrackSpan(track_, 0, 0, 10), lumora::kParamErr);
  EXPECT_EQ(ops::ScaleTrackSpan(track_, 600, 200, 10), lumora::kParamErr);
}

TEST_F(Timeline, NextInterestingTimeFlags) {
  ASSERT_EQ(ops::InsertMediaRange(track_, 0, 0, 700, kOne), 0);
  struct Case {
    std::int16_t flags;
    TimeValue from, next, duration;
  };
  const Case cases[] = {
      {0x0001, 0, 50, 50},                        // past the time itself
      {0x4001, 0, 0, 50},                         // the sample at the time counts
      {0x4001, 60, 100, 50},                      // inside a sample: the next start
      {0x0008, 0, 50, 50},                        // sync samples: the fifth is not one
      {0x0008, 150, -1, 0},  {0x0004, 0, -1, 0},  // only one edit
      {0x4004, 0, 0, 350},   {0x0001, 250, -1, 0},
  };
  for (const Case& c : cases) {
    TimeValue next = 7, duration = 7;
    ops::NextInterestingTrackTime(track_, std::int16_t(c.flags | 0x8000), c.from, kOne, &next,
                                  &duration);
    EXPECT_EQ(next, c.next) << std::hex << c.flags << " from " << std::dec << c.from;
    if (c.next >= 0) {
      EXPECT_EQ(duration, c.duration) << std::hex << c.flags;
    }
  }
  // The active range limits a search that does not ignore it.
  ops::SetMovieActiveRange(movie_, 40, 80);
  EXPECT_EQ(Walk(0), (std::vector<TimeValue>{50, 100}));
  EXPECT_EQ(Walk(), (std::vector<TimeValue>{0, 50, 100, 150, 250}));
  TimeValue s = 0, d = 0;
  ops::GetMovieActiveRange(movie_, &s, &d);
  EXPECT_EQ(s, 40);
  EXPECT_EQ(d, 80);
  ops::SetMovieActiveRange(movie_, -1, -1);
  EXPECT_EQ(Walk(0).size(), 5u);
  // Through the movie: the types name media types or characteristics.
  const lumora::OSType data[] = {FourCharCode("data")}, eyes[] = {FourCharCode("eyes")};
  TimeValue next = 0;
  ops::NextInterestingMovieTime(movie_, 0x8001, 1, data, 0, kOne, &next, &d);
  EXPECT_EQ(next, 50);
  ops::NextInterestingMovieTime(movie_, 0x8001, 1, eyes, 0, kOne, &next, &d);
  EXPECT_EQ(next, -1);
}

TEST_F(Timeline, ReadMediaSampleGivesRuns) {
  struct Case {
    TimeValue time;
    std::int32_t maxCount;
    std::int32_t size, count, start, duration;
    std::int16_t flags;
  };
  const Case cases[] = {
      {0, 0, 30, 3, 0, 100, 0}, {150, 0, 20, 2, 100, 100, 0}, {150, 1, 10, 1, 100, 100, 0},
      {0, 2, 20, 2, 0, 100, 0}, {300, 0, 20, 1, 300, 200, 0}, {650, 0, 20, 1, 500, 200, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    std::int32_t size = 0, count = 0, index = 0;
    TimeValue start = 0, duration = 0;
    std::int16_t flags = -1;
    ASSERT_EQ(ops::ReadMediaSample(media_, nullptr, 0, &size, c.time, &start, &duration, nullptr,
                                   &index, c.maxCount, &count, &flags),
              0);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(duration, c.duration);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(index, 1);
  }
  EXPECT_EQ(ops::ReadMediaSample(media_, nullptr, 0, nullptr, 700, nullptr, nullptr, nullptr,
                                 nullptr, 0, nullptr, nullptr),
            lumora::kInvalidTimeErr);
  // A maximum size shortens the run, and refuses a sample larger than it.
  std::int32_t size = 0, count = 0;
  ASSERT_EQ(ops::ReadMediaSample(media_, nullptr, 25, &size, 0, nullptr, nullptr, nullptr, nullptr,
                                 0, &count, nullptr),
            0);
  EXPECT_EQ(size, 20);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ops::ReadMediaSample(media_, nullptr, 15, &size, 300, nullptr, nullptr, nullptr,
                                 nullptr, 0, &count, nullptr),
            lumora::kParamErr);
  EXPECT_EQ(ops::CountMediaSamples(media_), 5);
  TimeValue t = 0, d = 0;
  ops::MediaSampleNumberToTime(media_, 4, &t, &d);
  EXPECT_EQ(t, 300);
  EXPECT_EQ(d, 200);
  ops::MediaSampleNumberToTime(media_, 6, &t, &d);
  EXPECT_EQ(ops::LastMovieError(), lumora::kSampleNotFoundErr);
  EXPECT_EQ(ops::MediaTimeToSampleNumber(699, media_), 5);
}

TEST(SampleDescriptions, InMemoryLayoutAndStoredForm) {
  lumora::Movie movie = ops::NewEmptyMovie(0);
  lumora::Track track = ops::NewTrackInMovie(movie, 0, 0, 0);
  lumora::Media video = ops::NewMediaForTrack(track, FourCharCode("vide"), 600, nullptr, 0);
  lumora::Handle image = NewImageDescription(FourCharCode("jpeg"), 320, 200, 1234);
  ASSERT_EQ(ops::AddSampleByReference(video, 0, 1234, 10, image, 1, 0, nullptr), 0);
  // The same description again is shared, a different one is added.
  ASSERT_EQ(ops::AddSampleByReference(video, 0, 1234, 10, image, 1, 0, nullptr), 0);
  EXPECT_EQ(ops::CountMediaSampleDescriptions(video), 1);
  lumora::Handle other = NewImageDescription(FourCharCode("png "), 320, 200, 99);
  ASSERT_EQ(ops::AddSampleByReference(video, 0, 99, 10, other, 1, 0, nullptr), 0);
  EXPECT_EQ(ops::CountMediaSampleDescriptions(video), 2);
  lumora::Handle back = ops::NewHandleBlock(3);
  ops::GetMediaSampleDescriptionAt(video, 1, back);
  EXPECT_EQ(BytesOf(back), BytesOf(image));
  ops::GetMediaSampleDescriptionAt(video, 3, back);
  EXPECT_EQ(ops::LastMovieError(), lumora::kParamErr);
  // The movie atom holds it big-endian: width 320 = 01 40 at byte 32.
  lumora::Handle moov = ops::NewHandleBlock(0);
  ASSERT_EQ(ops::WriteMovieToHandle(movie, moov), 0);
  const auto bytes = BytesOf(moov);
  const std::uint8_t stored[] = {0, 0, 0, 86, 'j', 'p', 'e', 'g'};
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(stored), std::end(stored));
  ASSERT_NE(at, bytes.end());
  EXPECT_EQ(at[32], 0x01);
  EXPECT_EQ(at[33], 0x40);
  EXPECT_EQ(at[44 + 2], 1234 >> 8);
  // Other media types keep their bytes after the header as stored.
  lumora::Track t2 = ops::NewTrackInMovie(movie, 0, 0, 0);
  lumora::Media pano = ops::NewMediaForTrack(t2, FourCharCode("pano"), 600, nullptr, 0);
  lumora::Handle plain = NewPlainDescription(FourCharCode("pano"), {0, 0, 0, 2});
  ASSERT_EQ(ops::AddSampleByReference(pano, 0, 4, 10, plain, 1, 0, nullptr), 0);
  ops::GetMediaSampleDescriptionAt(pano, 1, back);
  EXPECT_EQ(BytesOf(back), BytesOf(plain));
  // Too short to be a description.
  lumora::Handle tiny = HandleWith({1, 2, 3});
  EXPECT_EQ(ops::AddSampleByReference(pano, 0, 4, 10, tiny, 1, 0, nullptr),
            lumora::kBadImageDescriptionErr);
  for (lumora::Handle h : {image, other, back, moov, plain, tiny}) ops::DisposeHandleBlock(h);
  ops::DisposeMovieObject(movie);
}

TEST(TimeRecords, ConvertRoundsToTheNearestUnit) {
  struct Case {
    lumora::TimeValue64 value;
    lumora::TimeScale from, to;
    lumora::TimeValue64 expected;
  };
  const Case cases[] = {{600, 600, 1000, 1000},
                        {1, 3, 2, 1},
                        {1, 4, 2, 1},
                        {-1, 4, 2, -1},
                        {(1LL << 40), 1, 1000, (1LL << 40) * 1000},
                        {7, 1000, 600, 4}};
  for (const Case& c : cases) {
    lumora::TimeRecord r{c.value, c.from, nullptr};
    ops::ConvertTimeRecordScale(&r, c.to);
    EXPECT_EQ(r.value, c.expected) << c.value << "/" << c.from;
    EXPECT_EQ(r.scale, c.to);
  }
  lumora::TimeRecord zero{5, 0, nullptr};
  ops::ConvertTimeRecordScale(&zero, 600);
  EXPECT_EQ(ops::LastMovieError(), lumora::kParamErr);
  EXPECT_EQ(zero.value, 5);
}

}  // namespace
