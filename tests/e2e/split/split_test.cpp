// vrexport split on tours made by vrexport make: the node files, their
// names and order, their VR structure and layout, the rewritten links, the
// HTML file, failures and clean-up, and the decoded frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "e2e/vrmake/json_value.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace split_test {
namespace {

namespace fs = std::filesystem;
using testing_support::Run;
using testing_support::RunResult;
using testing_support::RunVrexport;
using vrmake_test::Json;

// The HTML file is compared with this text byte for byte, so spaces and line ends count. It ends
// with an empty line and Tag starts with a newline, so two empty lines stand before the first tag.
const char kComment[] =
    "<!-- These Embed tags are provided for you to copy and paste into your html pages.\n"
    "     This file is not intended to be used as is. The hotspot parameters in the tags display\n"
    "     the ID's and url's of the hotspots in each node. Because they are identical\n"
    "     to the data in the files they are unnecessary, but they are included here\n"
    "     in case you want to override them with different URLs. -->\n\n";

// Binary mode keeps line ends as they are on disk, which the exact comparisons need. A file that
// can't be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Comparing the folder's names as one set makes a missing file and an unexpected extra one fail
// alike. Subfolders are not entered, and a missing folder throws.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// Calling this is itself a check that vrexport can read the file. The checks are EXPECT ones
// because the ASSERT macros return without a value and can't be used in a function that returns
// Json.
Json Info(const std::string& path) {
  const RunResult r = RunVrexport({"info", "--json", path});
  EXPECT_EQ(r.status, 0) << r.err;
  Json j;
  EXPECT_TRUE(vrmake_test::ParseJson(r.out, &j)) << r.out;
  return j;
}

std::vector<std::string> AtomTypes(const Json& info) {
  std::vector<std::string> out;
  for (const Json& a : info["atoms"].items) out.push_back(a["type"].text);
  return out;
}

// The SRC names of the HTML file's tags, in file order.
std::vector<std::string> EmbedSources(const std::string& html) {
  std::vector<std::string> out;
  const std::string key = "<EMBED SRC=\"";
  // Searching on from at + 1 is enough to move past the match just handled, and the loop ends when
  // find has no more.
  for (std::size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    out.push_back(html.substr(start, html.find('"', start) - start));
  }
  return out;
}

// Every test gets its own temporary folder. The tour lies beside "out", not in it, so Names of
// "out" shows just what the split left there, unless a test moves tour_.
class SplitCommand : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(dir_.path() / "out"); }

  // Returns void so that ASSERT_EQ can be used. On failure that macro leaves this helper, not the
  // test that called it. A second call makes a new tour under the same path.
  void MakeTour(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"make", "tour", tour_};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult r = RunVrexport(args);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // The result is handed back unchecked because many tests expect a failure. Options come after
  // the source and the stem; env holds NAME=value strings for that one run.
  RunResult Split(const std::vector<std::string>& options,
                  const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {"split", tour_, stem_};
    args.insert(args.end(), options.begin(), options.end());
    return RunVrexport(args, env);
  }
  std::string Out(const std::string& name) const { return (dir_.path() / "out" / name).string(); }

  // Must stay the first member: tour_ and stem_ are initialized from it, and members are
  // initialized in order of declaration.
  testing_support::TempDir dir_;
  // The space in the name makes each split also cover a path with a space. SplitIntoItsSource
  // assigns another path before it makes its tour.
  std::string tour_ = dir_ / "tour source.mov";
  // The extension is not part of the node names: from "tour.mov" come "tour_001.mov" and
  // "tour_HS.html".
  std::string stem_ = (dir_.path() / "out" / "tour.mov").string();
};

// Pairs a way of flattening with the top-level atoms, in order, that panorama node files then
// have. Object node files are not compared with this list.
struct LayoutCase {
  const char* flattenOption;
  std::vector<std::string> panoramaAtoms;
};

class SplitLayout : public SplitCommand, public ::testing::WithParamInterface<LayoutCase> {};

// The two node types are used in turn, so nodes 1 and 300 are panoramas and 20 and 4000 are
// objects. IDs are padded to three digits, as in 020, while 4000 keeps all four.
TEST_P(SplitLayout, OneSingleNodeFilePerNodeNamedAndOrderedByNodeKindAndTime) {
  MakeTour({"--node-ids", "1,20,300,4000", "--node-types", "pano,object"});
  const RunResult r = Split({GetParam().flattenOption});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Names(dir_.path() / "out"),
            (std::set<std::string>{"tour_001.mov", "tour_020.mov", "tour_300.mov", "tour_4000.mov",
                                   "tour_HS.html"}));
  // Object nodes first, then panorama nodes, each in time order.
  EXPECT_EQ(
      EmbedSources(ReadAll(Out("tour_HS.html"))),
      (std::vector<std::string>{"tour_020.mov", "tour_4000.mov", "tour_001.mov", "tour_300.mov"}));
  // File name to node ID and movie kind. The ID is checked in the world's node list, as the
  // default node and in the node itself, since all three must agree once the node stands alone.
  const std::map<std::string, std::pair<int, std::string>> nodes = {
      {"tour_001.mov", {1, "vrp2"}},
      {"tour_020.mov", {20, "vro2"}},
      {"tour_300.mov", {300, "vrp2"}},
      {"tour_4000.mov", {4000, "vro2"}}};
  for (const auto& [name, node] : nodes) {
    SCOPED_TRACE(name);
    const Json info = Info(Out(name));
    EXPECT_EQ(info["kind"].text, node.second);
    // ASSERT, not EXPECT, because the next lines index element 0.
    ASSERT_EQ(info["vr"]["worldNodes"].size(), 1u);
    EXPECT_EQ(info["vr"]["worldNodes"][0]["id"].Int(), node.first);
    EXPECT_EQ(info["vr"]["defaultNode"].Int(), node.first);
    ASSERT_EQ(info["vr"]["nodes"].size(), 1u);
    EXPECT_EQ(info["vr"]["nodes"][0]["id"].Int(), node.first);
    // A node file must carry its own media: a data reference that is not to the file itself would
    // tie it to another movie.
    for (const Json& track : info["tracks"].items)
      for (const Json& ref : track["dataRefs"].items) EXPECT_TRUE(ref["self"].boolean);
    if (node.second == "vrp2") {
      EXPECT_EQ(AtomTypes(info), GetParam().panoramaAtoms);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Flattener, SplitLayout,
                         ::testing::Values(LayoutCase{"--flatten", {"moov", "free", "mdat"}},
                                           LayoutCase{"--no-flatten", {"ftyp", "moov", "mdat"}}),
                         [](const auto& info) {
                           // Skips the two dashes, then maps "flatten" to Flattener and
                           // "no-flatten" to PlainFlatten, because googletest allows no dash in a
                           // test name.
                           return std::string(info.param.flattenOption + 2) == "flatten"
                                      ? std::string("Flattener")
                                      : std::string("PlainFlatten");
                         });

TEST_F(SplitCommand, ANodeWithoutNodeHeaderIsNodeOne) {
  MakeTour({"--node-ids", "5,6,7", "--node-types", "pano", "--no-ndhd", "2"});
  ASSERT_EQ(Split({"--no-flatten"}).status, 0);
  EXPECT_EQ(EmbedSources(ReadAll(Out("tour_HS.html"))),
            (std::vector<std::string>{"tour_005.mov", "tour_001.mov", "tour_007.mov"}));
  EXPECT_EQ(Info(Out("tour_001.mov"))["vr"]["defaultNode"].Int(), 1);
}

// linkView holds pan, tilt and field of view, with "-" for a value that is not set; url is the
// exact text the link must become.
struct LinkCase {
  const char* linkView;
  const char* targetOption;
  const char* url;
};

class SplitLinks : public SplitCommand, public ::testing::WithParamInterface<LinkCase> {};

// Node 3's link leads to node 12, so its URL names tour_012.mov. The url and undf hotspots stand
// beside it to show that the rewriting leaves them alone.
TEST_P(SplitLinks, LinkHotspotsBecomeUrlsNamingTheTargetFile) {
  MakeTour({"--node-ids", "3,12", "--node-types", "pano,object", "--hotspot-types", "link,url,undf",
            "--link-view", GetParam().linkView});
  ASSERT_EQ(Split({"--no-flatten", GetParam().targetOption}).status, 0);
  // Held by value, since the Json that Info returns is gone at the end of this statement.
  const Json hotspots = Info(Out("tour_003.mov"))["vr"]["nodes"][0]["hotspots"];
  ASSERT_EQ(hotspots.size(), 3u);
  EXPECT_EQ(hotspots[0]["type"].text, "url ");
  EXPECT_EQ(hotspots[0]["url"].text, GetParam().url);
  EXPECT_EQ(hotspots[1]["type"].text, "url ");
  EXPECT_EQ(hotspots[1]["url"].text, "http://www.example.com/");
  EXPECT_EQ(hotspots[2]["type"].text, "undf");
}

// Angles get two decimals. A missing tilt or field of view drops just that part, but a missing pan
// drops the whole E part: "-,10,20" leaves only the file and T<myself>. Without --target-myself
// the URL is the bare file name, even when a view is set.
INSTANTIATE_TEST_SUITE_P(
    Views, SplitLinks,
    ::testing::Values(LinkCase{"30,0,45.5", "--target-myself",
                               "A<tour_012.mov> T<myself> E<PAN=30.00 TILT=0.00 FOV=45.50>"},
                      LinkCase{"30,-,45.5", "--target-myself",
                               "A<tour_012.mov> T<myself> E<PAN=30.00 FOV=45.50>"},
                      LinkCase{"-5.25,-,-", "--target-myself",
                               "A<tour_012.mov> T<myself> E<PAN=-5.25>"},
                      LinkCase{"-,10,20", "--target-myself", "A<tour_012.mov> T<myself>"},
                      LinkCase{"30,0,45.5", "--no-target-myself", "tour_012.mov"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Builds the expected text of one node's tag. With a controller the height grows by 16, so a 96x72
// object gets HEIGHT=88; the width stays.
std::string Tag(const std::string& file, int width, int height,
                const std::vector<std::string>& hotspots, bool controller) {
  std::string out = "\n<EMBED SRC=\"" + file + "\" WIDTH=" + std::to_string(width) +
                    " HEIGHT=" + std::to_string(height + (controller ? 16 : 0)) + " \n";
  // Hotspots are numbered from 1 by their place in the list, not by an ID.
  for (std::size_t i = 0; i < hotspots.size(); ++i)
    out += "\tHotSpot" + std::to_string(i + 1) + "=\"" + hotspots[i] + "\"\n";
  return out + (controller ? "\tCONTROLLER=true>" : "\tCONTROLLER=false>") + "</EMBED>\n";
}

// With two nodes, each one's links lead to the other. The two sizes differ so that the test can
// tell the panorama's window size from the object's size.
TEST_F(SplitCommand, HtmlFileHoldsOneTagPerNodeWithEveryKindOfHotspot) {
  MakeTour({"--node-ids", "2,9", "--node-types", "object,pano", "--hotspot-types",
            "link,url,undf,link", "--url", "http://example.org/a?b=1&c=\"2\"", "--window",
            "300x200", "--object-size", "96x72"});
  // Both rounds split the same tour into the same folder, so the second one also replaces the
  // files of the first under the default settings.
  for (bool controller : {true, false}) {
    SCOPED_TRACE(controller);
    ASSERT_EQ(Split({controller ? "--controller" : "--no-controller"}).status, 0);
    // Inside an attribute the ampersand and the quotes have to be escaped; a raw quote would end
    // the value early.
    const std::string url = "http://example.org/a?b=1&amp;c=&quot;2&quot;";
    const std::string expected =
        std::string(kComment) +
        Tag("tour_002.mov", 96, 72,
            {"A<tour_009.mov> T<myself> E<PAN=30.00 TILT=0.00 FOV=45.50>", url, "undefined",
             "A<tour_009.mov> T<myself> E<PAN=30.00 TILT=0.00 FOV=45.50>"},
            controller) +
        Tag("tour_009.mov", 300, 200,
            {"A<tour_002.mov> T<myself> E<PAN=30.00 TILT=0.00 FOV=45.50>", url, "undefined",
             "A<tour_002.mov> T<myself> E<PAN=30.00 TILT=0.00 FOV=45.50>"},
            controller);
    EXPECT_EQ(ReadAll(Out("tour_HS.html")), expected);
    // The node movie keeps the URL as it was.
    EXPECT_EQ(Info(Out("tour_009.mov"))["vr"]["nodes"][0]["hotspots"][1]["url"].text,
              "http://example.org/a?b=1&c=\"2\"");
  }
}

TEST_F(SplitCommand, HtmlTagsOfNodesWithoutHotspotsAndLongUrls) {
  // Nodes without hotspots still get a tag, with no HotSpot lines between the size and CONTROLLER.
  MakeTour({"--node-ids", "1,2", "--node-types", "pano", "--hotspot-types", "none"});
  ASSERT_EQ(Split({"--no-controller"}).status, 0);
  EXPECT_EQ(ReadAll(Out("tour_HS.html")), std::string(kComment) +
                                              Tag("tour_001.mov", 320, 240, {}, false) +
                                              Tag("tour_002.mov", 320, 240, {}, false));
  // A long stem makes link URLs longer than the 255 bytes a tag shows.
  const std::string stem(240, 's');
  MakeTour({"--nodes", "2", "--node-types", "pano", "--hotspot-types", "link"});
  ASSERT_EQ(RunVrexport({"split", tour_, Out(stem)}).status, 0);
  // "A<" and the stem take 242 bytes, so 13 more fit in the tag and the shown value breaks off at
  // "_002.mov> T<m". The node movie must still hold the whole URL, which the last check compares.
  const std::string url = "A<" + stem + "_002.mov> T<myself> E<PAN=30.00 TILT=0.00 FOV=45.50>";
  const std::string html = ReadAll(Out(stem + "_HS.html"));
  EXPECT_NE(html.find("\tHotSpot1=\"" + url.substr(0, 255) + "\"\n"), std::string::npos);
  EXPECT_EQ(Info(Out(stem + "_001.mov"))["vr"]["nodes"][0]["hotspots"][0]["url"].text, url);
}

TEST_F(SplitCommand, NoHtmlFileWhenTurnedOff) {
  MakeTour({"--nodes", "2"});
  ASSERT_EQ(Split({"--no-html"}).status, 0);
  EXPECT_EQ(Names(dir_.path() / "out"), (std::set<std::string>{"tour_001.mov", "tour_002.mov"}));
}

// Walks through the failure points one by one: for each kind, n grows until a split finishes with
// status 0. After every run the folder may hold finished output files only.
TEST_F(SplitCommand, NoTemporaryFileRemainsAfterAnyFailure) {
  MakeTour({"--nodes", "3", "--node-types", "pano,object"});
  const std::set<std::string> complete = {"tour_001.mov", "tour_002.mov", "tour_003.mov",
                                          "tour_HS.html"};
  for (const char* kind : {"write", "create", "open"}) {
    bool succeeded = false;
    // The bound of 399 runs stops the loop if no split ever succeeds; the check after the loop
    // then fails for that kind.
    for (int n = 1; n < 400 && !succeeded; ++n) {
      SCOPED_TRACE(std::string(kind) + ":" + std::to_string(n));
      // Starts from an empty folder, so files left by the run before can't be taken for this
      // run's.
      fs::remove_all(dir_.path() / "out");
      fs::create_directory(dir_.path() / "out");
      const RunResult r =
          Split({"--quiet"}, {"LUMORA_FAULT=" + std::string(kind) + ":" + std::to_string(n)});
      // A failure has to end as an ordinary error with status 1; a crash or another exit code
      // fails here.
      ASSERT_TRUE(r.status == 0 || r.status == 1) << r.err;
      const std::set<std::string> names = Names(dir_.path() / "out");
      for (const std::string& name : names) EXPECT_TRUE(complete.count(name)) << name;
      if (r.status == 0) {
        succeeded = true;
        EXPECT_EQ(names, complete);
      } else {
        // A failed split leaves no HTML file. Node files finished before the failure may stay, but
        // each must be readable and hold its one node.
        EXPECT_EQ(names.count("tour_HS.html"), 0u);
        for (const std::string& name : names) EXPECT_EQ(Info(Out(name))["vr"]["nodes"].size(), 1u);
      }
    }
    EXPECT_TRUE(succeeded) << kind;
  }
}

TEST_F(SplitCommand, OverwritingOffRefusesAnExistingNodeFile) {
  MakeTour({"--nodes", "2", "--node-types", "pano"});
  { std::ofstream(Out("tour_002.mov")) << "keep me"; }
  // Node 1 is free to be written, then node 2 meets the existing file and stops the split with
  // -47. So tour_001.mov stays, the old content survives and no HTML file appears.
  const RunResult refused = Split({"--no-overwrite"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("-47"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadAll(Out("tour_002.mov")), "keep me");
  EXPECT_EQ(Names(dir_.path() / "out"), (std::set<std::string>{"tour_001.mov", "tour_002.mov"}));
  ASSERT_EQ(Split({"--overwrite"}).status, 0);
  EXPECT_EQ(Info(Out("tour_002.mov"))["vr"]["defaultNode"].Int(), 2);
}

// Both nodes map to tour_004.mov. By default the second replaces the first, and the HTML file
// still has a tag for each node. With overwriting off, the split collides with the file it has
// just written itself.
TEST_F(SplitCommand, TwoNodesWithOneIdMeetTheOverwriteSetting) {
  MakeTour({"--node-ids", "4,4", "--node-types", "pano"});
  ASSERT_EQ(Split({}).status, 0);
  EXPECT_EQ(EmbedSources(ReadAll(Out("tour_HS.html"))),
            (std::vector<std::string>{"tour_004.mov", "tour_004.mov"}));
  // The folder is emptied first so that the -47 below comes from the second node and not from a
  // file of the earlier split.
  fs::remove_all(dir_.path() / "out");
  fs::create_directory(dir_.path() / "out");
  const RunResult r = Split({"--no-overwrite"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("-47"), std::string::npos) << r.err;
  EXPECT_EQ(Names(dir_.path() / "out"), (std::set<std::string>{"tour_004.mov"}));
}

struct SourceNameCase {
  const char* name;
  const char* sourceName;  // the tour's own name, in the output folder
  const char* flattenOption;
  std::set<std::string> written;  // beside the source, which stays as it was
};

class SplitIntoItsSource : public SplitCommand,
                           public ::testing::WithParamInterface<SourceNameCase> {};

// Replacing the source would destroy the nodes not yet read: the split
// stops with -50 before anything is written over it.
TEST_P(SplitIntoItsSource, TheSourceMovieIsNeverReplaced) {
  // Puts the tour where the split is going to write. This has to come before MakeTour, which
  // writes to tour_, and Split, which reads from it.
  tour_ = Out(GetParam().sourceName);
  MakeTour({"--nodes", "2", "--node-types", "pano"});
  const std::string before = ReadAll(tour_);
  std::vector<std::string> options = {"--quiet"};
  // An empty option means the default flattening; passing it on would hand the program an empty
  // argument.
  if (*GetParam().flattenOption) options.push_back(GetParam().flattenOption);
  const RunResult r = Split(options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("-50"), std::string::npos) << r.err;
  EXPECT_EQ(ReadAll(tour_), before);
  // The source is in the output folder too, so it is added to the files the split wrote before it
  // stopped.
  std::set<std::string> expected = GetParam().written;
  expected.insert(GetParam().sourceName);
  EXPECT_EQ(Names(dir_.path() / "out"), expected);
  for (const std::string& name : GetParam().written)
    EXPECT_EQ(Info(Out(name))["vr"]["nodes"].size(), 1u) << name;
}

// A source named like node 2 stops the split after node 1 is written. One named like the HTML file
// stops it later, after both nodes.
INSTANTIATE_TEST_SUITE_P(
    Names, SplitIntoItsSource,
    ::testing::Values(
        SourceNameCase{"NodeFileFlattened", "tour_002.mov", "", {"tour_001.mov"}},
        SourceNameCase{"NodeFilePlain", "tour_002.mov", "--no-flatten", {"tour_001.mov"}},
        SourceNameCase{"HtmlFile", "tour_HS.html", "", {"tour_001.mov", "tour_002.mov"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The node in hand is finished and kept, the other two are not begun and no HTML file is written.
// Status 130 is the shell's usual code for an interrupt: 128 plus signal number 2.
TEST_F(SplitCommand, CtrlCStopsAfterTheCurrentNode) {
  MakeTour({"--nodes", "3", "--node-types", "pano"});
  const RunResult r = Split({"--cancel-after", "1"});
  EXPECT_EQ(r.status, 130);
  EXPECT_NE(r.err.find("cancelled"), std::string::npos) << r.err;
  EXPECT_EQ(Names(dir_.path() / "out"), (std::set<std::string>{"tour_001.mov"}));
}

// The stem of 247 bytes plus "_012.mov" makes 255, the usual limit for a file name; "_1234.mov"
// makes 256 and is refused with -37. The first node's file stays.
TEST_F(SplitCommand, ANodeFileNameLongerThanAFileNameMayBeIsRefused) {
  MakeTour({"--node-ids", "12,1234", "--node-types", "pano"});
  const std::string stem(247, 's');
  const RunResult r = RunVrexport({"split", tour_, Out(stem)});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("-37"), std::string::npos) << r.err;
  EXPECT_EQ(Names(dir_.path() / "out"), (std::set<std::string>{stem + "_012.mov"}));
}

// A single panorama is a valid VR movie but has no set of nodes to split, so it is refused before
// anything is written.
TEST_F(SplitCommand, AMovieThatIsNotATourIsRefused) {
  const RunResult made = RunVrexport({"make", "pano", tour_});
  ASSERT_EQ(made.status, 0) << made.err;
  const RunResult r = Split({});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not a multi-node VR tour"), std::string::npos) << r.err;
  EXPECT_TRUE(Names(dir_.path() / "out").empty());
}

// The second split names no option but the settings file. The missing HTML file and the bare
// "tour_002.mov" link show that both saved settings took effect.
TEST_F(SplitCommand, SettingsFilesCarryTheSettings) {
  MakeTour({"--nodes", "2"});
  const std::string saved = dir_ / "split.settings";
  ASSERT_EQ(Split({"--no-html", "--no-target-myself", "--save-settings", saved}).status, 0);
  fs::remove_all(dir_.path() / "out");
  fs::create_directory(dir_.path() / "out");
  ASSERT_EQ(Split({"--settings", saved}).status, 0);
  EXPECT_EQ(Names(dir_.path() / "out"), (std::set<std::string>{"tour_001.mov", "tour_002.mov"}));
  EXPECT_EQ(Info(Out("tour_001.mov"))["vr"]["nodes"][0]["hotspots"][0]["url"].text, "tour_002.mov");
}

TEST_F(SplitCommand, FlattenerSettingsReachEveryNode) {
  MakeTour({"--nodes", "2", "--node-types", "pano"});
  const std::string flattener = dir_ / "flatten.settings";
  const std::string single = dir_ / "single.mov";
  // This movie is only a means to get a settings file: flattening it with --no-preview saves the
  // settings that the split then applies to its nodes.
  ASSERT_EQ(RunVrexport({"make", "pano", single}).status, 0);
  ASSERT_EQ(RunVrexport({"flatten", single, dir_ / "flat.mov", "--no-preview", "--save-settings",
                         flattener, "--quiet"})
                .status,
            0);
  ASSERT_EQ(Split({"--flatten-settings", flattener}).status, 0);
  for (const char* name : {"tour_001.mov", "tour_002.mov"}) {
    const Json info = Info(Out(name));
    EXPECT_EQ(AtomTypes(info), (std::vector<std::string>{"moov", "free", "mdat"}));
    EXPECT_TRUE(info["vr"]["nodes"][0]["panorama"]["previewTrack"].IsNull()) << name;
    EXPECT_EQ(info["tracks"].size(), 4u) << name;  // no preview track
  }
  // A movie is not a settings file, so giving one must end in an error instead of a split with
  // default settings.
  const RunResult bad = Split({"--flatten-settings", single});
  EXPECT_EQ(bad.status, 1);
}

// framemd5 hashes of the video streams, per stream, in sample order.
std::map<int, std::vector<std::string>> FrameHashes(const std::string& path) {
  // With edit lists ignored, ffmpeg decodes the samples whatever part of them a track's edits
  // would play. "0:v" takes every video stream, and the hashes go to standard output.
  const RunResult r = Run({"ffmpeg", "-v", "error", "-nostdin", "-ignore_editlist", "1", "-i", path,
                           "-map", "0:v", "-f", "framemd5", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<int, std::vector<std::string>> out;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    // stoi stops at the first comma, so it reads just the stream number that begins the line.
    const int stream = std::stoi(line);
    // The hash is the last field. A blank after the comma stays in the string, which is harmless
    // because source and node lines are cut the same way.
    out[stream].push_back(line.substr(line.rfind(',') + 1));
  }
  return out;
}

// Comparing hashes of decoded frames shows that each node got its own images, in order and
// unchanged, whatever the container looks like.
TEST_F(SplitCommand, NodeImagesDecodeToTheSourceFramesOfThatNode) {
  MakeTour({"--node-ids", "1,2,3,4", "--node-types", "pano,object"});
  ASSERT_EQ(Split({}).status, 0);
  // Source video streams: panorama images and hotspots, object images and
  // hotspots; nodes of a kind follow each other in its tracks.
  const auto source = FrameHashes(tour_);
  ASSERT_EQ(source.size(), 4u);
  const std::vector<std::string>& panoramas = source.at(0);
  const std::vector<std::string>& objects = source.at(2);
  // Two nodes of each kind: 4 images per panorama make 8, and 6 per object make 12. The ranges
  // below rely on these counts.
  ASSERT_EQ(panoramas.size(), 8u);
  ASSERT_EQ(objects.size(), 12u);
  // Names the range of source frames a node file must hold: count frames from index first in the
  // stream that images points to.
  struct Node {
    const char* file;
    const std::vector<std::string>* images;
    std::size_t first, count;
  };
  // Nodes 1 and 3 are the panoramas, so node 3 takes frames 4 to 7; nodes 2 and 4 are the objects,
  // so node 4 takes frames 6 to 11.
  for (const Node& n :
       {Node{"tour_001.mov", &panoramas, 0, 4}, Node{"tour_003.mov", &panoramas, 4, 4},
        Node{"tour_002.mov", &objects, 0, 6}, Node{"tour_004.mov", &objects, 6, 6}}) {
    SCOPED_TRACE(n.file);
    const auto node = FrameHashes(Out(n.file));
    ASSERT_FALSE(node.empty());
    // The map is sorted by stream number, so begin() is the node file's first video stream, the
    // one with its images.
    EXPECT_EQ(node.begin()->second,
              std::vector<std::string>(n.images->begin() + long(n.first),
                                       n.images->begin() + long(n.first + n.count)));
  }
}

// The list is kept by hand, so a new split option is covered only once it is added here.
TEST_F(SplitCommand, HelpNamesEveryOption) {
  const RunResult r = RunVrexport({"help", "split"});
  ASSERT_EQ(r.status, 0);
  for (const char* option :
       {"--html", "--no-html", "--overwrite", "--no-overwrite", "--flatten", "--no-flatten",
        "--controller", "--no-controller", "--target-myself", "--no-target-myself",
        "--flatten-settings", "--settings", "--save-settings", "--quiet"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace split_test
