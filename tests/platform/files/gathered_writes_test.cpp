// Writes of a data fork gathered before they reach the kernel: whatever the
// pattern of writes, the file ends up as if each had been written at once,
// and nothing can see the file before its gathered bytes are in it.
#include "files/gathered_writes.h"

#include <gtest/gtest.h>
#include <lumora/host_call.h>
#include <lumora/result_codes.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/ops.h"
#include "files/file_table.h"
#include "support/dispatcher_ops.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
namespace files = lumora::platform::files;
using lumora::FileSpec;

namespace {

namespace host = testing_support::host;

constexpr std::int64_t kWindow = std::int64_t(files::GatheredWrites::kWindow);

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::mt19937 random(seed);
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class GatheredWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    spec_.vRefNum = files::kVolumeRef;
    const std::int32_t folder = files::DirectoryIdFor(tmp_.path().string());
    ASSERT_NE(folder, 0);
    spec_.parID = folder;
    spec_.name[0] = 4;
    std::memcpy(spec_.name + 1, "file", 4);
    ASSERT_EQ(ops::CreateFileEntry(&spec_, 0, 0, -1), 0);
    ASSERT_EQ(ops::OpenFileDataFork(&spec_, 3, &ref_), 0);
  }
  void TearDown() override {
    if (ref_) ops::CloseFileRef(ref_);
  }

  // Writes `bytes` at `offset` through the fork and into the model (a
  // mark goes no further than the end: the file is lengthened first).
  void WriteAt(std::int64_t offset, const std::string& bytes) {
    if (std::size_t(offset) > model_.size()) {
      ASSERT_EQ(ops::SetFileLength64(ref_, offset), 0);
      model_.resize(std::size_t(offset), '\0');
    }
    ASSERT_EQ(ops::SetFileMark64(ref_, 1, offset), 0);
    std::int32_t count = std::int32_t(bytes.size());
    ASSERT_EQ(ops::WriteFileBytes(ref_, &count, bytes.data()), 0);
    ASSERT_EQ(count, std::int32_t(bytes.size()));
    if (model_.size() < std::size_t(offset) + bytes.size())
      model_.resize(std::size_t(offset) + bytes.size(), '\0');
    model_.replace(std::size_t(offset), bytes.size(), bytes);
  }

  std::string Path() const { return tmp_ / "file"; }

  testing_support::TempDir tmp_;
  FileSpec spec_{};
  std::int16_t ref_ = 0;
  std::string model_;
};

struct WritePattern {
  const char* name;
  std::vector<std::pair<std::int64_t, std::size_t>> writes;  // offset, size
  std::int64_t lengthFirst;                                  // set before writing, when not 0
};

class GatheredWritePatterns : public GatheredWrites,
                              public ::testing::WithParamInterface<WritePattern> {};

TEST_P(GatheredWritePatterns, TheFileIsAsIfEveryWriteHadReachedItAtOnce) {
  const WritePattern& p = GetParam();
  if (p.lengthFirst) {
    ASSERT_EQ(ops::SetFileLength64(ref_, p.lengthFirst), 0);
    model_.assign(std::size_t(p.lengthFirst), '\0');
  }
  unsigned seed = 1;
  for (const auto& [offset, size] : p.writes) WriteAt(offset, Pattern(size, seed++));
  std::int64_t length = 0;
  ASSERT_EQ(ops::GetFileLength64(ref_, &length), 0);
  EXPECT_EQ(length, std::int64_t(model_.size()));
  // Read back through the fork itself, then as another process finds it.
  std::string back(model_.size(), '\0');
  std::int32_t count = std::int32_t(back.size());
  ASSERT_EQ(ops::SetFileMark64(ref_, 1, 0), 0);
  ASSERT_EQ(ops::ReadFileBytes(ref_, &count, back.data()), 0);
  EXPECT_TRUE(back == model_);
  ASSERT_EQ(ops::CloseFileRef(ref_), 0);
  ref_ = 0;
  EXPECT_TRUE(Contents(Path()) == model_);
}

std::vector<std::pair<std::int64_t, std::size_t>> Pieces(std::int64_t from, std::size_t size,
                                                         int count) {
  std::vector<std::pair<std::int64_t, std::size_t>> writes;
  for (int i = 0; i < count; ++i)
    writes.emplace_back(from + std::int64_t(i) * std::int64_t(size), size);
  return writes;
}

INSTANTIATE_TEST_SUITE_P(
    Writes, GatheredWritePatterns,
    ::testing::Values(
        // Movie samples after a movie resource: unaligned pieces across
        // several windows, in a file sized first and in one that grows.
        WritePattern{"SizedFirst", Pieces(9000, 126993, 30), 9000 + 126993 * 30},
        WritePattern{"Growing", Pieces(9000, 126993, 30), 0},
        // Many windows in a row: the caller fills some while others are
        // being written.
        WritePattern{"ManyWindows", Pieces(16, 65536, 200), 0},
        // A piece that ends exactly at a window's end, one that starts at
        // the next, pieces of one byte.
        WritePattern{"WindowEdges", {{kWindow - 100, 100}, {kWindow, 1}, {kWindow + 1, 1}}, 0},
        // Back over gathered bytes and past the end: the later write wins.
        WritePattern{
            "Overwrites", {{0, 5000}, {1000, 10}, {4995, 10}, {100, 4000}, {20000, 3}, {2, 2}}, 0},
        // Large pieces go to the kernel at once, in order with the small.
        WritePattern{"LargeAndSmall",
                     {{0, 300}, {300, std::size_t(kWindow)}, {300 + kWindow, 7}, {10, 50}},
                     0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GatheredWrites, EveryOtherHostOperationFindsThemInTheFile) {
  const std::string piece = Pattern(5000, 7);
  std::int32_t count = std::int32_t(piece.size());
  ASSERT_EQ(host::WriteFileBytes(ref_, &count, piece.data()), 0);
  // Still gathered: writing, the mark and the length leave it so ...
  std::int64_t length = 0;
  ASSERT_EQ(host::GetFileLength64(ref_, &length), 0);
  EXPECT_EQ(length, 5000);
  EXPECT_EQ(Contents(Path()).size(), 0u);
  // ... any operation that could look at the file writes it first.
  lumora::OSType type = 0, creator = 0;
  ASSERT_EQ(host::GetFileTypeAndCreator(&spec_, &type, &creator), 0);
  EXPECT_TRUE(Contents(Path()) == piece);
}

TEST_F(GatheredWrites, TheMarkGoesAsFarAsTheGatheredBytesAndNoFurther) {
  WriteAt(0, Pattern(5000, 4));
  std::int64_t mark = 0;
  for (std::int64_t at : {0, 4999, 5000}) {
    EXPECT_EQ(ops::SetFileMark64(ref_, 1, at), 0);
    ASSERT_EQ(ops::GetFileMark64(ref_, &mark), 0);
    EXPECT_EQ(mark, at);
  }
  EXPECT_EQ(ops::SetFileMark64(ref_, 1, 5001), lumora::kEOFErr);
  ASSERT_EQ(ops::GetFileMark64(ref_, &mark), 0);
  EXPECT_EQ(mark, 5000);
}

TEST_F(GatheredWrites, AnotherReferenceToTheFileReadsThem) {
  WriteAt(0, Pattern(3000, 3));
  std::int16_t other = 0;
  ASSERT_EQ(ops::OpenFileDataFork(&spec_, 1, &other), 0);
  std::string back(3000, '\0');
  std::int32_t count = 3000;
  EXPECT_EQ(ops::ReadFileBytes(other, &count, back.data()), 0);
  EXPECT_TRUE(back == model_);
  ops::CloseFileRef(other);
}

TEST_F(GatheredWrites, AnotherReferenceReadsWindowsStillBeingWritten) {
  unsigned seed = 20;
  for (std::int64_t at = 0; at < 5 * kWindow / 2; at += 100000)
    WriteAt(at, Pattern(100000, seed++));
  std::int16_t other = 0;
  ASSERT_EQ(ops::OpenFileDataFork(&spec_, 1, &other), 0);
  std::string back(model_.size(), '\0');
  std::int32_t count = std::int32_t(back.size());
  EXPECT_EQ(ops::ReadFileBytes(other, &count, back.data()), 0);
  EXPECT_TRUE(back == model_);
  ops::CloseFileRef(other);
}

// Writing past a file size limit fails in the kernel (EFBIG) when the
// gathered bytes reach it, not when they were handed over.
class SizeLimit {
 public:
  explicit SizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~SizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(GatheredWrites, AFailureToWriteThemIsAnsweredByTheForkNextUsed) {
  const std::string piece = Pattern(8000, 5);
  {
    SizeLimit limit(4096);
    std::int32_t count = std::int32_t(piece.size());
    ASSERT_EQ(host::WriteFileBytes(ref_, &count, piece.data()), 0);
    // Written by an operation on something else, which cannot answer it ...
    lumora::OSType type = 0, creator = 0;
    ASSERT_EQ(host::GetFileTypeAndCreator(&spec_, &type, &creator), 0);
  }
  // ... so the fork's next operation does, once.
  std::int64_t mark = 0;
  EXPECT_EQ(host::GetFileMark64(ref_, &mark), lumora::kDiskFullErr);
  EXPECT_EQ(host::GetFileMark64(ref_, &mark), 0);
}

TEST_F(GatheredWrites, AFailureToWriteAFullWindowIsAnsweredByALaterWriteOrTheClose) {
  // Full windows are written while later pieces are gathered: the failure
  // of one reaches the caller with some later answer, at the latest when
  // the fork is closed, and the bytes before the limit are in the file.
  // Two whole windows, so that no run is left to fail at the close itself.
  const std::string piece = Pattern(65536, 8);
  lumora::OSErr first = 0;
  {
    SizeLimit limit(rlim_t(kWindow + kWindow / 2));
    for (std::size_t i = 0; i < 2 * std::size_t(kWindow) / piece.size() && !first; ++i) {
      std::int32_t count = std::int32_t(piece.size());
      first = ops::WriteFileBytes(ref_, &count, piece.data());
    }
    const lumora::OSErr closed = ops::CloseFileRef(ref_);
    ref_ = 0;
    if (!first) first = closed;
  }
  EXPECT_EQ(first, lumora::kDiskFullErr);
  const std::string contents = Contents(Path());
  ASSERT_GE(contents.size(), std::size_t(kWindow));
  for (std::size_t at = 0; at < std::size_t(kWindow); at += piece.size())
    ASSERT_TRUE(contents.compare(at, piece.size(), piece) == 0) << at;
}

TEST_F(GatheredWrites, CloseAnswersAFailureToWriteThem) {
  const std::string piece = Pattern(8000, 6);
  SizeLimit limit(4096);
  std::int32_t count = std::int32_t(piece.size());
  ASSERT_EQ(ops::WriteFileBytes(ref_, &count, piece.data()), 0);
  EXPECT_EQ(ops::CloseFileRef(ref_), lumora::kDiskFullErr);
  ref_ = 0;
}

}  // namespace
