// TrackObject and SampleRecord on real movie files: sample lists with and
// without grouped runs, loading samples, handing records over, edits, copies
// between movies of different time scales.
#include "model/track_object.h"

#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/element_list.h"
#include "model/movie_object.h"
#include "model/sample_record.h"
#include "model/time_conversion.h"
#include "model_support.h"
#include "support/temp_dir.h"

namespace host = vrx::host;
using lumora::FourCharCode;
using lumora::OSType;
using lumora::TimeValue;
using model_test::BytesOf;
using model_test::kOne;
using model_test::SampleRun;
using model_test::SpecFor;
using model_test::TestMovie;
using vrx::ResultCode;
using vrx::model::ConvertTimeValue;
using vrx::model::MovieObject;
using vrx::model::SampleRecord;
using vrx::model::TrackObject;

namespace {

// Returns the code carried by a thrown ResultCode, or 0 when the call returns normally, so callers
// test for "not 0" to prove a failure. Any other exception type passes through and fails the test.
std::int32_t Thrown(const std::function<void()>& call) {
  try {
    call();
  } catch (const ResultCode& e) {
    return e.code;
  }
  return 0;
}

const OSType kFormatA = FourCharCode("aaaa");
const OSType kFormatB = FourCharCode("bbbb");

// The samples of track 1: media time scale 1200 in a movie of scale 600.
// Three samples of 4 bytes and 100 units under description A, then two of 6
// bytes and 200 units under description B. Track 2 has no samples.
std::vector<SampleRun> Runs() {
  // Each run spreads its 12 bytes evenly over its samples: 12 / 3 = 4 and 12 / 2 = 6. The media
  // lasts 3 * 100 + 2 * 200 = 700 units, which is 350 in movie time. Many expected values below
  // follow from these numbers, so a change here has to be carried through them.
  return {{{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, 100, 3, kFormatA},
          {{4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5}, 200, 2, kFormatB}};
}

class Tracks : public ::testing::Test {
 protected:
  // The file has to be stored before it is opened, and the track list built before TrackAt is
  // used. A failed ASSERT here keeps the test body from running, so Samples() and Empty() are not
  // dereferenced without their tracks.
  void SetUp() override {
    TestMovie m(dir_ / "samples.mov");
    m.AddTrack(FourCharCode("vide"), 1200, Runs());
    m.AddTrack(FourCharCode("pano"), 1200, {});
    m.Store();
    movie_ = std::make_unique<MovieObject>(SpecFor(dir_ / "samples.mov"));
    movie_->OpenMovie(1);
    movie_->BuildTrackList();
    ASSERT_EQ(movie_->TrackCount(), 2u);
  }
  TrackObject& Samples() { return *movie_->TrackAt(1); }
  TrackObject& Empty() { return *movie_->TrackAt(2); }

  // Declared before movie_ so that it is destroyed after it: the movie object goes away while its
  // file's directory still exists.
  testing_support::TempDir dir_;
  std::unique_ptr<MovieObject> movie_;
};

// trackTime is in movie units, while mediaTime and durationPerSample are in media units. size
// covers the whole record, so a grouped run of three 4-byte samples has size 12.
struct Expected {
  TimeValue trackTime, mediaTime, durationPerSample;
  std::int32_t size, descriptionIndex, sampleCount;
};

// Needs a list that was built and not yet loaded, since it also checks that data is null and mark
// is 0. A failed ASSERT leaves only this helper, not the calling test. The index printed on
// failure is zero-based, one less than the one passed to GetSample.
void ExpectRecords(const TrackObject& track, const std::vector<Expected>& expected) {
  ASSERT_EQ(track.SampleCount(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const SampleRecord* r = track.GetSample(std::int32_t(i + 1));
    ASSERT_NE(r, nullptr);
    const Expected& e = expected[i];
    EXPECT_EQ(r->owner, &track);
    EXPECT_EQ(r->trackTime, e.trackTime) << i;
    EXPECT_EQ(r->mediaTime, e.mediaTime) << i;
    EXPECT_EQ(r->durationPerSample, e.durationPerSample) << i;
    EXPECT_EQ(r->size, e.size) << i;
    EXPECT_EQ(r->descriptionIndex, e.descriptionIndex) << i;
    EXPECT_EQ(r->sampleCount, e.sampleCount) << i;
    EXPECT_EQ(r->mark, 0u);
    EXPECT_EQ(r->data, nullptr);
  }
}

TEST_F(Tracks, ATrackWithoutSamplesGivesAnEmptyList) {
  EXPECT_EQ(Empty().samples, nullptr);
  EXPECT_EQ(Empty().SampleCount(), 0u);
  EXPECT_EQ(Empty().GetSample(1), nullptr);
  // Building turns the null list into an existing list with no records; both states report a count
  // of 0 and give null for an index.
  Empty().BuildSampleList(true);
  ASSERT_NE(Empty().samples, nullptr);
  EXPECT_EQ(Empty().SampleCount(), 0u);
  EXPECT_EQ(Empty().GetSample(1), nullptr);
  // The marker for the last sample also gives null when there is no last sample.
  EXPECT_EQ(Empty().GetSample(0x7FFFFFFF), nullptr);
  // Starting from -1 shows that the call writes both outputs even when it finds no samples.
  TimeValue first = -1, end = -1;
  EXPECT_EQ(Empty().GetSampleSpan(first, end), 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, 0);
}

TEST_F(Tracks, ListsEverySampleOrEveryRun) {
  Samples().BuildSampleList(false);
  // Track times in the movie's scale (600), media times in the media's (1200).
  ExpectRecords(Samples(), {{0, 0, 100, 4, 1, 1},
                            {50, 100, 100, 4, 1, 1},
                            {100, 200, 100, 4, 1, 1},
                            {150, 300, 200, 6, 2, 1},
                            {250, 500, 200, 6, 2, 1}});
  // Building again replaces the earlier five records instead of adding to them. The second run
  // starts at media time 300, which is 300 * 600 / 1200 = 150 in track time.
  Samples().BuildSampleList(true);
  ExpectRecords(Samples(), {{0, 0, 100, 12, 1, 3}, {150, 300, 200, 12, 2, 2}});
  // The lookup matches a record's start time, not its extent: 150 is where the second run starts,
  // while 50 lies inside the first run but no record starts there.
  EXPECT_EQ(Samples().FindSampleAtTime(150), Samples().GetSample(2));
  EXPECT_EQ(Samples().FindSampleAtTime(50), nullptr);
}

TEST_F(Tracks, GetSampleTakesOneBasedIndexesAndTheLastMarker) {
  Samples().BuildSampleList(false);
  const std::uint32_t count = Samples().SampleCount();
  struct Case {
    std::int32_t index;
    std::int32_t listIndex;  // 0: null
  };
  const Case cases[] = {{1, 1},
                        {std::int32_t(count), std::int32_t(count)},
                        {0x7FFFFFFF, std::int32_t(count)},
                        {0, 0},
                        {std::int32_t(count) + 1, 0},
                        {-1, 0}};
  // With five samples, index 5 and the marker 0x7FFFFFFF both give the record at time 250, while
  // 0, 6 and -1 give null.
  for (const Case& c : cases) {
    SampleRecord* r = Samples().GetSample(c.index);
    if (c.listIndex == 0) {
      EXPECT_EQ(r, nullptr) << c.index;
    } else {
      ASSERT_NE(r, nullptr) << c.index;
      EXPECT_EQ(r->trackTime, std::vector<TimeValue>({0, 50, 100, 150, 250})[c.listIndex - 1]);
    }
  }
}

TEST_F(Tracks, SampleSpanCoversEverySampleInTrackTime) {
  TimeValue first = -1, end = -1;
  // No list has been built at this point; the span is found without one. The count is of single
  // samples, 5, not of the 2 runs.
  EXPECT_EQ(Samples().GetSampleSpan(first, end), 5);
  EXPECT_EQ(first, 0);
  // The last sample starts at 250 and lasts 200 media units, 100 in track time.
  EXPECT_EQ(end, 350);
  EXPECT_EQ(end, Samples().GetDuration());
}

TEST_F(Tracks, RecordsLoadTheirRunAndRelease) {
  Samples().BuildSampleList(true);
  const std::vector<SampleRun> runs = Runs();
  for (std::int32_t i = 1; i <= 2; ++i) {
    SampleRecord* r = Samples().GetSample(i);
    for (int round = 0; round < 2; ++round) {  // a record loads again after release
      r->Load();
      ASSERT_NE(r->data, nullptr);
      ASSERT_NE(r->description, nullptr);
      // Loading a grouped record reads all samples of its run at once, so the bytes equal the
      // run's full 12.
      EXPECT_EQ(BytesOf(r->data), runs[std::size_t(i - 1)].bytes);
      EXPECT_EQ(r->size, 12);
      OSType format = 0;
      // The format code sits at byte offset 4 of the description, after its 4-byte size.
      std::memcpy(&format, *r->description + 4, 4);
      EXPECT_EQ(format, runs[std::size_t(i - 1)].format);
      r->ReleaseData();
      EXPECT_EQ(r->data, nullptr);
      EXPECT_EQ(r->description, nullptr);
    }
  }
  SampleRecord* r = Samples().GetSample(1);
  r->RefreshSize();
  EXPECT_EQ(r->size, 12) << "nothing loaded, nothing changes";
  r->Load();
  // Shrinking the loaded block shows that RefreshSize takes the size from the data handle, not
  // from the file.
  host::SetHandleBlockSize(r->data, 5);
  r->RefreshSize();
  EXPECT_EQ(r->size, 5);
}

TEST_F(Tracks, AFailedReadLeavesNoHandles) {
  // Compared after the failed read, this count shows that no block allocated on the way stays
  // behind.
  const auto before = host::CountLiveBlocks();
  lumora::Handle data = nullptr;
  lumora::Handle description = nullptr;
  TimeValue duration = 0;
  std::int32_t size = 0;
  // Past the end of the track there is no media time to read.
  EXPECT_NE(Thrown([&] { Samples().ReadSamples(data, description, 5000, 1, duration, size); }), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(description, nullptr);
  EXPECT_EQ(host::CountLiveBlocks(), before);

  // The same variables work for a later successful read. Track time 150 is the start of the second
  // run; the size returned is the total for both samples, 12, but the duration is that of one
  // sample, 200, not 400.
  Samples().ReadSamples(data, description, 150, 2, duration, size);
  EXPECT_EQ(size, 12);
  EXPECT_EQ(duration, 200);
  EXPECT_EQ(BytesOf(data), Runs()[1].bytes);
  // The handles returned by ReadSamples belong to the caller, who has to dispose of both.
  host::DisposeHandleBlock(data);
  host::DisposeHandleBlock(description);
}

TEST_F(Tracks, RecordsFromABlockIgnoreATrailingPartialPointer) {
  std::vector<SampleRecord*> made;
  for (TimeValue t : {10, 20, 30}) made.push_back(new SampleRecord(&Empty(), t, t, 1, 1, 1, 1));
  // With 8-byte pointers this is 23 bytes: two whole pointers and 7 bytes of a third. Only 23 / 8
  // = 2 records may be taken, as the rest is not a usable address.
  const std::size_t bytes = 2 * sizeof(void*) + sizeof(void*) - 1;
  lumora::Handle block = host::NewHandleBlock(lumora::BlockSize(bytes));
  std::memcpy(*block, made.data(), bytes);  // the third pointer only in part
  // The track takes over the two records but not the block, which the test still disposes of
  // itself.
  Empty().AppendSamplesFromBlock(block);
  EXPECT_EQ(host::IsHandleBlockLocked(block), 0) << "unlocked again";
  host::DisposeHandleBlock(block);
  ASSERT_EQ(Empty().SampleCount(), 2u);
  EXPECT_EQ(Empty().GetSample(1), made[0]);
  EXPECT_EQ(Empty().GetSample(2), made[1]);
  delete made[2];  // never handed over

  Empty().MarkSamples(7);
  EXPECT_EQ(made[0]->mark, 7u);
  EXPECT_EQ(made[1]->mark, 7u);
}

TEST_F(Tracks, ForgottenRecordsStayUsable) {
  Samples().BuildSampleList(true);
  std::vector<std::unique_ptr<SampleRecord>> taken;
  // For a moment the track's list and these pointers refer to the same records. ForgetSampleList
  // has to follow, as it drops the list without deleting them; otherwise they would be deleted
  // twice.
  for (std::int32_t i = 1; i <= 2; ++i) taken.emplace_back(Samples().GetSample(i));
  Samples().ForgetSampleList();
  EXPECT_EQ(Samples().samples, nullptr);
  EXPECT_EQ(Samples().SampleCount(), 0u);
  taken[1]->Load();
  EXPECT_EQ(BytesOf(taken[1]->data), Runs()[1].bytes);
  // Appending after the list was dropped starts a new one.
  Samples().AppendSample(taken[0].release());
  EXPECT_EQ(Samples().SampleCount(), 1u);
}

TEST_F(Tracks, ConstructorsFindTracksByIndexOrIDAndThrowTheHostsError) {
  const std::int32_t id = host::GetTrackIDOf(Empty().track);
  // The last argument selects how the number is read: true for a track ID, false for a one-based
  // index. Index 3 fails below because the movie has two tracks.
  TrackObject byID(movie_->movie, id, true);
  EXPECT_EQ(byID.track, Empty().track);
  EXPECT_EQ(byID.mediaType, FourCharCode("pano"));
  EXPECT_EQ(byID.GetMedia(), Empty().media);
  EXPECT_NE(Thrown([&] { TrackObject(movie_->movie, 3, false); }), 0);
  EXPECT_NE(Thrown([&] { TrackObject(movie_->movie, 999, true); }), 0);
}

TEST_F(Tracks, AnEmptyTrackLikeAnotherTakesItsStateAndLayer) {
  // State and layer are set on the source first, so the checks on the copy compare against values
  // chosen here.
  host::SetTrackEnabledState(Samples().track, 0);
  host::SetTrackLayerValue(Samples().track, 3);
  MovieObject out(lumora::FileSpec{});
  out.NewMovie();
  TrackObject copy(out.movie, Samples().track, nullptr, 0);
  EXPECT_EQ(copy.mediaType, FourCharCode("vide"));
  EXPECT_NE(copy.media, nullptr);
  EXPECT_EQ(host::GetTrackEnabledState(copy.track), 0);
  EXPECT_EQ(host::GetTrackLayerValue(copy.track), 3);
  EXPECT_EQ(host::CountMovieTracks(out.movie), 1);
}

TEST_F(Tracks, EditsInsertTheMediaRangeAsked) {
  struct Case {
    TimeValue mediaDuration;
    TimeValue trackDuration;  // movie scale 600, media scale 1200
  };
  // A media duration of -1 inserts everything added: 3 samples * 200 = 600 media units, or 300 in
  // movie time. Asking for 400 media units gives 200.
  for (const Case& c : {Case{-1, 300}, Case{400, 200}}) {
    MovieObject out(SpecFor(dir_ / "edits.mov"));
    out.CreateMovieFile(FourCharCode("TVOD"));
    host::SetMovieTimeScaleTo(out.movie, 600);
    std::unique_ptr<TrackObject> track(
        out.NewTrack(32 * kOne, 16 * kOne, FourCharCode("vide"), 1200, nullptr, 0, 0));
    ASSERT_NE(track, nullptr);
    lumora::Handle data = model_test::HandleWith({1, 2, 3});
    lumora::Handle desc = model_test::NewDescription(kFormatA, 0);
    // Samples are added between BeginEdits and EndEditsAndInsert; the latter also places the
    // chosen media range in the track, which gives it its duration.
    track->BeginEdits();
    TimeValue at = -1;
    track->AddSampleData(data, 0, 3, 200, desc, 3, 0, &at);
    EXPECT_EQ(at, 0);
    track->EndEditsAndInsert(0, 0, c.mediaDuration);
    EXPECT_EQ(track->GetDuration(), c.trackDuration) << c.mediaDuration;
    EXPECT_EQ(track->duration, c.trackDuration);
    lumora::Fixed w = 0, h = 0;
    track->GetDimensions(w, h);
    EXPECT_EQ(w, 32 * kOne);
    EXPECT_EQ(h, 16 * kOne);
    // Adding samples does not take over the handles, so each pass frees its own.
    host::DisposeHandleBlock(data);
    host::DisposeHandleBlock(desc);
  }
}

TEST_F(Tracks, CopiedSegmentsAreMeasuredInTheDestinationsTimeScale) {
  MovieObject out(SpecFor(dir_ / "copy.mov"));
  out.CreateMovieFile(FourCharCode("TVOD"));
  // The scale differs from the source's 600 on purpose. If 300 were taken as source units, the
  // copy would reach into the fifth sample, which starts at 250, instead of ending after the
  // third.
  host::SetMovieTimeScaleTo(out.movie, 1200);
  TrackObject copy(out.movie, Samples().track, nullptr, 0);
  // 300 units at 1200 are 150 at the source's 600: the first three samples.
  copy.CopySegmentFrom(Samples().track, 0, 300, 0);
  EXPECT_EQ(copy.GetDuration(), 300);
  copy.BuildSampleList(false);
  EXPECT_EQ(copy.SampleCount(), 3u);
}

TEST_F(Tracks, ReferencesReportTheHostsResult) {
  std::int32_t index = 0;
  EXPECT_EQ(Empty().AddReferenceTo(&Samples(), FourCharCode("imgt"), &index), 0);
  EXPECT_EQ(index, 1);
  // The index output is optional. A second reference to the same track is added, not merged with
  // the first, so the count becomes 2.
  EXPECT_EQ(Empty().AddReferenceTo(&Samples(), FourCharCode("imgt"), nullptr), 0);
  EXPECT_EQ(host::CountTrackReferences(Empty().track, FourCharCode("imgt")), 2);
  // A null target is reported through the return value, not by an exception.
  EXPECT_NE(Empty().AddReferenceTo(nullptr, FourCharCode("imgt"), &index), 0);
}

TEST(ConvertTimeValue, RoundsBetweenScales) {
  struct Case {
    TimeValue value;
    lumora::TimeScale from, to;
    TimeValue expected;
  };
  // The case 1 at scale 3 to scale 2 gives 2/3, expected as 1, so the result is rounded and not
  // cut off.
  for (const Case& c : {Case{600, 600, 1200, 1200}, Case{300, 1200, 600, 150}, Case{1, 3, 2, 1},
                        Case{0, 600, 90000, 0}, Case{7, 600, 600, 7}})
    EXPECT_EQ(ConvertTimeValue(c.value, c.from, c.to), c.expected)
        << c.value << " " << c.from << "->" << c.to;
}

}  // namespace

namespace {

// Runs shorter than one unit of the movie's time scale: a grouped walk must
// still end, never find the same run again and again.
TEST(SampleWalk, RunsShorterThanAMovieUnitDoNotStallTheWalk) {
  testing_support::TempDir dir;
  {
    TestMovie m(dir / "coarse.mov");
    // At one unit per second the first run, 3 * 100 of 1000 media units, lasts 0.3 units. Its end
    // rounds to 0, its own start, so a walk stepping by rounded track time would not move on.
    host::SetMovieTimeScaleTo(m.movie, 1);
    m.AddTrack(
        FourCharCode("vide"), 1000,
        {{{1, 2, 3}, 100, 3, kFormatA}, {{4, 5}, 1000, 1, kFormatB}, {{6}, 1000, 1, kFormatA}});
    m.Store();
  }
  MovieObject movie(SpecFor(dir / "coarse.mov"));
  movie.OpenMovie(1);
  movie.BuildTrackList();
  TrackObject& track = *movie.TrackAt(1);
  track.BuildSampleList(true);
  ASSERT_GE(track.SampleCount(), 1u);
  // The exact count is left open between 1 and 3; what matters is that the first run is whole and
  // that media times strictly increase, which rules out a repeated run.
  EXPECT_LE(track.SampleCount(), 3u);
  EXPECT_EQ(track.GetSample(1)->sampleCount, 3);
  for (std::uint32_t i = 2; i <= track.SampleCount(); ++i)
    EXPECT_GT(track.GetSample(std::int32_t(i))->mediaTime,
              track.GetSample(std::int32_t(i - 1))->mediaTime);
}

}  // namespace
