// Changes of watched files are counted, whichever way the platform makes
// them; changes of other files are not.
#include "files/file_changes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "core/ops.h"
#include "files/file_io.h"
#include "files/file_table.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
namespace files = lumora::platform::files;

namespace {

// The descriptor is needed only while the identity is read. The identity stays in use after it is
// closed, through every watch and unwatch of the fixture.
files::FileIdentity IdentityAt(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  files::FileIdentity identity;
  EXPECT_TRUE(files::IdentityOf(fd, &identity));
  ::close(fd);
  return identity;
}

class FileChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    watchedPath_ = dir_ / "watched";
    otherPath_ = dir_ / "other";
    std::ofstream(watchedPath_) << "0123456789";
    std::ofstream(otherPath_) << "0123456789";
    watched_ = IdentityAt(watchedPath_);
    // Only the first file is watched. The second has the same content and goes through the same
    // changes, so it shows what must not count.
    files::WatchFile(watched_);
  }
  // Takes away the one watch set in SetUp, so a test that removes that watch has to put it back.
  void TearDown() override { files::UnwatchFile(watched_); }

  std::int16_t Open(const std::string& path) {
    auto spec = files::SpecForPath(path);
    std::int16_t ref = 0;
    EXPECT_EQ(ops::OpenFileDataFork(&*spec, 3, &ref), 0);
    return ref;
  }

  testing_support::TempDir dir_;
  std::string watchedPath_, otherPath_;
  files::FileIdentity watched_;
};

TEST_F(FileChanges, WritesAndNewLengthsOfAWatchedFileCount) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. Each change uses
    // either the file reference or the descriptor and ignores the other.
    void (*change)(std::int16_t ref, int fd);
  };
  const Case cases[] = {
      {"data fork write",
       [](std::int16_t ref, int) {
         std::int32_t count = 2;
         EXPECT_EQ(ops::WriteFileBytes(ref, &count, "ab"), 0);
       }},
      {"new length", [](std::int16_t ref, int) { EXPECT_EQ(ops::SetFileLength(ref, 4), 0); }},
      {"write by descriptor",
       [](std::int16_t, int fd) {
         std::size_t written = 0;
         EXPECT_EQ(files::WriteAt(fd, "cd", 2, 0, &written), 0);
       }},
  };
  for (const Case& c : cases) {
    for (const std::string* path : {&watchedPath_, &otherPath_}) {
      const std::int16_t ref = Open(*path);
      const int fd = ::open(path->c_str(), O_WRONLY);
      // The count runs on across files and tests, so only differences mean anything. It is read
      // after both opens, which leaves the change itself as the only step measured.
      const std::uint64_t before = files::WatchedChangeCount();
      c.change(ref, fd);
      // The list holds the addresses of the two members, so comparing pointers tells which file
      // this is. One change must add exactly 1, not merely something.
      EXPECT_EQ(files::WatchedChangeCount() - before, path == &watchedPath_ ? 1u : 0u)
          << c.what << " of " << *path;
      ::close(fd);
      EXPECT_EQ(ops::CloseFileRef(ref), 0);
    }
  }
}

TEST_F(FileChanges, AFileNoLongerWatchedStopsCounting) {
  // Watches of one file add up: two are set and one is removed, so the write of "x" still counts.
  // Only the second removal stops the counting.
  files::WatchFile(watched_);  // two watches now
  files::UnwatchFile(watched_);
  const std::int16_t ref = Open(watchedPath_);
  std::int32_t count = 1;
  std::uint64_t before = files::WatchedChangeCount();
  EXPECT_EQ(ops::WriteFileBytes(ref, &count, "x"), 0);
  EXPECT_EQ(files::WatchedChangeCount(), before + 1);
  files::UnwatchFile(watched_);
  before = files::WatchedChangeCount();
  // The count is passed by address and is also an answer, so it is set again before each write.
  count = 1;
  EXPECT_EQ(ops::WriteFileBytes(ref, &count, "y"), 0);
  EXPECT_EQ(files::WatchedChangeCount(), before);
  files::WatchFile(watched_);  // for TearDown
  EXPECT_EQ(ops::CloseFileRef(ref), 0);
}

}  // namespace
