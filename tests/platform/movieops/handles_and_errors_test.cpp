// Stale and foreign handles, track references (also to missing tracks),
// user data items, and the errors of the movie file operations.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "core/ops.h"
#include "movieops_support.h"
#include "movies/format/movie_file.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
using namespace movieops_test;
using lumora::FourCharCode;

namespace {

// Calls on a bad handle return 0 or null and leave the reason in LastMovieError. The code depends
// on the kind of handle the call expected, not on what the pointer really is.
TEST(Handles, StaleAndForeignHandlesGiveCodes) {
  lumora::Movie movie = ops::NewEmptyMovie(0);
  lumora::Track track = ops::NewTrackInMovie(movie, 0, 0, 0);
  lumora::Media media = ops::NewMediaForTrack(track, FourCharCode("vide"), 600, nullptr, 0);
  lumora::Track other = ops::NewTrackInMovie(movie, 0, 0, 0);
  EXPECT_EQ(ops::GetMediaTrackOf(media), track);
  // Null is a proper answer for a live track without media, so the error stays 0. Callers need
  // LastMovieError to tell this from a stale handle.
  EXPECT_EQ(ops::GetTrackMediaOf(other), nullptr);  // no media yet
  EXPECT_EQ(ops::LastMovieError(), 0);

  // A non-null address that was never a movie object. It has to be turned down without being used
  // as one.
  int local = 0;
  auto* foreign = reinterpret_cast<lumora::Track>(&local);
  EXPECT_EQ(ops::GetTrackIDOf(foreign), 0);
  EXPECT_EQ(ops::LastMovieError(), lumora::kStaleTrackErr);
  // The media is alive but is not a track: being a known handle is not enough, the kind has to
  // match too.
  EXPECT_EQ(ops::GetTrackIDOf(reinterpret_cast<lumora::Track>(media)), 0);
  EXPECT_EQ(ops::LastMovieError(), lumora::kStaleTrackErr);
  EXPECT_EQ(ops::GetMediaTimeScaleValue(reinterpret_cast<lumora::Media>(track)), 0);
  EXPECT_EQ(ops::LastMovieError(), lumora::kStaleMediaErr);
  EXPECT_EQ(ops::CountMovieTracks(reinterpret_cast<lumora::Movie>(&local)), 0);
  EXPECT_EQ(ops::LastMovieError(), lumora::kInvalidMovieErr);

  std::int32_t index = 0;
  ASSERT_EQ(ops::AddTrackReferenceTo(other, track, FourCharCode("imgt"), &index), 0);
  // Disposing of a track takes its media with it, so both handles are stale afterwards and each
  // reports its own code.
  ops::DisposeTrackObject(track);
  EXPECT_EQ(ops::GetTrackDurationValue(track), 0);
  EXPECT_EQ(ops::LastMovieError(), lumora::kStaleTrackErr);
  EXPECT_EQ(ops::GetMediaDurationValue(media), 0);
  EXPECT_EQ(ops::LastMovieError(), lumora::kStaleMediaErr);
  // The reference to the disposed track is an empty slot now.
  EXPECT_EQ(ops::CountTrackReferences(other, FourCharCode("imgt")), 1);
  EXPECT_EQ(ops::GetTrackReferenceAt(other, FourCharCode("imgt"), 1), nullptr);
  EXPECT_EQ(ops::CountMovieTracks(movie), 1);

  // Fetched while the track is alive. The list belongs to the track and goes stale with the movie.
  lumora::UserData ud = ops::GetTrackUserDataList(other);
  ops::DisposeMovieObject(movie);
  EXPECT_EQ(ops::GetTrackIDOf(other), 0);
  EXPECT_EQ(ops::LastMovieError(), lumora::kStaleTrackErr);
  EXPECT_EQ(ops::CountUserDataItems(ud, FourCharCode("name")), 0);
  EXPECT_EQ(ops::LastMovieError(), lumora::kStaleUserDataErr);
  // A second disposal must report an error and do nothing else.
  ops::DisposeMovieObject(movie);
  EXPECT_EQ(ops::LastMovieError(), lumora::kInvalidMovieErr);
}

TEST(TrackReferences, IndexesTypesAndMissingTracks) {
  testing_support::TempDir dir;
  lumora::Movie movie = ops::NewEmptyMovie(0);
  // Tracks get their IDs in the order they are made: a is 1, b is 2 and c is 3. The ID checks
  // below count on this.
  lumora::Track a = ops::NewTrackInMovie(movie, 0, 0, 0);
  lumora::Track b = ops::NewTrackInMovie(movie, 0, 0, 0);
  lumora::Track c = ops::NewTrackInMovie(movie, 0, 0, 0);
  std::int32_t index = 0;
  ASSERT_EQ(ops::AddTrackReferenceTo(a, b, FourCharCode("hott"), &index), 0);
  ASSERT_EQ(ops::SetTrackReferenceAt(a, c, FourCharCode("imgt"), 3),
            0);  // slots 1 and 2 stay empty
  // Fills an empty slot, so the count stays at 3. The 'imgt' slots are now b, empty, c.
  ASSERT_EQ(ops::SetTrackReferenceAt(a, b, FourCharCode("imgt"), 1), 0);
  EXPECT_EQ(ops::CountTrackReferences(a, FourCharCode("imgt")), 3);
  EXPECT_EQ(ops::GetTrackIDOf(ops::GetTrackReferenceAt(a, FourCharCode("imgt"), 1)), 2);
  // An empty slot and an index past the end both give null. Only the second sets an error.
  EXPECT_EQ(ops::GetTrackReferenceAt(a, FourCharCode("imgt"), 2), nullptr);
  EXPECT_EQ(ops::LastMovieError(), 0);
  EXPECT_EQ(ops::GetTrackReferenceAt(a, FourCharCode("imgt"), 4), nullptr);
  EXPECT_EQ(ops::LastMovieError(), lumora::kTrackReferenceNotFoundErr);
  // Passing 0 starts the listing, passing a type gives the one after it, and 0 comes back after
  // the last.
  EXPECT_EQ(ops::NextTrackReferenceType(a, 0), FourCharCode("hott"));
  EXPECT_EQ(ops::NextTrackReferenceType(a, FourCharCode("hott")), FourCharCode("imgt"));
  EXPECT_EQ(ops::NextTrackReferenceType(a, FourCharCode("imgt")), 0u);
  lumora::Movie elsewhere = ops::NewEmptyMovie(0);
  lumora::Track foreign = ops::NewTrackInMovie(elsewhere, 0, 0, 0);
  // References are kept as track IDs, which mean something only within one movie, so a track of
  // another movie is refused.
  EXPECT_EQ(ops::AddTrackReferenceTo(a, foreign, FourCharCode("imgt"), nullptr),
            lumora::kTrackNotInMovieErr);
  // Indexes start at 1, so 0 is not a slot.
  EXPECT_EQ(ops::SetTrackReferenceAt(a, b, FourCharCode("imgt"), 0), lumora::kParamErr);
  // Deleting closes the gap instead of emptying the slot: b, empty, c becomes empty, c, and ID 3
  // is found at index 2.
  ASSERT_EQ(ops::DeleteTrackReferenceAt(a, FourCharCode("imgt"), 1), 0);
  EXPECT_EQ(ops::GetTrackReferenceIDAt(a, FourCharCode("imgt"), 2), 3);

  // A file whose reference names track 99, which it does not hold.
  lumora::Handle moov = ops::NewHandleBlock(0);
  // The calls above refuse a track from outside the movie, so the bad ID is put in by decoding the
  // atom, changing the model and encoding it again.
  ASSERT_EQ(ops::WriteMovieToHandle(movie, moov), 0);
  lumora::platform::movies::MovieModel model;
  auto bytes = BytesOf(moov);
  ASSERT_EQ(
      lumora::platform::movies::format::ReadMovieFromMemory(bytes.data(), bytes.size(), &model), 0);
  // The first reference of the first track is the 'hott' one, the first type that was added to a.
  model.tracks[0].references[0].trackIds = {99};
  lumora::platform::movies::Bytes atom;
  ASSERT_EQ(lumora::platform::movies::format::EncodeMovieAtom(model, &atom), 0);
  // The movie atom alone makes a file that can be loaded, as nothing here reads media.
  WriteAll(dir / "missing.mov", atom);
  lumora::FileSpec spec = SpecFor(dir / "missing.mov");
  std::int16_t ref = 0;
  lumora::Movie loaded = nullptr;
  ASSERT_EQ(ops::OpenMovieFileRef(&spec, &ref, 1), 0);
  ASSERT_EQ(ops::LoadMovieFromFile(&loaded, ref, nullptr, nullptr, 0, nullptr), 0);
  lumora::Track first = ops::GetIndexedMovieTrack(loaded, 1);
  EXPECT_EQ(ops::GetTrackReferenceAt(first, FourCharCode("hott"), 1), nullptr);
  // Not the same as an empty slot: the slot holds an ID, but no track has it. The raw ID can still
  // be read, as the next check shows.
  EXPECT_EQ(ops::LastMovieError(), lumora::kTrackIdNotFoundErr);
  EXPECT_EQ(ops::GetTrackReferenceIDAt(first, FourCharCode("hott"), 1), 99);
  ops::DisposeMovieObject(loaded);
  ops::CloseMovieFileRef(ref);
  ops::DisposeHandleBlock(moov);
  ops::DisposeMovieObject(movie);
  ops::DisposeMovieObject(elsewhere);
}

// Items are counted from 1 within their type. Writing with index 0 means the first item, which is
// added if the type has none yet.
TEST(UserData, ItemsByTypeAndIndex) {
  lumora::Movie movie = ops::NewEmptyMovie(0);
  lumora::UserData ud = ops::GetMovieUserDataList(movie);
  const lumora::OSType name = FourCharCode("name"), ctyp = FourCharCode("ctyp");
  ASSERT_EQ(ops::WriteUserDataItem(ud, "one", 3, name, 0), 0);  // none yet: added
  ASSERT_EQ(ops::WriteUserDataItem(ud, "stna", 4, ctyp, 1), 0);
  ASSERT_EQ(ops::WriteUserDataItem(ud, "two", 3, name, 2), 0);  // the next index: added
  ASSERT_EQ(ops::WriteUserDataItem(ud, "ONE", 3, name, 0), 0);  // index 0: the first replaced
  // Two 'name' items exist, so index 3 would be the next to add. Index 5 would leave a gap and is
  // refused.
  EXPECT_EQ(ops::WriteUserDataItem(ud, "x", 1, name, 5), lumora::kUserDataItemNotFoundErr);
  EXPECT_EQ(ops::CountUserDataItems(ud, name), 2);
  char buffer[8] = {};
  ASSERT_EQ(ops::ReadUserDataItem(ud, buffer, 8, name, 1), 0);
  // Just the three bytes of the item are compared, because the buffer is used again for several
  // reads.
  EXPECT_EQ(std::string(buffer, 3), "ONE");
  ASSERT_EQ(ops::ReadUserDataItem(ud, buffer, 8, name, 2), 0);
  EXPECT_EQ(std::string(buffer, 3), "two");
  EXPECT_EQ(ops::ReadUserDataItem(ud, buffer, 8, name, 3), lumora::kUserDataItemNotFoundErr);
  EXPECT_EQ(ops::ReadUserDataItem(ud, buffer, 4, FourCharCode("none"), 0),
            lumora::kUserDataItemNotFoundErr);
  // Types are listed in the order in which they were first added, and 0 ends the list.
  EXPECT_EQ(ops::NextUserDataItemType(ud, 0), name);
  EXPECT_EQ(ops::NextUserDataItemType(ud, name), ctyp);
  EXPECT_EQ(ops::NextUserDataItemType(ud, ctyp), 0u);
  lumora::Handle h = ops::NewHandleBlock(0);
  ASSERT_EQ(ops::GetUserDataItemInto(ud, h, ctyp, 1), 0);
  EXPECT_EQ(BytesOf(h), (std::vector<std::uint8_t>{'s', 't', 'n', 'a'}));
  // Adds a second 'ctyp' item from the bytes just read, without replacing the first.
  ASSERT_EQ(ops::AddUserDataItemFrom(ud, h, ctyp), 0);
  EXPECT_EQ(ops::CountUserDataItems(ud, ctyp), 2);
  // The items behind a removed one move up, so "two" goes from index 2 to index 1.
  ASSERT_EQ(ops::RemoveUserDataItem(ud, name, 1), 0);
  ASSERT_EQ(ops::ReadUserDataItem(ud, buffer, 8, name, 1), 0);
  EXPECT_EQ(std::string(buffer, 3), "two");
  // CopyMovieSettingsTo carries the user data.
  lumora::Movie copy = ops::NewEmptyMovie(0);
  ASSERT_EQ(ops::CopyMovieSettingsTo(movie, copy), 0);
  EXPECT_EQ(ops::CountUserDataItems(ops::GetMovieUserDataList(copy), ctyp), 2);
  ops::DisposeHandleBlock(h);
  ops::DisposeMovieObject(copy);
  ops::DisposeMovieObject(movie);
}

// Checks that each failure has its own code, and that the failing calls leave existing files and
// the caller's movie pointer in a defined state.
TEST(MovieFiles, ErrorsOfOpeningCreatingAndLoading) {
  testing_support::TempDir dir;
  std::int16_t ref = 0;
  lumora::Movie movie = nullptr;
  lumora::FileSpec missing = SpecFor(dir / "missing.mov");
  EXPECT_EQ(ops::OpenMovieFileRef(&missing, &ref, 1), lumora::kFileNotFoundErr);
  lumora::FileSpec bad = SpecFor(dir / "x.mov");
  // The name is a Pascal string with its length in byte 0, so this makes it "..", which is a
  // folder and cannot name a movie file.
  bad.name[0] = 2;
  bad.name[1] = bad.name[2] = '.';
  EXPECT_EQ(ops::OpenMovieFileRef(&bad, &ref, 1), lumora::kBadNameErr);
  EXPECT_EQ(ops::CreateMovieFileWithMovie(&bad, 0, 0, std::int32_t(0x80000000u), &ref, &movie),
            lumora::kBadNameErr);

  WriteAll(dir / "exists.mov", {1, 2, 3});
  lumora::FileSpec exists = SpecFor(dir / "exists.mov");
  // With no flags set, an existing file is an error, and its three bytes have to survive the
  // attempt.
  EXPECT_EQ(ops::CreateMovieFileWithMovie(&exists, 0, 0, 0, &ref, &movie),
            lumora::kDuplicateNameErr);
  EXPECT_EQ(ReadAll(dir / "exists.mov"), (std::vector<std::uint8_t>{1, 2, 3}));
  // Not a movie, a truncated movie, an atom that overruns its parent.
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::int16_t code;
  };
  // Three bytes are too few for an atom header, so there is no movie to find. In the second case
  // the 'moov' of 16 bytes has room for 8 bytes of content, but its child claims 40. In the third
  // the 'moov' claims 64 bytes of a file that has 8.
  const Case cases[] = {
      {{1, 2, 3}, lumora::kNoMovieFoundErr},
      {{0, 0, 0, 16, 'm', 'o', 'o', 'v', 0, 0, 0, 40, 'm', 'v', 'h', 'd'},
       lumora::kMalformedMovieErr},
      {{0, 0, 0, 64, 'm', 'o', 'o', 'v'}, lumora::kMalformedMovieErr},
  };
  for (const Case& c : cases) {
    WriteAll(dir / "bad.mov", c.bytes);
    lumora::FileSpec spec = SpecFor(dir / "bad.mov");
    // Opening does not look at the content, so it succeeds for these files too. The errors come
    // from loading.
    ASSERT_EQ(ops::OpenMovieFileRef(&spec, &ref, 1), 0);
    // Starts as a junk pointer that is not null, so the check below proves that a failed load
    // clears it.
    lumora::Movie m = reinterpret_cast<lumora::Movie>(&ref);
    const lumora::OSErr err = ops::LoadMovieFromFile(&m, ref, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(err, c.code);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(ops::CloseMovieFileRef(ref), 0);
  }
  // The last round of the loop closed this reference, so closing it again has to fail.
  EXPECT_EQ(ops::CloseMovieFileRef(ref), lumora::kBadFileRefErr);
  EXPECT_EQ(ops::LoadMovieFromFile(&movie, 12345, nullptr, nullptr, 0, nullptr),
            lumora::kBadFileRefErr);
}

}  // namespace

namespace {

// Movies that the reader accepts but whose edits make no sense: every
// operation answers without crashing or running away.
TEST(OddMovies, EditsThatMakeNoSenseAreHandled) {
  using lumora::platform::movies::EditModel;
  struct Case {
    const char* what;
    std::vector<EditModel> edits;
  };
  // Each edit is its duration, its media time and its rate. The rate is 16.16 fixed point, where
  // 0x10000 is 1, and a media time of -1 marks an empty edit that shows nothing. The media made
  // below is 400 units long, so 1 << 30 lies far past its end.
  const Case cases[] = {
      {"rate 0", {{600, 0, 0}}},
      {"negative rate", {{600, 0, -0x10000}}},
      {"media time past the media", {{600, 1 << 30, 0x10000}}},
      {"huge duration", {{std::int64_t(1) << 62, 0, 0x10000}}},
      {"empty edits only", {{300, -1, 0x10000}, {300, -1, 0x10000}}},
      {"zero durations", {{0, 0, 0x10000}, {0, 5, 0x10000}}},
  };
  testing_support::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lumora::Movie movie = ops::NewEmptyMovie(0);
    lumora::Track t = ops::NewTrackInMovie(movie, 0, 0, 0);
    lumora::Media m = ops::NewMediaForTrack(t, FourCharCode("vide"), 600, nullptr, 0);
    lumora::Handle desc = NewImageDescription(FourCharCode("jpeg"), 8, 8, 0);
    // Four samples of 100 units each. Nothing is inserted into the track, as its edits are set in
    // the model further down.
    ASSERT_EQ(ops::AddSampleByReference(m, 0, 40, 100, desc, 4, 0, nullptr), 0);
    ops::DisposeHandleBlock(desc);
    lumora::Handle moov = ops::NewHandleBlock(0);
    ASSERT_EQ(ops::WriteMovieToHandle(movie, moov), 0);
    auto bytes = BytesOf(moov);
    lumora::platform::movies::MovieModel model;
    ASSERT_EQ(
        lumora::platform::movies::format::ReadMovieFromMemory(bytes.data(), bytes.size(), &model),
        0);
    // Edits written straight into the model skip the checks that the edit calls might make, so the
    // reader meets them as a strange file would hold them.
    model.tracks[0].edits = c.edits;
    lumora::platform::movies::Bytes atom;
    if (lumora::platform::movies::format::EncodeMovieAtom(model, &atom) != 0) continue;
    WriteAll(dir / "odd.mov", atom);
    lumora::FileSpec spec = SpecFor(dir / "odd.mov");
    std::int16_t ref = 0;
    lumora::Movie loaded = nullptr;
    ASSERT_EQ(ops::OpenMovieFileRef(&spec, &ref, 1), 0);
    const lumora::OSErr err = ops::LoadMovieFromFile(&loaded, ref, nullptr, nullptr, 0, nullptr);
    // Loading may accept the movie or call it malformed. Both are fine, but no other code is.
    if (err == 0) {
      lumora::Track lt = ops::GetIndexedMovieTrack(loaded, 1);
      int steps = 0;
      lumora::TimeValue time = 0, next = 0;
      for (std::int16_t flags = std::int16_t(0xC001);; flags = std::int16_t(0x8001), time = next) {
        ops::NextInterestingTrackTime(lt, flags, time, 0x10000, &next, nullptr);
        // The walk ends at a negative time, or when a later pass does not go forward. The first
        // pass may return 0 itself, so it is exempt. The step limit stops a walk that runs away:
        // it leaves with 101 steps, and the check below then fails.
        if (next < 0 || (next <= time && flags == std::int16_t(0x8001)) || ++steps > 100) break;
      }
      EXPECT_LE(steps, 100);
      // The results of these calls do not matter, only that each of them returns. The ones that
      // change the track come last, so the others see the edits as they were loaded.
      ops::TrackTimeToMediaTimeValue(300, lt);
      ops::GetTrackDurationValue(lt);
      ops::MeasureMovieDataSize(loaded, 0, ops::GetMovieDurationValue(loaded));
      ops::ScaleTrackSpan(lt, 0, ops::GetTrackDurationValue(lt), 10);
      ops::InsertMediaRange(lt, 5, 0, 100, 0x10000);
      ops::DisposeMovieObject(loaded);
    } else {
      EXPECT_EQ(err, lumora::kMalformedMovieErr);
    }
    ops::CloseMovieFileRef(ref);
    ops::DisposeHandleBlock(moov);
    ops::DisposeMovieObject(movie);
  }
}

}  // namespace

namespace {

// Media past 4 GB behind a new movie file's 'wide' and 'mdat' headers: the
// stored 'mdat' takes a 64-bit size over the 'wide' atom, and the movie
// atom after it reads back. The file is sparse, so this costs no space.
TEST(MovieFiles, MediaPastFourGigabytesGetsA64BitMdat) {
  testing_support::TempDir dir;
  const std::string path = dir / "big.mov";
  lumora::FileSpec spec = SpecFor(path);
  std::int16_t ref = 0;
  lumora::Movie movie = nullptr;
  ASSERT_EQ(ops::CreateMovieFileWithMovie(&spec, FourCharCode("TVOD"), 0, std::int32_t(0x80000000u),
                                          &ref, &movie),
            0);
  // 4294967396, which is 100 more than a 32-bit size can wrap at, so the low half of the stored
  // size is easy to recognise.
  const std::int64_t end = (std::int64_t(1) << 32) + 100;
  // Makes the file longer without writing anything: the part in between is a hole that reads as
  // zeros.
  ASSERT_EQ(::truncate(path.c_str(), end), 0);
  lumora::Track t = ops::NewTrackInMovie(movie, 0, 0, 0);
  lumora::Media m = ops::NewMediaForTrack(t, FourCharCode("data"), 600, nullptr, 0);
  lumora::Handle desc = NewPlainDescription(FourCharCode("abcd"), {});
  // The sample is the last 50 bytes before end. It starts at 4294967346, so its offset needs more
  // than 32 bits as well.
  ASSERT_EQ(ops::AddSampleByReference(m, end - 50, 50, 600, desc, 1, 0, nullptr), 0);
  ASSERT_EQ(ops::InsertMediaRange(t, 0, 0, 600, 0x10000), 0);
  // Settles the size of the 'mdat' and writes the movie atom behind the media, which must not
  // overwrite the hole or the sample.
  ASSERT_EQ(ops::StoreMovieInFile(movie, ref, nullptr, nullptr), 0);
  ops::CloseMovieFileRef(ref);
  ops::DisposeMovieObject(movie);
  ops::DisposeHandleBlock(desc);

  std::ifstream in(path, std::ios::binary);
  std::uint8_t head[16] = {};
  in.read(reinterpret_cast<char*>(head), 16);
  // A 32-bit size of 1 says that a 64-bit size follows the type. The high half is 1 and the low
  // half is 100, which together are the value of end: the atom now starts at 0, where 'wide' was,
  // and reaches to the end of the media.
  const std::uint8_t expected[16] = {0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 1, 0, 0, 0, 100};
  EXPECT_TRUE(std::equal(std::begin(head), std::end(head), std::begin(expected)));
  lumora::Movie loaded = nullptr;
  ASSERT_EQ(ops::OpenMovieFileRef(&spec, &ref, 1), 0);
  ASSERT_EQ(ops::LoadMovieFromFile(&loaded, ref, nullptr, nullptr, 0, nullptr), 0);
  std::int32_t size = 0;
  // Asks for the size alone. It comes from the sample tables, so getting 50 back shows that the
  // movie atom past 4 GB was found and read.
  EXPECT_EQ(
      ops::ReadMediaSample(ops::GetTrackMediaOf(ops::GetIndexedMovieTrack(loaded, 1)), nullptr, 0,
                           &size, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
      0);
  EXPECT_EQ(size, 50);
  ops::DisposeMovieObject(loaded);
  ops::CloseMovieFileRef(ref);
}

}  // namespace
