// Libraries whose appended area is damaged, truncated or missing: the reader
// refuses them with a clear code, the loader registers nothing from them,
// says why, and never loads them.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "components/plugin_loader.h"
#include "components/registry.h"
#include "platform/resources/fork_bytes.h"
#include "resources/fork_reader.h"
#include "support/temp_dir.h"

namespace {

using fork_test::Bytes;
using fork_test::ReadU32;
using fork_test::WriteU16;
using fork_test::WriteU32;

// Positions in a library file carrying a fork.
struct Layout {
  // Declaration order matters, because members are initialised in this order and each offset is
  // computed from the ones before it.
  std::size_t table, fork, map, typeList, firstRef, data;
  // The table takes the last 36 bytes, and the number 16 bytes into it is the fork's position in
  // the file. The fork's first two numbers lead to its data area and its map. The 16-bit number at
  // map + 24 leads to the type list, and the one 8 bytes into that list leads to the first type's
  // references. The file must be undamaged here: at() throws on a bad offset.
  explicit Layout(const Bytes& f)
      : table(f.size() - 36),
        fork(ReadU32(f, f.size() - 36 + 16)),
        map(fork + ReadU32(f, fork + 4)),
        typeList(map + ((f.at(map + 24) << 8) | f.at(map + 25))),
        firstRef(typeList + ((f.at(typeList + 8) << 8) | f.at(typeList + 9))),
        data(fork + ReadU32(f, fork)) {}
};

// One way to spoil a good library, with the result code and message text that must follow. Both
// parameterized tests below run every case.
struct DamageCase {
  const char* name;
  // Receives the offsets of the file as it was before the change, so a case can change several
  // places without working out the layout again.
  std::function<void(Bytes&, const Layout&)> damage;
  lumora::OSErr expected;
  const char* reason;  // part of the loader's message
};

// The expected codes fall into two groups. A file whose marker or tail is gone counts as having no
// fork and gives kResFileNotFoundErr, while a table that is still recognised but holds wrong
// values gives kMapReadErr. The "intact" case is the control that shows the undamaged file passes.
// Names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
const DamageCase kCases[] = {
    {"intact", [](Bytes&, const Layout&) {}, lumora::kNoErr, ""},
    {"marker", [](Bytes& f, const Layout& l) { f[l.table + 30] ^= 0xFF; },
     lumora::kResFileNotFoundErr, "carries no resource fork"},
    {"data_tag", [](Bytes& f, const Layout& l) { f[l.table] = 'x'; }, lumora::kMapReadErr,
     "fork table is damaged"},
    {"image_length",
     [](Bytes& f, const Layout& l) { WriteU32(f, l.table + 8, ReadU32(f, l.table + 8) + 1); },
     lumora::kMapReadErr, "image length"},
    {"fork_before_area",
     [](Bytes& f, const Layout& l) { WriteU32(f, l.table + 16, ReadU32(f, l.table + 8) - 1); },
     lumora::kMapReadErr, "outside the appended area"},
    {"fork_into_table", [](Bytes& f, const Layout& l) { WriteU32(f, l.table + 20, 4061); },
     lumora::kMapReadErr, "outside the appended area"},
    {"fork_offset_wraps", [](Bytes& f, const Layout& l) { WriteU32(f, l.table + 16, 0xFFFFFFF0); },
     lumora::kMapReadErr, "outside the appended area"},
    {"map_offset", [](Bytes& f, const Layout& l) { WriteU32(f, l.fork + 4, 0xFFFFFF00); },
     lumora::kMapReadErr, "resource map lies outside"},
    {"data_length", [](Bytes& f, const Layout& l) { WriteU32(f, l.fork + 8, 0x7FFFFFFF); },
     lumora::kMapReadErr, "data area lies outside"},
    {"type_list_offset", [](Bytes& f, const Layout& l) { WriteU16(f, l.map + 24, 0xFFFF); },
     lumora::kMapReadErr, "type list lies outside"},
    {"type_count", [](Bytes& f, const Layout& l) { WriteU16(f, l.typeList, 0x7FFF); },
     lumora::kMapReadErr, "type list runs past"},
    {"negative_type_count", [](Bytes& f, const Layout& l) { WriteU16(f, l.typeList, 0xFFFE); },
     lumora::kMapReadErr, "type count is negative"},
    {"reference_list", [](Bytes& f, const Layout& l) { WriteU16(f, l.typeList + 8, 0x7FF0); },
     lumora::kMapReadErr, "reference list runs past"},
    {"resource_offset",
     [](Bytes& f, const Layout& l) {
       // The data offset in a reference is three bytes wide and follows the attribute byte at
       // firstRef + 4, which stays as it was. The result is 0xFFFFFF, or 16777215, far beyond the
       // data area.
       f[l.firstRef + 5] = 0xFF;
       f[l.firstRef + 6] = 0xFF;
       f[l.firstRef + 7] = 0xFF;
     },
     lumora::kMapReadErr, "data lies outside the data area"},
    {"resource_length", [](Bytes& f, const Layout& l) { WriteU32(f, l.data, 0xFFFFFFFF); },
     lumora::kMapReadErr, "data runs past the data area"},
    {"name_offset", [](Bytes& f, const Layout& l) { WriteU16(f, l.firstRef + 2, 0x7000); },
     lumora::kMapReadErr, "name lies outside"},
    {"cut_table", [](Bytes& f, const Layout&) { f.resize(f.size() - 100); },
     lumora::kResFileNotFoundErr, "carries no resource fork"},
    {"area_only_in_part", [](Bytes& f, const Layout&) { f.resize(1000); },
     lumora::kResFileNotFoundErr, "carries no resource fork"},
    {"empty_file", [](Bytes& f, const Layout&) { f.clear(); }, lumora::kResFileNotFoundErr,
     "carries no resource fork"},
};

class DamagedFork : public ::testing::TestWithParam<DamageCase> {
 protected:
  // Reads the plug-in afresh on each call, so no case sees the damage of another.
  static Bytes Damaged() {
    Bytes file = fork_test::ReadFile(VREXPORT_PLUGIN);
    // Must come before the damage: after a case such as empty_file there are no offsets left to
    // read.
    const Layout layout(file);
    GetParam().damage(file, layout);
    return file;
  }
};

// Hands the bytes straight to the reader without going through a file, so a failure here points to
// the parsing and not to file access.
TEST_P(DamagedFork, ReaderRefusesWithAClearCode) {
  const Bytes file = Damaged();
  Bytes fork;
  std::string why;
  EXPECT_EQ(lumora::platform::resources::ExtractAppendedForkFromImage(file.data(), file.size(),
                                                                      &fork, &why),
            GetParam().expected)
      << why;
  EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
  if (GetParam().expected != lumora::kNoErr) {
    // A refusal must not leave part of a fork behind for a caller that overlooks the code.
    EXPECT_TRUE(fork.empty());
  }
}

TEST_P(DamagedFork, ScanOfTheFileRegistersNothingAndSaysWhy) {
  testing_support::TempDir dir;
  const std::string path = dir / "libdamaged.so";
  // The scan works from a path, so the damaged bytes have to be on disk first.
  fork_test::WriteFile(path, Damaged());
  const auto scan = lumora::platform::components::ScanLibrary(path);
  if (GetParam().expected == lumora::kNoErr) {
    // The undamaged plug-in describes three components, the same number as the entries renamed in
    // RegistersNoComponentWhoseEntryIsNotExported.
    EXPECT_EQ(scan.components.size(), 3u);
    EXPECT_TRUE(scan.messages.empty());
    return;
  }
  EXPECT_TRUE(scan.components.empty());
  // Fatal on purpose, since the checks below index the first message.
  ASSERT_EQ(scan.messages.size(), 1u);
  EXPECT_NE(scan.messages[0].find(path), std::string::npos) << scan.messages[0];
  EXPECT_NE(scan.messages[0].find(GetParam().reason), std::string::npos) << scan.messages[0];
}

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// DamageCase. It makes failures show the case name.
void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFork, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Linux lists the files mapped into the process in /proc/self/maps, so a library that had been
// loaded would appear there with its path.
bool IsMapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(path) != std::string::npos) return true;
  return false;
}

TEST(ComponentLoader, NeverLoadsALibraryWithoutAValidFork) {
  testing_support::TempDir dir;
  Bytes damaged = fork_test::ReadFile(VREXPORT_PLUGIN);
  const Layout layout(damaged);
  // The same damage as the "map_offset" case, applied here to a library that the folder search
  // comes across.
  WriteU32(damaged, layout.fork + 4, 0xFFFFFF00);
  fork_test::WriteFile(dir / "libdamaged.so", damaged);
  // A real shared library that carries no fork at all.
  fork_test::WriteFile(dir / "libnofork.so", fork_test::ReadFile(LUMORA_PLATFORM));
  fork_test::WriteFile(dir / "notes.txt", Bytes{'x'});

  // The message list keeps growing over the life of the process, so the tests count from its
  // present length instead of expecting it to be empty.
  const std::size_t before = lumora::platform::components::ComponentLoadMessages().size();
  lumora::platform::components::LoadComponentLibraries({dir.path().string()});
  const auto& messages = lumora::platform::components::ComponentLoadMessages();
  // Three files but two messages: the text file is passed over silently. The checks below also
  // rely on the damaged library being reported before the one without a fork.
  ASSERT_EQ(messages.size(), before + 2);
  EXPECT_NE(messages[before].find(dir / "libdamaged.so"), std::string::npos);
  EXPECT_NE(messages[before].find("resource map"), std::string::npos) << messages[before];
  EXPECT_NE(messages[before + 1].find(dir / "libnofork.so"), std::string::npos);
  EXPECT_NE(messages[before + 1].find("no resource fork"), std::string::npos);
  // Being refused is not enough. The file must not have been mapped either, because loading a
  // library would already run its initialisers.
  EXPECT_FALSE(IsMapped(dir / "libdamaged.so"));
  EXPECT_FALSE(IsMapped(dir / "libnofork.so"));
}

TEST(ComponentLoader, RegistersNoComponentWhoseEntryIsNotExported) {
  testing_support::TempDir dir;
  Bytes library = fork_test::ReadFile(VREXPORT_PLUGIN);
  // Rename the entries in the fork only (the library still exports the
  // real names): "...ComponentDispatch" becomes "...ComponentDispatcX".
  const std::string suffix = "ComponentDispatch";
  int renamed = 0;
  // Only the last 4096 bytes are searched, which leaves the exported names earlier in the library
  // alone.
  for (std::size_t i = library.size() - 4096; i + suffix.size() < library.size(); ++i) {
    // The zero after the match makes sure the name ends there, so a longer name that merely
    // contains the suffix is not touched.
    if (std::equal(suffix.begin(), suffix.end(), library.begin() + static_cast<long>(i)) &&
        library[i + suffix.size()] == 0) {
      // Replaces the final "h" in place. The length stays the same, so every offset and length in
      // the fork remains valid and only the lookup of the entry can fail.
      library[i + suffix.size() - 1] = 'X';
      ++renamed;
    }
  }
  // Guards the test itself: with fewer renamed entries, some components would still register and
  // the counts below would mean nothing.
  ASSERT_EQ(renamed, 3);
  const std::string path = dir / "librenamed.so";
  fork_test::WriteFile(path, library);

  const std::size_t before = lumora::platform::components::ComponentLoadMessages().size();
  lumora::platform::components::LoadComponentLibraries({dir.path().string()});
  const auto& messages = lumora::platform::components::ComponentLoadMessages();
  ASSERT_EQ(messages.size(), before + 3);
  for (std::size_t i = before; i < messages.size(); ++i) {
    EXPECT_NE(messages[i].find(path), std::string::npos) << messages[i];
    EXPECT_NE(messages[i].find("ComponentDispatcX is not exported"), std::string::npos)
        << messages[i];
  }
  // Components from other libraries may be registered already, so the check is by library path and
  // not by an empty registry.
  for (lumora::Component c : lumora::platform::components::AllComponents())
    EXPECT_NE(lumora::platform::components::RecordOf(c)->libraryPath, path);
}

// A folder that does not exist must leave one message naming it, so that a mistyped path can be
// noticed.
TEST(ComponentLoader, ReportsAFolderThatCannotBeSearched) {
  const std::size_t before = lumora::platform::components::ComponentLoadMessages().size();
  lumora::platform::components::LoadComponentLibraries({"/nonexistent/vrx-components"});
  const auto& messages = lumora::platform::components::ComponentLoadMessages();
  ASSERT_EQ(messages.size(), before + 1);
  EXPECT_NE(messages.back().find("/nonexistent/vrx-components"), std::string::npos);
}

// A missing file has its own code, distinct from the kResFileNotFoundErr that an existing file
// without a fork gives.
TEST(ComponentLoader, ReadsAMissingFileAsNotFound) {
  Bytes fork;
  std::string why;
  EXPECT_EQ(lumora::platform::resources::ReadAppendedFork("/nonexistent/libx.so", &fork, &why),
            lumora::kFileNotFoundErr);
}

}  // namespace
