// Failing writes, through the platform's fault hook: each operation
// reports the failure, and what it was writing is left as it was.
#include "core/faults.h"

#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <filesystem>

#include "core/ops.h"
#include "movieops_support.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
using namespace movieops_test;
using lumora::FourCharCode;
using lumora::platform::ArmFault;
using lumora::platform::FaultKind;

namespace {

// Each test starts from a movie file that holds one 4-byte sample, shown for 600 units. The tests
// then arm a write fault and compare the file's bytes before and after the failing call.
class WriteFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "movie.mov";
    spec_ = SpecFor(path_);
    ASSERT_EQ(ops::CreateMovieFileWithMovie(&spec_, FourCharCode("TVOD"), 0,
                                            std::int32_t(0x80000000u), &ref_, &movie_),
              0);
    track_ = ops::NewTrackInMovie(movie_, 0, 0, 0);
    media_ = ops::NewMediaForTrack(track_, FourCharCode("data"), 600, nullptr, 0);
    data_ = HandleWith({1, 2, 3, 4});
    desc_ = NewPlainDescription(FourCharCode("abcd"), {});
    ASSERT_EQ(ops::AddMediaSampleData(media_, data_, 0, 4, 600, desc_, 1, 0, nullptr), 0);
    ASSERT_EQ(ops::InsertMediaRange(track_, 0, 0, 600, 0x10000), 0);
  }
  void TearDown() override {
    // The armed fault lives outside the fixture. It is cleared first so that a count left over
    // cannot hit a write made by the clean-up or by a later test.
    ArmFault(FaultKind::kWrite, 0);
    ops::DisposeHandleBlock(data_);
    ops::DisposeHandleBlock(desc_);
    ops::DisposeMovieObject(movie_);
    ops::CloseMovieFileRef(ref_);
  }

  testing_support::TempDir dir_;
  std::string path_;
  lumora::FileSpec spec_{};
  std::int16_t ref_ = 0;
  lumora::Movie movie_ = nullptr;
  lumora::Track track_ = nullptr;
  lumora::Media media_ = nullptr;
  lumora::Handle data_ = nullptr, desc_ = nullptr;
};

TEST_F(WriteFaults, SampleDataIsNotAddedWhenItsWriteFails) {
  const auto before = ReadAll(path_);
  // Count 1 makes the next write fail. The snapshot above has to be taken before it.
  ArmFault(FaultKind::kWrite, 1);
  EXPECT_EQ(ops::AddMediaSampleData(media_, data_, 0, 4, 600, desc_, 1, 0, nullptr),
            lumora::kIOErr);
  EXPECT_EQ(ops::LastMovieError(), lumora::kIOErr);
  // The one sample is the one from SetUp: the failed call must leave neither a table entry nor
  // bytes behind.
  EXPECT_EQ(ops::CountMediaSamples(media_), 1);
  EXPECT_EQ(ReadAll(path_), before);
}

TEST_F(WriteFaults, StoringAndWritingTheMovieAtomReportTheFailure) {
  const auto before = ReadAll(path_);
  // The first write of StoreMovieInFile settles the 'mdat' size.
  ArmFault(FaultKind::kWrite, 1);
  EXPECT_NE(ops::StoreMovieInFile(movie_, ref_, nullptr, nullptr), 0);
  EXPECT_EQ(ReadAll(path_), before);

  const std::string reserve = dir_ / "reserve.bin";
  // A reserve full of sevens shows any byte that a failed write has touched, which zeros might
  // hide.
  WriteAll(reserve, std::vector<std::uint8_t>(4096, 7));
  lumora::FileSpec spec = SpecFor(reserve);
  std::int16_t fork = 0;
  ASSERT_EQ(ops::OpenFileDataFork(&spec, 3, &fork), 0);
  ArmFault(FaultKind::kWrite, 1);
  // A failed write is not "does not fit": callers must not retry it with a larger reserve.
  EXPECT_EQ(ops::WriteMovieResourceInto(movie_, fork, 0, 4096), lumora::kIOErr);
  EXPECT_EQ(ReadAll(reserve), std::vector<std::uint8_t>(4096, 7));
  // The same call now succeeds. The fault was used up by one write and 4096 bytes are enough, so
  // the error before came from the write alone.
  EXPECT_EQ(ops::WriteMovieResourceInto(movie_, fork, 0, 4096), 0);
  ops::CloseFileRef(fork);
}

TEST_F(WriteFaults, FlattenLeavesNoPartialFileAndKeepsAnExistingOne) {
  ASSERT_EQ(ops::StoreMovieInFile(movie_, ref_, nullptr, nullptr), 0);
  const std::string out = dir_ / "flat.mov";
  lumora::FileSpec spec = SpecFor(out);
  // Fails the first, second and third write in turn, so the flatten is broken off at different
  // points. Each round must remove what it made, which also gives the next round a folder without
  // flat.mov.
  for (long n : {1L, 2L, 3L}) {
    SCOPED_TRACE(n);
    ArmFault(FaultKind::kWrite, n);
    EXPECT_NE(
        ops::FlattenMovieToFile(movie_, 9, &spec, FourCharCode("TVOD"), -2, 0, nullptr, nullptr),
        0);
    EXPECT_NE(ops::LastMovieError(), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // Clears any count that is left before the existing file is set up.
  ArmFault(FaultKind::kWrite, 0);
  WriteAll(out, {'o', 'l', 'd'});
  ArmFault(FaultKind::kWrite, 1);
  EXPECT_NE(
      ops::FlattenMovieToFile(movie_, 9, &spec, FourCharCode("TVOD"), -2, 0, nullptr, nullptr), 0);
  // The old content survives, so the target must not be emptied or replaced before the new file
  // has been written.
  EXPECT_EQ(ReadAll(out), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  // Only directory entries of ours are left in the folder.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    (void)e;
    // A temporary file left by any of the four failed flattens would raise this count above two.
    ++entries;
  }
  EXPECT_EQ(entries, 2);  // movie.mov and flat.mov
}

}  // namespace
