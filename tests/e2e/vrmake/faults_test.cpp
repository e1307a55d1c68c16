// Platform failures while a movie is made (the platform's fault hook makes
// the N-th file write, codec call or file creation fail): vrexport make
// fails with a message naming the output, leaves no file of its own, and an
// earlier output stays as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run.h"
#include "support/temp_dir.h"
#include "vrmake_support.h"

namespace vrmake_test {
namespace {

struct FaultCase {
  std::string name;
  std::string fault;
  std::vector<std::string> make;  // KIND, then options
};

const FaultCase kFaults[] = {
    {"FirstWrite", "write:1", {"pano"}},
    {"LaterWrite", "write:6", {"pano", "--hotspots", "2", "--old-preview"}},
    {"CodecCall", "codec:5", {"pano", "--type", "cube"}},
    {"ObjectCodecCall", "codec:7", {"object"}},
    {"FileCreation", "create:1", {"object", "--sound-track"}},
};

class MakeFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(MakeFault, LeavesNoPartialFileAndKeepsAnEarlierOne) {
  const FaultCase& c = GetParam();
  testing_support::TempDir dir;
  const std::string out = dir / "out.mov";
  ASSERT_EQ(Make({"pano", out, "--tiles", "2x1"}), 0);
  const auto before = ReadFile(out);

  std::vector<std::string> args{"make", c.make[0], out};
  args.insert(args.end(), c.make.begin() + 1, c.make.end());
  auto r = testing_support::RunVrexport(args, {"LUMORA_FAULT=" + c.fault});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("out.mov"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(out), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1)
      << "a work file was left behind";

  // Without an earlier file nothing at all remains.
  std::filesystem::remove(out);
  r = testing_support::RunVrexport(args, {"LUMORA_FAULT=" + c.fault});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Faults, MakeFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vrmake_test
