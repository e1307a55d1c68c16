// `make install PREFIX=...` puts the program, the platform and the plug-in
// where they find each other.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace ts = testing_support;
using testing_support::TempDir;

TEST(Install, InstalledProgramFindsPlatformAndPlugin) {
  TempDir prefix;
  const fs::path buildDir = fs::path(VREXPORT_TEST_BIN_DIR).parent_path();
  auto installed =
      ts::Run({"cmake", "--install", buildDir.string(), "--prefix", prefix.path().string()});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;

  const fs::path program = prefix.path() / "bin" / "vrexport";
  ASSERT_TRUE(fs::exists(program));
  // Run it from somewhere else, with no build tree on any search path.
  auto listed = ts::Run({program.string(), "components"}, {"LUMORA_COMPONENT_PATH="});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("Fast Start Lumora VR Movie"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("Separate Single-Node Movies"), std::string::npos);
  EXPECT_NE(listed.out.find("Interframe Compressed VR Object Movie"), std::string::npos);
  EXPECT_EQ(listed.err.find("build"), std::string::npos) << listed.err;
}
