// Flattening into one self-contained file: replacing the destination, the
// clean-up after failures (through the write fault hook), the layout of the
// samples and the data kept as it is.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "movie_fixtures.h"
#include "movies/format/movie_file.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace format = lumora::platform::movies::format;
namespace fs = std::filesystem;
using lumora::FourCharCode;
using namespace lumora::platform::movies;
using namespace movieformat_test;

namespace {

// The fault hook reads LUMORA_FAULT once per process, so the failing
// flattens run in a child: this binary started again with the request in
// the environment, handled here before any test runs.
const int kChildHook = [] {
  const char* source = std::getenv("MOVIEFORMAT_FLATTEN_SOURCE");
  const char* destination = std::getenv("MOVIEFORMAT_FLATTEN_DESTINATION");
  // In an ordinary test run these variables are not set, so the initializer returns here and the
  // tests start as usual.
  if (!source || !destination) return 0;
  MovieModel movie;
  std::int32_t err = format::ReadMovieFile(source, &movie);
  if (!err) err = format::FlattenToFile(movie, format::SelfAndFileUrlResolver(source), destination);
  // The result travels as text on standard output, so an exit status of 0 means only that the
  // child got this far, not that the flatten worked.
  std::printf("%d\n", err);
  // _Exit does not flush stdio buffers, so without this the parent could read an empty result. It
  // also ends the process before main, which keeps the child from running the tests itself.
  std::fflush(stdout);
  std::_Exit(0);
}();

std::int32_t FlattenInChild(const std::string& source, const std::string& destination,
                            const std::string& fault) {
  auto r =
      testing_support::Run({"/proc/self/exe"}, {"MOVIEFORMAT_FLATTEN_SOURCE=" + source,
                                                "MOVIEFORMAT_FLATTEN_DESTINATION=" + destination,
                                                "LUMORA_FAULT=" + fault});
  // A child that crashed or printed nothing counts as 1, which is not kNoErr, so the caller's loop
  // cannot take it for a finished flatten.
  if (r.status != 0 || r.out.empty()) return 1;
  return std::atoi(r.out.c_str());
}

std::vector<std::string> FolderNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // directory_iterator gives no fixed order; sorting lets two listings be compared with ==.
  std::sort(names.begin(), names.end());
  return names;
}

class FlattenToFile : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = MakeFourTrackMovie(dir_.path().string());
    ASSERT_FALSE(source_.empty());
    // The sample offsets in movie_ point into source_, which is why the tests pass a resolver made
    // for that path along with it.
    ASSERT_EQ(format::ReadMovieFile(source_, &movie_), lumora::kNoErr);
  }
  testing_support::TempDir dir_;
  std::string source_;
  MovieModel movie_;
};

TEST_F(FlattenToFile, ReplacesAnExistingFileAndLeavesNothingElse) {
  std::string out = dir_ / "out.mov";
  WriteFileBytes(out, {'o', 'l', 'd'});
  // Listed with out.mov already in place, so an equal listing afterwards means the file was
  // replaced and no temporary one stayed behind.
  auto before = FolderNames(dir_.path());
  ASSERT_EQ(format::FlattenToFile(movie_, format::SelfAndFileUrlResolver(source_), out),
            lumora::kNoErr);
  EXPECT_EQ(FolderNames(dir_.path()), before);
  // The longest name a file may have still leaves room for the temporary one.
  std::string longest = dir_ / std::string(255, 'm');
  ASSERT_EQ(format::FlattenToFile(movie_, format::SelfAndFileUrlResolver(source_), longest),
            lumora::kNoErr);
  EXPECT_TRUE(fs::exists(longest));
  MovieModel back;
  ASSERT_EQ(format::ReadMovieFile(out, &back), lumora::kNoErr);
  EXPECT_EQ(FirstDifference(movie_, back, false), "");
}

TEST_F(FlattenToFile, OntoItsOwnSourceFile) {
  // The media is read from the old file while the new one is written beside
  // it, and the new one replaces it only at the end.
  const std::string before = VideoFrameMd5(source_, 0);
  ASSERT_EQ(format::FlattenToFile(movie_, format::SelfAndFileUrlResolver(source_), source_),
            lumora::kNoErr);
  MovieModel back;
  ASSERT_EQ(format::ReadMovieFile(source_, &back), lumora::kNoErr);
  EXPECT_EQ(FirstDifference(movie_, back, false), "");
  // The first hash was taken before the flatten, because by now source_ is the new file. Equal
  // hashes show that the frames came through although source and destination were the same path.
  EXPECT_EQ(VideoFrameMd5(source_, 0), before);
}

TEST_F(FlattenToFile, AFailedWriteLeavesTheDestinationAsItWas) {
  std::string out = dir_ / "out.mov";
  const std::vector<unsigned char> old = {'o', 'l', 'd'};
  WriteFileBytes(out, old);
  auto before = FolderNames(dir_.path());
  // Fail each write in turn ('ftyp', 'moov', the 'mdat' header, the media
  // data) until the flatten has no write left to fail.
  int n = 1;
  for (; n < 500; ++n) {
    std::int32_t err = FlattenInChild(source_, out, "write:" + std::to_string(n));
    // The first n beyond the last write lets the flatten succeed and replace out.mov. The loop has
    // to end before the checks below, which expect the old three bytes.
    if (err == lumora::kNoErr) break;
    SCOPED_TRACE("write " + std::to_string(n));
    EXPECT_EQ(err, lumora::kDiskFullErr);
    EXPECT_EQ(ReadFileBytes(out), old);
    EXPECT_EQ(FolderNames(dir_.path()), before);
  }
  // If 'ftyp', 'moov' and the 'mdat' header took one write each and nothing followed, n would stop
  // at 4.
  EXPECT_GT(n, 4);  // the media data took writes of its own
  // The limit keeps a flatten that never succeeds from looping for ever; reaching it fails here.
  EXPECT_LT(n, 500);
  MovieModel back;
  EXPECT_EQ(format::ReadMovieFile(out, &back), lumora::kNoErr);
}

TEST_F(FlattenToFile, UnreachableOrDamagedMediaFailsWithoutOutput) {
  std::string out = dir_ / "out.mov";
  auto before = FolderNames(dir_.path());
  EXPECT_EQ(format::FlattenToFile(movie_, format::SelfAndFileUrlResolver(dir_ / "gone.mov"), out),
            lumora::kCouldNotResolveDataRefErr);
  MovieModel external = movie_;
  // The other tracks can still be resolved, so a single reference of a kind the resolver cannot
  // follow must fail the whole flatten.
  external.tracks[1].media.dataRefs[0] = DataRefModel{FourCharCode("alis"), 0, {1, 2}};
  EXPECT_EQ(format::FlattenToFile(external, format::SelfAndFileUrlResolver(source_), out),
            lumora::kCouldNotResolveDataRefErr);
  MovieModel beyond = movie_;
  // Offsets count from 0, so one equal to the file size lies just past the last byte, and the
  // sample has no data to read.
  beyond.tracks[0].media.samples.back().offset = std::int64_t(fs::file_size(source_));
  EXPECT_EQ(format::FlattenToFile(beyond, format::SelfAndFileUrlResolver(source_), out),
            lumora::kMalformedMovieErr);
  EXPECT_EQ(format::FlattenToFile(movie_, format::SelfAndFileUrlResolver(source_),
                                  dir_ / "no/such/folder.mov"),
            lumora::kDirNotFoundErr);
  // Checked once for all four failures: none may leave an output or a temporary file in the
  // folder.
  EXPECT_EQ(FolderNames(dir_.path()), before);
}

TEST_F(FlattenToFile, SamplesAreInterleavedInOneSecondWindows) {
  std::string out = dir_ / "out.mov";
  MovieModel written;
  ASSERT_EQ(format::FlattenToFile(movie_, format::SelfAndFileUrlResolver(source_), out, &written),
            lumora::kNoErr);
  struct Placed {
    double time;
    std::int64_t offset;
    std::uint32_t size;
  };
  std::vector<Placed> all;
  for (const auto& track : written.tracks) {
    double t = 0;
    for (const auto& s : track.media.samples) {
      all.push_back({t, s.offset, s.size});
      // Each track counts in its own time scale, so durations are turned into seconds before
      // samples of different tracks are compared. t is the start of the next sample.
      t += double(s.duration) / track.media.timeScale;
    }
  }
  // Sorted by place in the file, so the loop below walks the samples as they were written,
  // whatever track they belong to.
  std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.offset < b.offset; });
  auto bytes = ReadFileBytes(out);
  std::size_t mdat = Find(bytes, "mdat");
  ASSERT_NE(mdat, std::string::npos);
  // Find gives the start of the atom, where its size field is. The header is 8 bytes, size and
  // type, so the first sample follows right after it.
  EXPECT_EQ(all.front().offset, std::int64_t(mdat + 8));
  for (std::size_t i = 1; i < all.size(); ++i) {
    EXPECT_EQ(all[i].offset, all[i - 1].offset + all[i - 1].size);  // no gaps, no overlaps
    // Only whole seconds are compared. A sample at 0.9 s may come before another track's at 0.0 s,
    // as both are in window 0, but one at 1.0 s may not come before one at 0.9 s.
    EXPECT_LE(std::floor(all[i - 1].time), std::floor(all[i].time));
  }
  // The last sample ends where the file does, so nothing follows the media data. The zero-size
  // test further down depends on that.
  EXPECT_EQ(all.back().offset + all.back().size, std::int64_t(bytes.size()));
}

TEST_F(FlattenToFile, ReferencesToMissingTracksAndUserDataAreKept) {
  // No track has the id 99, and the next line adds a 0 beside a real id. Both must come back as
  // they were, since dropping an entry would shift the others in the list.
  movie_.tracks[0].references.push_back(TrackReferenceModel{FourCharCode("chap"), {99}});
  movie_.tracks[1].references.push_back(TrackReferenceModel{FourCharCode("sync"), {1, 0}});
  movie_.userData.push_back(UserDataItemModel{FourCharCode("LOOP"), {0, 0, 0, 1}});
  movie_.tracks[2].userData.push_back(UserDataItemModel{FourCharCode("name"), {'a', 'b'}});
  std::string out = dir_ / "out.mov";
  ASSERT_EQ(format::FlattenToFile(movie_, format::SelfAndFileUrlResolver(source_), out),
            lumora::kNoErr);
  MovieModel back;
  ASSERT_EQ(format::ReadMovieFile(out, &back), lumora::kNoErr);
  EXPECT_EQ(FirstDifference(movie_, back, false), "");
  EXPECT_EQ(Probe(out).size(), movie_.tracks.size());
}

TEST_F(FlattenToFile, DefaultMediaHeadersSatisfyFfmpeg) {
  for (auto& track : movie_.tracks) {
    // With the header and its type both emptied, the model has nothing to copy, so whatever the
    // new file needs here must come from the flattener.
    track.media.mediaInfoHeader.clear();
    track.media.mediaInfoHeaderType = 0;
  }
  std::string out = dir_ / "out.mov";
  ASSERT_EQ(format::FlattenToFile(movie_, format::SelfAndFileUrlResolver(source_), out),
            lumora::kNoErr);
  auto before = Probe(source_), after = Probe(out);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].codecType, before[i].codecType);
    EXPECT_EQ(after[i].packets, before[i].packets);
  }
  EXPECT_EQ(VideoFrameMd5(out, 1), VideoFrameMd5(source_, 1));
}

TEST_F(FlattenToFile, ZeroSizedMediaDataRunsToTheEndOfTheFile) {
  std::string out = dir_ / "out.mov";
  MovieModel written;
  ASSERT_EQ(format::FlattenToFile(movie_, format::SelfAndFileUrlResolver(source_), out, &written),
            lumora::kNoErr);
  auto bytes = ReadFileBytes(out);
  // Overwrites the size field at the start of the atom. In this format a size of 0 means that the
  // atom runs to the end of the file, which holds here because 'mdat' is the last one.
  Put32(bytes, Find(bytes, "mdat"), 0);
  WriteFileBytes(out, bytes);
  MovieModel back;
  ASSERT_EQ(format::ReadMovieFile(out, &back), lumora::kNoErr);
  // Compared with the model as written, whose offsets already refer to out.mov, and not with
  // movie_, whose offsets refer to the source.
  EXPECT_EQ(FirstDifference(written, back, true), "");
}

}  // namespace
