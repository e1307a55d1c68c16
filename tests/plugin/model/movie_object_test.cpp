// MovieObject on real movie files: opening under a memory floor, creating,
// the track list and its lookups, and borrowed movies.
#include "model/movie_object.h"

#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <filesystem>
#include <functional>
#include <string>

#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/element_list.h"
#include "model/track_object.h"
#include "model_support.h"
#include "support/temp_dir.h"

namespace host = vrx::host;
using lumora::FourCharCode;
using lumora::OSType;
using model_test::kOne;
using model_test::SampleRun;
using model_test::SpecFor;
using model_test::TestMovie;
using vrx::ResultCode;
using vrx::model::MovieObject;
using vrx::model::TrackObject;

namespace {

std::int32_t Thrown(const std::function<void()>& call) {
  try {
    call();
  } catch (const ResultCode& e) {
    return e.code;
  }
  return 0;
}

const OSType kVide = FourCharCode("vide");
const OSType kPano = FourCharCode("pano");
const OSType kImgt = FourCharCode("imgt");

// A stored movie: tracks 'vide', 'vide', 'pano'; the 'pano' track refers to
// both video tracks with 'imgt' (the second one first).
class StoredMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "tour.mov";
    // A local object, so the movie and its file are released when SetUp ends and the tests open
    // the stored file afresh.
    TestMovie m(path_);
    const SampleRun sample{{1, 2, 3, 4}, 100, 1, FourCharCode("abcd")};
    lumora::Track v1 = m.AddTrack(kVide, 600, {sample});
    lumora::Track v2 = m.AddTrack(kVide, 600, {sample, sample});
    lumora::Track pano = m.AddTrack(kPano, 600, {sample});
    // References are numbered in the order they are added: v2 becomes number 1 and v1 number 2.
    // That is the reverse of the track order, so a lookup that mixes up the two numberings fails.
    ASSERT_EQ(host::AddTrackReferenceTo(pano, v2, kImgt, nullptr), 0);
    ASSERT_EQ(host::AddTrackReferenceTo(pano, v1, kImgt, nullptr), 0);
    m.Store();
  }
  // The reported value lives in the host and would outlast the test, so the override is taken back
  // here.
  void TearDown() override { host::SetReportedFreeMemory(-1); }

  testing_support::TempDir dir_;
  std::string path_;
};

TEST_F(StoredMovie, OpensCountsAndListsTheTracksInOrder) {
  MovieObject object(SpecFor(path_));
  // True before anything is opened, because this object was made from a spec and not from an
  // existing movie.
  EXPECT_TRUE(object.ownsMovie);
  object.OpenMovie(1);
  ASSERT_NE(object.movie, nullptr);
  EXPECT_NE(object.movieFileRef, 0);

  struct Count {
    OSType type;
    std::uint32_t expected;
  };
  // Type 0 counts tracks of every type: 2 + 1 = 3.
  for (const Count& c :
       {Count{0, 3}, Count{kVide, 2}, Count{kPano, 1}, Count{FourCharCode("obje"), 0}})
    EXPECT_EQ(object.CountTracksOfType(c.type), c.expected) << c.type;

  object.BuildTrackList();
  ASSERT_NE(object.tracks, nullptr);
  ASSERT_EQ(object.tracks->count, 3u);
  const OSType types[] = {kVide, kVide, kPano};
  // Track numbers start at 1, as the host's do, while the array of types starts at 0.
  for (std::int32_t i = 1; i <= 3; ++i) {
    TrackObject* t = object.TrackAt(i);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->track, host::GetIndexedMovieTrack(object.movie, i));
    EXPECT_EQ(t->mediaType, types[i - 1]);
    // The pointer itself is compared: the lookup has to return the object held in the list, not
    // another one for the same track.
    EXPECT_EQ(object.FindTrackByID(host::GetTrackIDOf(t->track)), t);
  }
  EXPECT_EQ(object.FindTrackByID(999), nullptr);

  object.CloseMovie();
  EXPECT_EQ(object.movie, nullptr);
  EXPECT_EQ(object.movieFileRef, 0);
  EXPECT_EQ(host::DeleteFileEntry(&object.spec), 0) << "the movie file is closed";
}

TEST_F(StoredMovie, LooksUpTracksByTypeAndReference) {
  MovieObject object(SpecFor(path_));
  object.OpenMovie(1);
  // Taken from the host, which needs no track list, so it can serve the lookups made before the
  // list exists.
  lumora::Track pano = host::GetIndexedMovieTrack(object.movie, 3);

  // Before the list exists every lookup answers null.
  EXPECT_EQ(object.FindTrackOfType(kVide, 1), nullptr);
  EXPECT_EQ(object.FindReferencedTrack(pano, kImgt, 1), nullptr);
  EXPECT_EQ(object.FindTrackByID(1), nullptr);

  object.BuildTrackList();
  struct ByType {
    OSType type;
    std::int32_t index;
    std::int32_t listIndex;  // 0: none
  };
  // The index counts within the type: the first 'pano' track is entry 3 of the list, and a third
  // 'vide' track does not exist.
  for (const ByType& c : {ByType{kVide, 1, 1}, ByType{kVide, 2, 2}, ByType{kVide, 3, 0},
                          ByType{kPano, 1, 3}, ByType{FourCharCode("obje"), 1, 0}})
    EXPECT_EQ(object.FindTrackOfType(c.type, c.index),
              c.listIndex ? object.TrackAt(c.listIndex) : nullptr)
        << c.type << " " << c.index;

  struct ByReference {
    OSType type;
    std::int32_t index;
    std::int32_t listIndex;
  };
  // The first 'imgt' reference leads to list entry 2 because SetUp added the second video track
  // first.
  for (const ByReference& c : {ByReference{kImgt, 1, 2}, ByReference{kImgt, 2, 1},
                               ByReference{kImgt, 3, 0}, ByReference{FourCharCode("hott"), 1, 0}})
    EXPECT_EQ(object.FindReferencedTrack(pano, c.type, c.index),
              c.listIndex ? object.TrackAt(c.listIndex) : nullptr)
        << c.type << " " << c.index;

  // Rebuilding replaces the track objects with new ones for the same tracks.
  lumora::Track first = object.TrackAt(1)->track;
  object.BuildTrackList();
  EXPECT_EQ(object.tracks->count, 3u);
  EXPECT_EQ(object.TrackAt(1)->track, first);
  object.DisposeTrackList();
  EXPECT_EQ(object.tracks, nullptr);
}

// The floor is 819200 bytes (800 x 1024) and is inclusive: one byte less fails and exactly that
// many passes.
TEST_F(StoredMovie, AReadOnlyOpenNeedsEnoughFreeMemory) {
  struct Case {
    lumora::BlockSize freeBytes;
    std::int8_t permission;
    std::int32_t result;
  };
  const Case cases[] = {
      {819199, 1, lumora::kMemFullErr},
      {0, 1, lumora::kMemFullErr},
      {819200, 1, 0},
      {0, 3, 0},  // only a read-only open asks
  };
  for (const Case& c : cases) {
    host::SetReportedFreeMemory(c.freeBytes);
    // A new object per case, so that its destructor releases the movie and file before the next
    // case opens the same path.
    MovieObject object(SpecFor(path_));
    EXPECT_EQ(Thrown([&] { object.OpenMovie(c.permission); }), c.result) << c.freeBytes;
    EXPECT_EQ(object.movie != nullptr, c.result == 0);
    EXPECT_EQ(object.movieFileRef != 0, c.result == 0) << "no file was opened on failure";
  }
}

TEST(MovieObject, OpeningAMissingFileThrowsTheHostsResult) {
  testing_support::TempDir dir;
  MovieObject object(SpecFor(dir / "none.mov"));
  EXPECT_EQ(Thrown([&] { object.OpenMovie(1); }), lumora::kFileNotFoundErr);
  EXPECT_EQ(object.movie, nullptr);
  EXPECT_EQ(object.movieFileRef, 0);
}

TEST(MovieObject, ANewMovieWithoutTracksGivesAnEmptyList) {
  // An empty spec is enough, as NewMovie makes the movie in memory and no file is involved.
  MovieObject object(lumora::FileSpec{});
  object.NewMovie();
  ASSERT_NE(object.movie, nullptr);
  EXPECT_TRUE(object.ownsMovie);
  EXPECT_EQ(object.CountTracksOfType(0), 0u);
  object.BuildTrackList();
  ASSERT_NE(object.tracks, nullptr);
  // A built list with no entries is not the same as a null list, which means not built yet, though
  // lookups answer null for both.
  EXPECT_EQ(object.tracks->count, 0u);
  EXPECT_EQ(object.FindTrackOfType(kVide, 1), nullptr);
}

TEST(MovieObject, AWrappedMovieSurvivesItsWrapper) {
  lumora::Movie movie = host::NewEmptyMovie(0);
  ASSERT_NE(movie, nullptr);
  lumora::Track track = host::NewTrackInMovie(movie, 0, 0, 0);
  ASSERT_NE(host::NewMediaForTrack(track, kPano, 600, nullptr, 0), nullptr);
  {
    // Constructed from a movie and not from a spec, so the wrapper borrows it and must leave it
    // alive.
    MovieObject wrapper(movie);
    EXPECT_FALSE(wrapper.ownsMovie);
    EXPECT_FALSE(wrapper.hasSpec);
    wrapper.OpenMovie(1);  // nothing to open: no file, not owned
    EXPECT_EQ(wrapper.movie, movie);
    EXPECT_EQ(wrapper.movieFileRef, 0);
    wrapper.BuildTrackList();
    EXPECT_EQ(wrapper.tracks->count, 1u);
    wrapper.CloseMovie();  // does nothing for a borrowed movie
    EXPECT_EQ(wrapper.movie, movie);
  }
  // Asked after the wrapper is gone: the host still knows the movie and its track, and the error
  // check that follows confirms that neither call was refused.
  EXPECT_EQ(host::CountMovieTracks(movie), 1);
  EXPECT_EQ(host::GetIndexedMovieTrack(movie, 1), track);
  EXPECT_EQ(host::LastMovieError(), 0);
  // The movie was never the wrapper's, so the test disposes of it.
  host::DisposeMovieObject(movie);
}

TEST(MovieObject, CreatesAMovieFileThatFfprobeReads) {
  testing_support::TempDir dir;
  const std::string path = dir / "made.mov";
  // An old file under the same name, which CreateMovieFile has to replace; its three bytes are no
  // movie.
  model_test::WriteAll(path, {'o', 'l', 'd'});
  const std::vector<std::uint8_t> jpeg = model_test::MakeJpeg(dir.path().string(), 64, 48);
  ASSERT_FALSE(jpeg.empty());
  {
    // The scope ends before ffprobe runs, so the object has released the file by then.
    MovieObject object(SpecFor(path));
    object.CreateMovieFile(FourCharCode("TVOD"));
    ASSERT_NE(object.movie, nullptr);
    EXPECT_TRUE(object.ownsMovie);
    host::SetMovieTimeScaleTo(object.movie, 600);
    // NewTrack hands the TrackObject to the caller, who must delete it. Being declared after the
    // movie object, it is destroyed before the movie it refers to.
    std::unique_ptr<TrackObject> track(
        object.NewTrack(64 * kOne, 48 * kOne, kVide, 600, nullptr, 0, 0));
    ASSERT_NE(track, nullptr);
    lumora::Handle data = model_test::HandleWith(jpeg);
    lumora::Handle desc =
        model_test::NewImageDescription(FourCharCode("jpeg"), 64, 48, std::uint32_t(jpeg.size()));
    // Samples are added between BeginEdits and EndEditsAndInsert, and the latter also puts the
    // media into the track; samples that are not inserted would not appear in the movie.
    track->BeginEdits();
    // The same picture three times, 200 units each at 600 per second, makes a movie of one second.
    // The handles are reused in each round, so they are disposed of after the loop.
    for (int i = 0; i < 3; ++i)
      track->AddSampleData(data, 0, std::uint32_t(jpeg.size()), 200, desc, 1, 0, nullptr);
    track->EndEditsAndInsert(0, 0, -1);
    host::DisposeHandleBlock(data);
    host::DisposeHandleBlock(desc);
    EXPECT_EQ(object.CountTracksOfType(kVide), 1u);
    // Saved after the insertion, so that the stored movie includes the finished track.
    object.SaveMovie();
  }
  // One line for the single video stream, with a frame for each of the three samples.
  EXPECT_EQ(model_test::ProbeStreams(path), "video,3\n");
}

}  // namespace
