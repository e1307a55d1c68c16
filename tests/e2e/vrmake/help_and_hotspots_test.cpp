// What `vrexport help make` promises and what the hotspot pictures hold.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "support/run.h"
#include "support/temp_dir.h"
#include "vrmake_support.h"

namespace vrmake_test {
namespace {

// A value that each option of panoramas and objects accepts (flags none).
const std::map<std::string, std::vector<std::string>> kOptionValues = {
    {"--codec", {"png"}},       {"--quality", {"300"}},      {"--size", {"512x128"}},
    {"--pan", {"0,360"}},       {"--tilt", {"-30,30"}},      {"--fov", {"5,60"}},
    {"--hotspots", {"1"}},      {"--text-track", {}},        {"--sound-track", {}},
    {"--type", {"hcyl"}},       {"--tiles", {"4x1"}},        {"--view", {"10,0,40"}},
    {"--window", {"200x100"}},  {"--cube-face-table", {}},   {"--no-cube-face-table", {}},
    {"--old-preview", {}},      {"--image", {"IMAGE"}},      {"--faces", {"FACES"}},
    {"--columns", {"4"}},       {"--rows", {"2"}},           {"--states", {"2"}},
    {"--default-state", {"2"}}, {"--view-duration", {"30"}}, {"--views", {"VIEWS"}},
};

// The options the help names in its sections for panoramas and objects.
std::set<std::string> HelpOptions(std::string* objectPart) {
  // Returns a value, so only EXPECT checks are possible here: a failure is recorded but the caller
  // goes on.
  auto r = testing_support::RunVrexport({"help", "make"});
  EXPECT_EQ(r.status, 0);
  const std::string& help = r.out;
  const std::size_t start = help.find("options of both kinds:");
  const std::size_t objects = help.find("objects (object):");
  // The object section ends at the first blank line after its heading. Without a blank line, both
  // substr calls run to the end of the text.
  const std::size_t end = help.find("\n\n", objects);
  EXPECT_NE(start, std::string::npos);
  EXPECT_NE(objects, std::string::npos);
  *objectPart = help.substr(objects, end - objects);
  std::set<std::string> options;
  // Runs from the heading for both kinds through the object section, so this relies on the help
  // printing the object section last of those wanted.
  const std::string part = help.substr(start, end - start);
  // Matches an option only at the start of a line indented by exactly two spaces, so options
  // mentioned within a description are not collected. Group 2 is the name without the indent.
  const std::regex option("(^|\\n)  (--[a-z-]+)");
  for (std::sregex_iterator it(part.begin(), part.end(), option), last; it != last; ++it)
    options.insert((*it)[2]);
  return options;
}

TEST(MakeHelp, EveryOptionItNamesIsAccepted) {
  testing_support::TempDir dir;
  std::string objectPart;
  const std::set<std::string> options = HelpOptions(&objectPart);
  // Guards against a pass on almost nothing, should the layout of the help change and the pattern
  // find few options.
  ASSERT_GE(options.size(), 20u);
  auto r = testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                 "testsrc=size=64x64", "-frames:v", "1", dir / "i.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::filesystem::create_directory(dir / "views");
  for (const auto& option : options) {
    SCOPED_TRACE(option);
    // An option added to the help needs an entry in kOptionValues; stopping here also keeps the
    // at() below from throwing.
    ASSERT_TRUE(kOptionValues.count(option)) << "the help names an option the test does not know";
    // The spaces around the name keep `--view` from matching `--views` or `--view-duration`.
    // Options shared by both kinds are not in this part and are tried on a panorama.
    const bool object = objectPart.find("  " + option + " ") != std::string::npos;
    std::vector<std::string> args{object ? "object" : "pano", dir / "m.mov", option};
    // Taken by value, so that replacing a placeholder with a path leaves the table unchanged.
    for (std::string v : kOptionValues.at(option)) {
      if (v == "IMAGE") v = dir / "i.png";
      if (v == "FACES")
        v = dir / "i.png," + dir / "i.png," + dir / "i.png," + dir / "i.png," + dir / "i.png," +
            dir / "i.png";
      if (v == "VIEWS") v = dir / "views";
      args.push_back(v);
    }
    // Some options are tried with a companion: `--default-state 2` gets `--states 2`, so that the
    // state it names exists.
    if (option == "--faces") args.insert(args.end(), {"--type", "cube"});
    if (option == "--default-state") args.insert(args.end(), {"--states", "2"});
    if (option == "--views") {
      // Numbering from 10 gives v10 to v21, whose alphabetical order is also their numerical
      // order.
      for (int i = 0; i < 12; ++i)
        std::filesystem::copy_file(dir / "i.png",
                                   dir / ("views/v" + std::to_string(10 + i) + ".png"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::string err;
    EXPECT_EQ(Make(args, &err), 0) << err;
  }
}

// Hotspot pictures: each hotspot's pixels hold its ID as their gray level,
// losslessly, and nothing else is marked.
TEST(HotspotTrack, PixelsHoldTheHotspotIds) {
  testing_support::TempDir dir;
  ASSERT_EQ(Make({"pano", dir / "p.mov", "--type", "hcyl", "--size", "600x120", "--tiles", "1x1",
                  "--hotspots", "3"}),
            0);
  const auto frames = DecodeRgbFrames(dir / "p.mov", 1, 600, 120);
  ASSERT_EQ(frames.size(), 1u);
  std::set<int> levels;
  for (std::size_t i = 0; i < frames[0].size(); i += 3) {
    EXPECT_EQ(frames[0][i], frames[0][i + 1]);
    EXPECT_EQ(frames[0][i], frames[0][i + 2]);
    levels.insert(frames[0][i]);
  }
  // An exact match: 0 is the unmarked background, and any level in between, as lossy coding would
  // leave, fails.
  EXPECT_EQ(levels, (std::set<int>{0, 1, 2, 3}));
  // Hotspot i lies in the middle of the i-th of three pan sectors.
  for (int i = 1; i <= 3; ++i) {
    // Row 60 of 120, three bytes per pixel. For hotspot 2 the column is 200 + 100 = 300, so the
    // offset is (36000 + 300) * 3 = 108900.
    const std::size_t centre = (60 * 600 + (i - 1) * 200 + 100) * 3;
    EXPECT_EQ(frames[0][centre], i);
  }
}

}  // namespace
}  // namespace vrmake_test
