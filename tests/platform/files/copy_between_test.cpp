// CopyBetween: bytes of one file copied into another at given offsets, by
// the kernel where it can, through a buffer where it cannot (another file
// system), with the same result either way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lumora/result_codes.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "support/temp_dir.h"

namespace files = lumora::platform::files;

namespace {

std::vector<char> Pattern(std::size_t n) {
  std::vector<char> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = char((i * 131 + i / 4099) & 0xFF);
  return bytes;
}

void Write(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::vector<char> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Descriptor {
 public:
  Descriptor(const std::string& path, int flags) : fd_(::open(path.c_str(), flags, 0644)) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct Folder {
  const char* name;
  bool otherFileSystem;  // the copy lands on /dev/shm: the kernel will not copy across
};

class CopyBetween : public ::testing::TestWithParam<Folder> {
 protected:
  std::string Destination() {
    if (!GetParam().otherFileSystem) return dir_ / "to.bin";
    shm_ = "/dev/shm/lumora-copy-" + std::to_string(::getpid());
    return shm_;
  }
  void TearDown() override {
    if (!shm_.empty()) std::filesystem::remove(shm_);
  }

  testing_support::TempDir dir_;
  std::string shm_;
};

TEST_P(CopyBetween, CopiesTheRangeToTheOffsetAndLeavesTheRest) {
  if (GetParam().otherFileSystem && !std::filesystem::is_directory("/dev/shm"))
    GTEST_SKIP() << "no /dev/shm";
  const std::string from = dir_ / "from.bin", to = Destination();
  // More than one buffer's worth, at offsets that are not page-aligned.
  const auto source = Pattern(3 << 20);
  Write(from, source);
  Write(to, std::vector<char>(100, 'x'));
  {
    Descriptor in(from, O_RDONLY), out(to, O_WRONLY);
    ASSERT_GE(in.get(), 0);
    ASSERT_GE(out.get(), 0);
    const std::int64_t size = (2 << 20) + 12345;
    ASSERT_EQ(files::CopyBetween(in.get(), 777, out.get(), 60, size), 0);
    // Neither position moved: a write at the position lands at the start.
    ASSERT_EQ(::write(out.get(), "AB", 2), 2);
  }
  const auto result = Read(to);
  ASSERT_EQ(result.size(), std::size_t(60 + (2 << 20) + 12345));
  EXPECT_EQ(std::string(result.begin(), result.begin() + 2), "AB");
  EXPECT_EQ(std::string(result.begin() + 2, result.begin() + 60), std::string(58, 'x'));
  EXPECT_TRUE(std::equal(result.begin() + 60, result.end(), source.begin() + 777));
}

TEST_P(CopyBetween, ASourceThatEndsTooSoonAndBadOffsetsAreRefused) {
  if (GetParam().otherFileSystem && !std::filesystem::is_directory("/dev/shm"))
    GTEST_SKIP() << "no /dev/shm";
  const std::string from = dir_ / "from.bin", to = Destination();
  Write(from, Pattern(5000));
  Write(to, {});
  Descriptor in(from, O_RDONLY), out(to, O_WRONLY);
  EXPECT_EQ(files::CopyBetween(in.get(), 4000, out.get(), 0, 2000), lumora::kEOFErr);
  EXPECT_EQ(files::CopyBetween(in.get(), -1, out.get(), 0, 10), lumora::kPositionErr);
  EXPECT_EQ(files::CopyBetween(in.get(), 0, out.get(), -1, 10), lumora::kPositionErr);
  EXPECT_EQ(files::CopyBetween(in.get(), 0, out.get(), 0, -1), lumora::kPositionErr);
  EXPECT_EQ(files::CopyBetween(in.get(), 0, out.get(), 0, 0), 0);
  // A descriptor not open for writing is an error of the call, not a copy.
  EXPECT_NE(files::CopyBetween(in.get(), 0, in.get(), 0, 10), 0);
}

INSTANTIATE_TEST_SUITE_P(Folders, CopyBetween,
                         ::testing::Values(Folder{"SameFileSystem", false},
                                           Folder{"OtherFileSystem", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
