// Samples read ahead: the order a reader is foreseen to go in, and reads
// that take what was read ahead getting exactly the bytes the file holds at
// the time of the read, whatever happened to the file or the handle since.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "core/faults.h"
#include "core/ops.h"
#include "movieops_support.h"
#include "movies/sample_order.h"
#include "movies/sample_read_ahead.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
namespace movies = lumora::platform::movies;
using namespace movieops_test;
using lumora::FourCharCode;

namespace {

// ---------------------------------------------------------------------------
// The order

using Order = movies::SampleOrder;
const Order::Shape kShape{FourCharCode("vide"), 12};

std::size_t OneAfter(std::size_t sample) {
  return sample + 1;
}

// Notes every sample of `order` for the reader; the number of requests that
// were foreseen by the forecast made just before each.
int FollowAndCount(Order& o, const Order::Reader& reader, const std::vector<std::size_t>& order) {
  int foreseen = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0) {
      const auto next = o.Foresee(reader, 3, OneAfter);
      if (!next.empty() && next.front() == order[i]) ++foreseen;
    }
    o.Note(reader, kShape, order[i], order[i] + 1);
  }
  return foreseen;
}

// A viewing order of the kind a fast-start layout has: pairs, from both ends.
const std::vector<std::size_t> kViewOrder = {1, 2, 10, 11, 5, 6, 0, 3, 8, 9, 4, 7};

std::vector<std::size_t> Straight() {
  std::vector<std::size_t> v(kShape.sampleCount);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

TEST(SampleOrder, StraightReadersAreForeseenAfterTwoSteps) {
  Order o;
  const Order::Reader r{1, 1};
  o.Note(r, kShape, 0, 1);
  o.Note(r, kShape, 1, 2);
  o.Note(r, kShape, 2, 3);
  EXPECT_EQ(o.Foresee(r, 3, OneAfter), (std::vector<std::size_t>{3, 4, 5}));
  // Runs of several samples: the forecast goes from run end to run end.
  EXPECT_EQ(o.Foresee(r, 2, [](std::size_t s) { return s + 2; }), (std::vector<std::size_t>{3, 5}));
  // And stops at the end of the track.
  o.Note(r, kShape, 10, 11);
  o.Note(r, kShape, 11, 12);
  EXPECT_TRUE(o.Foresee(r, 3, OneAfter).empty());
}

TEST(SampleOrder, AnOrderOfItsOwnIsLearntForTheNextTrackOfTheShape) {
  Order o;
  // The first track teaches; the same shape in another movie follows it.
  FollowAndCount(o, Order::Reader{1, 1}, kViewOrder);
  EXPECT_EQ(FollowAndCount(o, Order::Reader{2, 1}, kViewOrder), int(kViewOrder.size()) - 1);
  const Order::Reader third{3, 1};
  o.Note(third, kShape, 1, 2);
  EXPECT_EQ(o.Foresee(third, 3, OneAfter), (std::vector<std::size_t>{2, 10, 11}));
  // Another shape has learnt nothing.
  const Order::Shape other{FourCharCode("soun"), 12};
  const Order::Reader fourth{4, 1};
  o.Note(fourth, other, 1, 2);
  EXPECT_EQ(o.Foresee(fourth, 1, OneAfter), (std::vector<std::size_t>{2}));
  o.Note(fourth, other, 2, 3);
  EXPECT_EQ(o.Foresee(fourth, 1, OneAfter), (std::vector<std::size_t>{3}));
}

TEST(SampleOrder, AStraightReaderBetweenLeavesTheLearntOrderNearlyWhole) {
  Order o;
  FollowAndCount(o, Order::Reader{1, 1}, kViewOrder);
  // The same track read straight through (a preview drawn tile after tile),
  // then in the viewing order again, and a new movie likewise.
  FollowAndCount(o, Order::Reader{1, 1}, Straight());
  EXPECT_GE(FollowAndCount(o, Order::Reader{1, 1}, kViewOrder), int(kViewOrder.size()) - 3);
  EXPECT_GE(FollowAndCount(o, Order::Reader{2, 1}, Straight()), int(kShape.sampleCount) - 3);
  EXPECT_GE(FollowAndCount(o, Order::Reader{2, 1}, kViewOrder), int(kViewOrder.size()) - 3);
}

TEST(SampleOrder, TracksTooLongToLearnAreForeseenStraightOnOnly) {
  Order o;
  const Order::Shape huge{FourCharCode("vide"), (std::size_t(1) << 18) + 1};
  o.Note(Order::Reader{1, 1}, huge, 5, 6);
  o.Note(Order::Reader{1, 1}, huge, 9, 10);
  const Order::Reader second{2, 1};
  o.Note(second, huge, 5, 6);
  EXPECT_EQ(o.Foresee(second, 1, OneAfter), (std::vector<std::size_t>{6}));
}

TEST(SampleOrder, RandomAccessSilencesTheForecastUntilItWouldHaveHeld) {
  Order o;
  const Order::Reader r{1, 1};
  for (std::size_t s : {7, 2, 9, 4, 11, 0}) o.Note(r, kShape, s, s + 1);
  EXPECT_TRUE(o.Foresee(r, 3, OneAfter).empty());
  // A request the table would have foreseen brings it back.
  o.Note(r, kShape, 1, 2);
  EXPECT_EQ(o.Foresee(r, 1, OneAfter), (std::vector<std::size_t>{2}));
}

TEST(SampleOrder, AReaderOfAChangedTrackOrAForgottenMovieStartsAfresh) {
  Order o;
  const Order::Reader r{1, 1};
  for (std::size_t s : {0, 1, 2}) o.Note(r, kShape, s, s + 1);
  ASSERT_FALSE(o.Foresee(r, 1, OneAfter).empty());
  o.Forget(1);
  EXPECT_TRUE(o.Foresee(r, 1, OneAfter).empty());
  for (std::size_t s : {0, 1, 2}) o.Note(r, kShape, s, s + 1);
  const Order::Shape grown{kShape.handlerType, kShape.sampleCount + 1};
  o.Note(r, grown, 3, 4);
  // One request of the new shape: no straight run yet, nothing learnt.
  EXPECT_EQ(o.Foresee(r, 1, OneAfter), (std::vector<std::size_t>{4}));
  EXPECT_EQ(o.missedCount(), 0u);
}

// ---------------------------------------------------------------------------
// Reads

constexpr std::uint32_t kSampleSize = 64 * 1024;
constexpr int kSamples = 16;
constexpr lumora::TimeValue kDuration = 100;

// A media file of kSamples samples of distinct bytes, and movies whose one
// track refers to them through an alias.
class ReadAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    movies::SetSampleReadAhead(true, /*waitForQueued=*/true);
    path_ = dir_ / "media.bin";
    std::vector<std::uint8_t> bytes(std::size_t(kSampleSize) * kSamples);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7 + i / kSampleSize);
    WriteAll(path_, bytes);
  }
  void TearDown() override {
    for (lumora::Movie m : movies_) ops::DisposeMovieObject(m);
    for (lumora::Handle h : handles_) ops::DisposeHandleBlock(h);
    movies::SetSampleReadAhead(true, false);
    lumora::platform::ArmFault(lumora::platform::FaultKind::kAlloc, 0);
  }

  // Samples of `size` bytes each, from the start of the file.
  lumora::Media NewMovieMedia(std::uint32_t size = kSampleSize) {
    lumora::FileSpec spec = SpecFor(path_);
    lumora::AliasHandle alias = nullptr;
    EXPECT_EQ(ops::NewAliasForFile(nullptr, &spec, &alias), 0);
    handles_.push_back(alias);
    lumora::Movie movie = ops::NewEmptyMovie(0);
    movies_.push_back(movie);
    lumora::Track track = ops::NewTrackInMovie(movie, 0, 0, 0);
    lumora::Media media =
        ops::NewMediaForTrack(track, FourCharCode("data"), 600, alias, FourCharCode("alis"));
    lumora::Handle desc = NewPlainDescription(FourCharCode("abcd"), {});
    handles_.push_back(desc);
    for (int i = 0; i < kSamples; ++i)
      EXPECT_EQ(ops::AddSampleByReference(media, std::int64_t(i) * size, size, kDuration, desc, 1,
                                          0, nullptr),
                0);
    return media;
  }

  lumora::Handle NewHandle() {
    lumora::Handle h = ops::NewHandleBlock(0);
    handles_.push_back(h);
    return h;
  }

  std::vector<std::uint8_t> FileBytes(int sample) {
    const auto all = ReadAll(path_);
    const auto at = all.begin() + std::ptrdiff_t(sample) * kSampleSize;
    return std::vector<std::uint8_t>(at, at + kSampleSize);
  }

  static lumora::OSErr Read(lumora::Media media, lumora::Handle h, int sample) {
    std::int32_t size = 0;
    return ops::ReadMediaSample(media, h, 0, &size, sample * kDuration, nullptr, nullptr, nullptr,
                                nullptr, 1, nullptr, nullptr);
  }

  // Reads the samples in this order into one handle, each checked against
  // the file.
  void ReadInOrder(lumora::Media media, const std::vector<int>& order) {
    lumora::Handle h = NewHandle();
    for (int s : order) {
      ASSERT_EQ(Read(media, h, s), 0) << "sample " << s;
      ASSERT_EQ(BytesOf(h), FileBytes(s)) << "sample " << s;
    }
  }

  // Overwrites the first bytes of a sample in the file through the
  // platform's own file operations.
  void OverwriteThroughPlatform(int sample, std::uint8_t value) {
    lumora::FileSpec spec = SpecFor(path_);
    std::int16_t ref = 0;
    ASSERT_EQ(ops::OpenFileDataFork(&spec, 3, &ref), 0);
    ASSERT_EQ(ops::SetFileMark(ref, 1, sample * std::int32_t(kSampleSize)), 0);
    std::vector<std::uint8_t> bytes(16, value);
    std::int32_t count = std::int32_t(bytes.size());
    ASSERT_EQ(ops::WriteFileBytes(ref, &count, bytes.data()), 0);
    ASSERT_EQ(ops::CloseFileRef(ref), 0);
  }

  testing_support::TempDir dir_;
  std::string path_;
  std::vector<lumora::Movie> movies_;
  std::vector<lumora::Handle> handles_;
};

TEST_F(ReadAhead, ReadersInAStraightOrOwnOrderTakeTheirSamplesWithTheFilesBytes) {
  const std::size_t before = movies::SamplesTakenAhead();
  std::vector<int> straight(kSamples);
  std::iota(straight.begin(), straight.end(), 0);
  ReadInOrder(NewMovieMedia(), straight);
  // A reader new to the track is foreseen to go straight on.
  EXPECT_EQ(movies::SamplesTakenAhead() - before, std::size_t(kSamples - 1));
  const std::vector<int> own = {3, 4, 0, 7, 1, 6, 2, 5};
  ReadInOrder(NewMovieMedia(), own);
  const std::size_t learnt = movies::SamplesTakenAhead();
  ReadInOrder(NewMovieMedia(), own);
  EXPECT_EQ(movies::SamplesTakenAhead() - learnt, own.size() - 1);
}

TEST_F(ReadAhead, ATrackOfSmallSamplesTeachesTheOrderToOneOfLargeSamples) {
  // Small samples are not read ahead, but their order is learnt.
  const std::vector<int> own = {3, 4, 0, 7, 1, 6, 2, 5};
  lumora::Handle h = NewHandle();
  lumora::Media small = NewMovieMedia(1024);
  for (int s : own) ASSERT_EQ(Read(small, h, s), 0);
  const std::size_t before = movies::SamplesTakenAhead();
  ReadInOrder(NewMovieMedia(), own);
  EXPECT_EQ(movies::SamplesTakenAhead() - before, own.size() - 1);
}

TEST_F(ReadAhead, AReadThatJumpsElsewhereReadsItsOwnSample) {
  lumora::Media media = NewMovieMedia();
  ReadInOrder(media, {0, 1, 2});
  const std::size_t before = movies::SamplesTakenAhead();
  ReadInOrder(media, {12, 2, 13});
  EXPECT_EQ(movies::SamplesTakenAhead(), before);
}

TEST_F(ReadAhead, AWriteThroughThePlatformAfterTheReadAheadIsSeen) {
  lumora::Media media = NewMovieMedia();
  ReadInOrder(media, {0, 1, 2});
  movies::FinishReadAhead();  // 3, 4 and 5 are read
  const std::size_t before = movies::SamplesTakenAhead();
  OverwriteThroughPlatform(3, 0xEE);
  ReadInOrder(media, {3});
  EXPECT_EQ(FileBytes(3)[0], 0xEE);
  EXPECT_EQ(movies::SamplesTakenAhead(), before);
}

TEST_F(ReadAhead, ASampleWrittenByAForkStillOpenIsReadWithTheNewBytes) {
  lumora::Media media = NewMovieMedia();
  ReadInOrder(media, {0, 1, 2});
  movies::FinishReadAhead();
  lumora::FileSpec spec = SpecFor(path_);
  std::int16_t ref = 0;
  ASSERT_EQ(ops::OpenFileDataFork(&spec, 3, &ref), 0);
  // Small writes of an open fork may not have reached the file yet.
  for (int sample : {3, 9}) {
    ASSERT_EQ(ops::SetFileMark(ref, 1, sample * std::int32_t(kSampleSize)), 0);
    std::vector<std::uint8_t> bytes(16, std::uint8_t(0xA0 + sample));
    std::int32_t count = std::int32_t(bytes.size());
    ASSERT_EQ(ops::WriteFileBytes(ref, &count, bytes.data()), 0);
  }
  lumora::Handle h = NewHandle();
  for (int sample : {3, 9}) {  // read ahead before the write, and not
    ASSERT_EQ(Read(media, h, sample), 0);
    EXPECT_EQ(BytesOf(h)[0], 0xA0 + sample) << "sample " << sample;
    EXPECT_EQ(BytesOf(h), FileBytes(sample)) << "sample " << sample;
  }
  ASSERT_EQ(ops::CloseFileRef(ref), 0);
}

TEST_F(ReadAhead, AChangeBySomeoneElseAfterTheReadAheadIsSeen) {
  lumora::Media media = NewMovieMedia();
  ReadInOrder(media, {0, 1, 2});
  movies::FinishReadAhead();
  const std::size_t before = movies::SamplesTakenAhead();
  // Another program rewrites sample 3 and adds a byte: the file's size and
  // times are not what they were.
  std::vector<std::uint8_t> all = ReadAll(path_);
  std::fill_n(all.begin() + 3 * std::ptrdiff_t(kSampleSize), 16, 0xDD);
  all.push_back(0);
  WriteAll(path_, all);
  ReadInOrder(media, {3});
  EXPECT_EQ(FileBytes(3)[0], 0xDD);
  EXPECT_EQ(movies::SamplesTakenAhead(), before);
}

TEST_F(ReadAhead, ALockedHandleGetsACopyInPlaceOrTheReadsOwnError) {
  lumora::Media media = NewMovieMedia();
  ReadInOrder(media, {0, 1});
  lumora::Handle roomy = NewHandle();
  ASSERT_EQ(Read(media, roomy, 2), 0);  // kSampleSize bytes of room
  ops::LockHandleBlock(roomy);
  char* const where = *roomy;
  const std::size_t before = movies::SamplesTakenAhead();
  ASSERT_EQ(Read(media, roomy, 3), 0);
  EXPECT_EQ(movies::SamplesTakenAhead(), before + 1);
  EXPECT_EQ(*roomy, where);  // a locked block does not move
  EXPECT_EQ(BytesOf(roomy), FileBytes(3));
  // Without the room, the read fails as it would without reading ahead.
  lumora::Handle small = NewHandle();
  ops::LockHandleBlock(small);
  EXPECT_EQ(Read(media, small, 4), lumora::kMemFullErr);
  EXPECT_EQ(ops::GetHandleBlockSize(small), 0);
}

TEST_F(ReadAhead, ReadingAheadCountsNoFaultHookCalls) {
  lumora::Media media = NewMovieMedia();
  lumora::Handle h = NewHandle();
  // The first allocation from now on fails: the reads, taken or not, make
  // none, so it is the test's own.
  lumora::platform::ArmFault(lumora::platform::FaultKind::kAlloc, 1);
  for (int s = 0; s < kSamples; ++s) ASSERT_EQ(Read(media, h, s), 0);
  movies::FinishReadAhead();
  EXPECT_EQ(ops::NewHandleBlock(16), nullptr);
  EXPECT_EQ(ops::LastMemoryError(), lumora::kMemFullErr);
}

TEST_F(ReadAhead, AMovieDisposedWithRunsAheadLeavesNothingBehind) {
  lumora::Media media = NewMovieMedia();
  ReadInOrder(media, {0, 1, 2});
  ops::DisposeMovieObject(movies_.back());
  movies_.pop_back();
  movies::FinishReadAhead();
  // A new movie reading the same file reads it afresh, right.
  ReadInOrder(NewMovieMedia(), {3, 4, 5});
}

}  // namespace
