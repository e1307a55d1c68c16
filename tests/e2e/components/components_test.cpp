// vrexport components: the three export components read from the plug-in
// library's resource fork, and the reasons for libraries it could not use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/temp_dir.h"

namespace {

using testing_support::RunVrexport;

struct Component {
  const char* manufacturer;
  const char* name;
  const char* description;
  const char* version;
};

// The versions are text, compared as the command prints them, so a change in number formatting
// fails the tests as well.
const Component kComponents[] = {
    {"vrwe", "Fast Start Lumora VR Movie", "Flattens Orvi Movies for improved web access",
     "0x00010005"},
    {"vrsp", "Separate Single-Node Movies", "Splits Multi-Node Movies", "0x00010004"},
    {"vrob", "Interframe Compressed VR Object Movie", "Compress a Lumora VR Object Movie",
     "0x00010001"},
};

// A final newline adds no empty line: "a\nb\n" gives two entries.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The listing's line for a component name, and the line after it.
void ExpectListed(const std::string& out, const Component& c) {
  SCOPED_TRACE(c.name);
  const auto lines = Lines(out);
  // Counts the matches, so a component listed twice fails just as a missing one does.
  int found = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(c.name) == std::string::npos) continue;
    ++found;
    EXPECT_NE(lines[i].find("spit"), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find("MooV"), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find(c.manufacturer), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find(c.version), std::string::npos) << lines[i];
    // Guards the access to lines[i + 1] below. The assertion returns from this helper only, and
    // the calling test goes on to the next component.
    ASSERT_LT(i + 1, lines.size());
    EXPECT_NE(lines[i + 1].find(c.description), std::string::npos) << lines[i + 1];
  }
  EXPECT_EQ(found, 1) << out;
}

TEST(ComponentsCommand, ListsTheThreeExportComponents) {
  const auto r = RunVrexport({"components"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const Component& c : kComponents) ExpectListed(r.out, c);
}

TEST(ComponentsCommand, JsonHasOneObjectPerComponent) {
  const auto r = RunVrexport({"components", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.front(), '[');
  for (const Component& c : kComponents) {
    SCOPED_TRACE(c.name);
    int found = 0;
    for (const std::string& line : Lines(r.out)) {
      // The search includes the key and both quotes, so only the complete name matches. The other
      // keys are looked for in the same line, which requires each object to be printed on one
      // line.
      if (line.find(std::string("\"name\": \"") + c.name + "\"") == std::string::npos) continue;
      ++found;
      EXPECT_NE(line.find(std::string("\"manufacturer\": \"") + c.manufacturer + "\""),
                std::string::npos);
      EXPECT_NE(line.find(std::string("\"version\": \"") + c.version + "\""), std::string::npos);
      EXPECT_NE(line.find(std::string("\"description\": \"") + c.description + "\""),
                std::string::npos);
    }
    EXPECT_EQ(found, 1);
  }
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ComponentsCommand, ReportsLibrariesOnTheComponentPathItCannotUse) {
  testing_support::TempDir dir;
  std::string plugin = ReadAll(VREXPORT_PLUGIN);
  // ReadAll gives an empty string for a file it cannot open. Stopping here keeps the index
  // arithmetic below, counted back from the end, inside the string.
  ASSERT_GT(plugin.size(), 4096u);
  // An identical copy: its components are the same versions, registered once.
  std::ofstream(dir / "libcopy.so", std::ios::binary) << plugin;
  // A copy whose fork table lost its marker: no fork.
  std::string noMarker = plugin;
  // Flipping bits with XOR changes the last byte whatever its value was.
  noMarker[noMarker.size() - 1] ^= 0x55;
  std::ofstream(dir / "libnomarker.so", std::ios::binary) << noMarker;
  // A copy whose fork lies past the table.
  std::string damaged = plugin;
  // The byte changed is the 16th from the end: in a copy of 5000 bytes, 5000 - 36 + 20 is index
  // 4984.
  damaged[damaged.size() - 36 + 20] = 0x7F;
  // The unnamed stream is destroyed at the end of the statement, so the file is flushed and closed
  // before the command runs.
  std::ofstream(dir / "libdamaged.so", std::ios::binary) << damaged;

  const auto r = RunVrexport({"components"}, {"LUMORA_COMPONENT_PATH=" + dir.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The copies must not disturb the listing: the exit status stays 0, and each component still
  // appears exactly once although libcopy.so holds the same three.
  for (const Component& c : kComponents) ExpectListed(r.out, c);

  const auto messageAbout = [&](const std::string& file) {
    for (const std::string& line : Lines(r.err))
      if (line.find(dir / file) != std::string::npos) return line;
    // With no line about the file the result is empty, the search in it finds nothing, and the
    // expectation fails with the whole error output shown.
    return std::string();
  };
  EXPECT_NE(messageAbout("libnomarker.so").find("no resource fork"), std::string::npos) << r.err;
  EXPECT_NE(messageAbout("libdamaged.so").find("outside the appended area"), std::string::npos)
      << r.err;
  EXPECT_NE(messageAbout("libcopy.so").find("newer version"), std::string::npos) << r.err;
}

TEST(ComponentsCommand, RefusesUnknownOptions) {
  const auto r = RunVrexport({"components", "--bogus"});
  // An unknown option has its own exit status, 2, and the message must repeat the option as typed.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--bogus"), std::string::npos);
}

}  // namespace
