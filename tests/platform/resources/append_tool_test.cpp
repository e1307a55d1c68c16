// The build step that appends the fork: applied again to a library that
// carries it, it changes nothing; a stale area is replaced, not added to.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <filesystem>

#include "platform/resources/fork_bytes.h"
#include "resources/fork_reader.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace {

using fork_test::Bytes;

// The tool is found in the tools directory beside the binary directory: a VREXPORT_BIN_DIR of
// /b/bin gives /b/tools/vrexport_append_fork.
const std::string kTool =
    (std::filesystem::path(VREXPORT_BIN_DIR).parent_path() / "tools" / "vrexport_append_fork")
        .string();

class AppendTool : public ::testing::Test {
 protected:
  void SetUp() override {
    built_ = fork_test::ReadFile(VREXPORT_PLUGIN);
    ASSERT_GT(built_.size(), 4096u);
    // The appended area is the last 4096 bytes, so cutting it off gives the library as it was
    // before the build step. The size check above keeps the subtraction within the buffer.
    image_.assign(built_.begin(), built_.end() - 4096);
  }

  // The tool rewrites the file in place, so the result is read back from the path it was given.
  // Each run overwrites the same target.
  Bytes RunOn(const Bytes& input) {
    const std::string path = dir_ / "libtarget.so";
    fork_test::WriteFile(path, input);
    const auto r = testing_support::Run({kTool, path});
    EXPECT_EQ(r.status, 0) << r.err;
    return fork_test::ReadFile(path);
  }

  testing_support::TempDir dir_;
  Bytes built_, image_;
};

TEST_F(AppendTool, AppendsTheAreaToABareImage) {
  EXPECT_EQ(RunOn(image_), built_);
}

TEST_F(AppendTool, LeavesALibraryThatCarriesTheForkAsItIs) {
  EXPECT_EQ(RunOn(built_), built_);
  EXPECT_EQ(RunOn(RunOn(built_)), built_);
}

TEST_F(AppendTool, ReplacesAStaleArea) {
  Bytes stale = built_;
  // Offset 0x120 lies past the 0x100-byte fork header, and the table in the last 36 bytes stays
  // intact.
  stale[built_.size() - 4096 + 0x120] ^= 0xFF;  // inside the resource data
  EXPECT_EQ(RunOn(stale), built_);
}

TEST_F(AppendTool, TheResultReadsBackWithTheImageLength) {
  const Bytes small = {0x7F, 'E', 'L', 'F', 1, 2, 3};
  const Bytes out = RunOn(small);
  ASSERT_EQ(out.size(), small.size() + 4096);
  Bytes fork;
  std::string why;
  EXPECT_EQ(lumora::platform::resources::ExtractAppendedForkFromImage(out.data(), out.size(), &fork,
                                                                      &why),
            lumora::kNoErr)
      << why;
  // The table starts 36 bytes from the end, and its third word is the image length, here 7.
  EXPECT_EQ(fork_test::ReadU32(out, out.size() - 36 + 8), small.size());
}

TEST(AppendToolUsage, RefusesAMissingFile) {
  const auto r = testing_support::Run({kTool, "/nonexistent/libx.so"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("/nonexistent/libx.so"), std::string::npos);
}

}  // namespace
