// Resource files opened from forks: the current file, the search back
// through files opened earlier, resource handles and string lists.
#include "resources/resource_files.h"

#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include "core/ops.h"
#include "platform/resources/fork_bytes.h"
#include "resources/fork_reader.h"

namespace {

namespace ops = lumora::platform::ops;
namespace res = lumora::platform::resources;
using lumora::FourCharCode;

class ResourceFiles : public ::testing::Test {
 protected:
  // Leaves the plug-in's own fork open as the current file, which is the starting point of each
  // test below.
  void SetUp() override {
    // Has to be read before the fork is opened, because opening changes the current file.
    before_ = ops::GetCurrentResourceFile();
    std::vector<std::uint8_t> fork;
    std::string why;
    ASSERT_EQ(res::ReadAppendedFork(VREXPORT_PLUGIN, &fork, &why), lumora::kNoErr) << why;
    components_ = res::OpenResourceFork(std::move(fork));
    ASSERT_NE(components_, res::kNoResourceFile);
  }
  void TearDown() override {
    // A test may have closed the file itself, and after a failed SetUp it was never opened, hence
    // the check.
    if (res::IsOpenResourceFile(components_)) ops::CloseComponentResources(components_);
    ops::UseResourceFile(before_);
  }

  std::string IndexedString(std::int16_t list, std::int16_t index) {
    // The string comes back with its length in the first byte, at most 255, so 256 bytes hold any
    // result. Starting that byte at 0xFF means a call that wrote nothing would return 255
    // characters and fail the comparisons with an empty string.
    std::uint8_t text[256] = {0xFF};
    ops::GetIndexedString(text, list, index);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
  }

  std::int16_t before_ = 0;
  std::int16_t components_ = -1;
};

TEST_F(ResourceFiles, OpeningMakesTheFileCurrent) {
  EXPECT_EQ(ops::GetCurrentResourceFile(), components_);
  EXPECT_GT(components_, 0);
}

TEST_F(ResourceFiles, IndexedStringsOfAStringList) {
  const char* names[] = {"Lossless", "Maximum", "High", "Normal", "Low", "Minimum"};
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(IndexedString(-19550, static_cast<std::int16_t>(i)), names[i - 1]);
    EXPECT_EQ(ops::LastResourceError(), lumora::kNoErr);
  }
  // Indexes count from 1 and the list has six entries, so 0 and 7 lie just outside either end.
  for (std::int16_t bad : {0, 7, -1}) {
    EXPECT_EQ(IndexedString(-19550, bad), "");
    EXPECT_EQ(ops::LastResourceError(), lumora::kResNotFoundErr);
  }
  // Here the list itself is missing, which gives the same empty string and the same code as a bad
  // index.
  EXPECT_EQ(IndexedString(-1, 1), "");
  EXPECT_EQ(ops::LastResourceError(), lumora::kResNotFoundErr);
}

TEST_F(ResourceFiles, ResourceHandlesAreCopiesTheCallerMayRelease) {
  lumora::Handle dlog = ops::GetResourceOfType(FourCharCode("DLOG"), -19570);
  ASSERT_NE(dlog, nullptr);
  // The sum is 56 bytes. The size must match the stored resource exactly, without its length
  // prefix.
  EXPECT_EQ(ops::GetHandleBlockSize(dlog), 20 + 1 + 32 + 1 + 2);
  ops::LoadResourceData(dlog);
  EXPECT_EQ(ops::LastResourceError(), lumora::kNoErr);
  ops::ReleaseResourceHandle(dlog);
  EXPECT_EQ(ops::LastResourceError(), lumora::kNoErr);
  // The block went away with the first release. The second call has to recognise that from the
  // handle value alone and report it.
  ops::ReleaseResourceHandle(dlog);  // no longer a resource
  EXPECT_EQ(ops::LastResourceError(), lumora::kResNotFoundErr);

  // Disposing it as a plain handle is allowed too.
  lumora::Handle text = ops::GetResourceOfType(FourCharCode("TEXT"), -19560);
  ASSERT_NE(text, nullptr);
  ops::DisposeHandleBlock(text);
  // Disposing the block must also make the resource functions forget it; otherwise this call would
  // act on freed memory.
  ops::LoadResourceData(text);
  EXPECT_EQ(ops::LastResourceError(), lumora::kResNotFoundErr);

  EXPECT_EQ(ops::GetResourceOfType(FourCharCode("TEXT"), 1), nullptr);
  EXPECT_EQ(ops::LastResourceError(), lumora::kResNotFoundErr);
}

TEST_F(ResourceFiles, SearchRunsFromTheCurrentFileBackward) {
  // Opened second, so the search order is this file first and then the plug-in's fork.
  const std::int16_t later = res::OpenResourceFork(fork_test::OneResourceFork("TEXT", 7, "later"));
  ASSERT_NE(later, res::kNoResourceFile);
  EXPECT_EQ(ops::GetCurrentResourceFile(), later);
  lumora::Handle own = ops::GetResourceOfType(FourCharCode("TEXT"), 7);
  ASSERT_NE(own, nullptr);
  // The resource data has no terminating zero, so the length is given.
  EXPECT_EQ(std::string(*own, 5), "later");
  ops::ReleaseResourceHandle(own);
  lumora::Handle earlier = ops::GetResourceOfType(FourCharCode("TEXT"), -19560);
  EXPECT_NE(earlier, nullptr) << "files opened before the current one are searched too";
  ops::ReleaseResourceHandle(earlier);

  // Moving the current file back hides the later one from the search although it is still open.
  ops::UseResourceFile(components_);
  EXPECT_EQ(ops::GetResourceOfType(FourCharCode("TEXT"), 7), nullptr)
      << "files opened after the current one are not";
  // No file with this number is open. The call must report that and leave the current file
  // unchanged.
  ops::UseResourceFile(0x7000);
  EXPECT_EQ(ops::LastResourceError(), lumora::kResFileNotFoundErr);
  EXPECT_EQ(ops::GetCurrentResourceFile(), components_);

  // Makes the later file current again, so that the next close removes the current file and the
  // choice of its successor is tested.
  ops::UseResourceFile(later);
  EXPECT_EQ(ops::CloseComponentResources(later), lumora::kNoErr);
  EXPECT_EQ(ops::GetCurrentResourceFile(), components_) << "closing the current file";
  EXPECT_EQ(ops::CloseComponentResources(later), lumora::kResFileNotFoundErr);
  EXPECT_EQ(ops::CloseComponentResources(res::kNoResourceFile), lumora::kResFileNotFoundErr);
}

// The system file can be made current, but nothing is opened before it, so the plug-in's resources
// cannot be found from there.
TEST_F(ResourceFiles, TheSystemFileHoldsNothing) {
  ops::UseResourceFile(res::kSystemResourceFile);
  EXPECT_EQ(ops::LastResourceError(), lumora::kNoErr);
  EXPECT_EQ(ops::GetResourceOfType(FourCharCode("TEXT"), -19560), nullptr);
}

TEST_F(ResourceFiles, ADamagedForkIsNotOpened) {
  auto fork = fork_test::OneResourceFork("TEXT", 7, "x");
  // Offset 8 of the fork header is the length of the data area. 0x10000 is 65536 bytes, in a fork
  // of less than a hundred.
  fork_test::WriteU32(fork, 8, 0x10000);  // data length beyond the fork
  EXPECT_EQ(res::OpenResourceFork(fork), res::kNoResourceFile);
  EXPECT_EQ(ops::LastResourceError(), lumora::kMapReadErr);
  // The failed opening must not disturb the file that was current.
  EXPECT_EQ(ops::GetCurrentResourceFile(), components_);
}

TEST_F(ResourceFiles, AComponentWithoutAForkHasNoResources) {
  EXPECT_EQ(ops::OpenComponentResources(nullptr), res::kNoResourceFile);
  EXPECT_EQ(ops::LastResourceError(), lumora::kInvalidComponentErr);
}

}  // namespace
