// The graphics file filter over the platform's registered importers (JPEG,
// PNG, BMP, TIFF and GIF, by file type and by the extensions jpg, jpeg, jpe,
// png, bmp, tif, tiff, gif), and the chooser that consults it.
#include "geometry/graphics_file_filter.h"

#include <gtest/gtest.h>
#include <lumora/chooser.h>
#include <lumora/result_codes.h>

#include <cstring>
#include <ostream>
#include <string>

#include "flattener/export_driver.h"
#include "flattener_fixtures.h"
#include "host/host_ops.h"
#include "host/result_code.h"
#include "support/temp_dir.h"

namespace flattener_test {
namespace {

namespace host = vrx::host;

// One row of the filter table. The label also becomes the generated test's name, so it must be
// unique and hold only letters, digits and underscores, which is why the awkward file names stay
// in a field of their own.
struct FilterCase {
  const char* label;
  std::string name;
  const char* type;  // four characters, or null for none
  bool hidden;
};
void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.label;
}

// Builds a length-prefixed name: "photo.JPG" becomes ten bytes, the first holding 9, with no
// terminating zero. An empty string still yields one byte, the zero length. The length has to fit
// in that one byte, so names must stay within 255 characters.
std::vector<std::uint8_t> Pascal(const std::string& s) {
  std::vector<std::uint8_t> p(1 + s.size());
  p[0] = std::uint8_t(s.size());
  std::memcpy(p.data() + 1, s.data(), s.size());
  return p;
}

class GraphicsFileFilterTest : public ::testing::TestWithParam<FilterCase> {};

// Puts each row through both entry points, the plain name-and-type check and the chooser callback,
// so the two cannot drift apart unnoticed.
TEST_P(GraphicsFileFilterTest, ListsExactlyWhatAnImporterReads) {
  const FilterCase& c = GetParam();
  // A null type becomes 0, which leaves the decision to the name.
  const lumora::OSType type = c.type ? Code(c.type) : 0;
  EXPECT_EQ(vrx::geometry::HideNonGraphicsFile(Pascal(c.name).data(), type), c.hidden);
  // The chooser's callback passes the record's name and type.
  lumora::ChooserFileInfo info{};
  const auto name = Pascal(c.name);
  // The copy includes the length byte and is not bounded here, so a new row's name must fit the
  // record's name field. The record was zeroed, so what follows the name is zero.
  std::memcpy(info.file.name, name.data(), name.size());
  info.fileType = type;
  // The callback answers in the chooser's terms: 1 hides the file and 0 lists it.
  EXPECT_EQ(vrx::geometry::GraphicsFileFilter(&info), c.hidden ? 1 : 0);
}

// The extension is everything after the first dot, so "holiday.2024.jpg" is looked up as
// "2024.jpg" and stays hidden. Extensions match without regard to case, but types do not:
// "photo.JPG" is listed while the type "jpeg" matches no importer. A matching type wins over an
// unsuitable name, as with "notes.txt" of type "PNGf".
INSTANTIATE_TEST_SUITE_P(
    Files, GraphicsFileFilterTest,
    ::testing::Values(FilterCase{"UpperCaseExtension", "photo.JPG", nullptr, false},
                      FilterCase{"LowerCaseExtension", "photo.jpeg", nullptr, false},
                      FilterCase{"FourLetterExtension", "scan.TIFF", nullptr, false},
                      FilterCase{"TrailingBlanksOfTheName", "photo.png  ", nullptr, false},
                      FilterCase{"DiacriticsIgnored", "photo.jp\x8E", nullptr, false},  // jpé
                      FilterCase{"DotFirst", ".gif", nullptr, false},
                      FilterCase{"WholeRemainderAfterTheFirstDot", "archive.tar.gz", nullptr, true},
                      FilterCase{"ImageExtensionAfterASecondDot", "holiday.2024.jpg", nullptr,
                                 true},
                      FilterCase{"UnknownExtension", "notes.txt", nullptr, true},
                      FilterCase{"EmptyExtension", "photo.", nullptr, true},
                      FilterCase{"TypeMatchesWhateverTheName", "notes.txt", "PNGf", false},
                      FilterCase{"NoDotButAnImporterType", "scan", "TIFF", false},
                      FilterCase{"NoDotAndNoType", "scan", nullptr, true},
                      FilterCase{"NoDotAndAnotherType", "scan", "TEXT", true},
                      FilterCase{"TypeCaseMatters", "scan", "jpeg", true},
                      FilterCase{"EmptyName", "", nullptr, true}),
    [](const auto& info) { return info.param.label; });

// With no record there is nothing to judge, and the answer is the hiding one rather than a crash.
TEST(GraphicsFileFilter, ANullRecordIsHidden) {
  EXPECT_EQ(vrx::geometry::GraphicsFileFilter(nullptr), 1);
}

// The preview image chooser offers the scripted file through the filter.
class PreviewChooserTest : public ::testing::Test {
 protected:
  // The scripted answer is host state that outlives the fixture, so it is withdrawn here lest a
  // later test be answered by it.
  void TearDown() override {
    host::SetScriptedChooserAnswer(lumora::kScriptedChooserNone, nullptr);
  }
  // Installs the script before asking, since the chooser takes its answer from it. False means
  // nothing was chosen; a missing file leaves as a thrown ResultCode instead, so callers expecting
  // that need a try block.
  bool Choose(const lumora::FileSpec& offered, lumora::FileSpec* chosen) {
    EXPECT_EQ(host::SetScriptedChooserAnswer(lumora::kScriptedChooserChoose, &offered), 0);
    return vrx::flattener::ChoosePreviewImageFile(*chosen);
  }
  testing_support::TempDir dir_;
};

TEST_F(PreviewChooserTest, AListedFileIsChosen) {
  WriteFile(dir_ / "photo.JPG", "x");
  const lumora::FileSpec offered = SpecFor(dir_ / "photo.JPG");
  lumora::FileSpec chosen{};
  ASSERT_TRUE(Choose(offered, &chosen));
  // Compares the whole record, including the bytes after the name, so the chooser has to hand back
  // a complete copy.
  EXPECT_EQ(std::memcmp(&chosen, &offered, sizeof chosen), 0);
  EXPECT_EQ(host::LastChooserOutcome(), lumora::kChooserChose);
}

TEST_F(PreviewChooserTest, AFileTheFilterHidesIsRefusedAsNotChosen) {
  WriteFile(dir_ / "archive.tar.gz", "x");
  lumora::FileSpec chosen{};
  // A marker value: if a refused choice wrote to the caller's record, 77 would be gone.
  chosen.parID = 77;
  EXPECT_FALSE(Choose(SpecFor(dir_ / "archive.tar.gz"), &chosen));
  EXPECT_EQ(+chosen.parID, 77);
  EXPECT_EQ(host::LastChooserOutcome(), lumora::kChooserHidden);
}

TEST_F(PreviewChooserTest, AFileListedByItsTypeAlone) {
  const lumora::FileSpec spec = SpecFor(dir_ / "scan");
  // The creator comes before the type in this call, while the query below returns the type first.
  // The name "scan" has no dot, so only the type can get the file listed.
  ASSERT_EQ(host::CreateFileEntry(&spec, Code("ttxt"), Code("GIFf"), 0), 0);
  lumora::OSType type = 0;
  ASSERT_EQ(host::GetFileTypeAndCreator(&spec, &type, nullptr), 0);
  if (type != Code("GIFf")) GTEST_SKIP() << "this file system keeps no file types";
  lumora::FileSpec chosen{};
  EXPECT_TRUE(Choose(spec, &chosen));
}

TEST_F(PreviewChooserTest, AMissingFileIsThrownAsItsCode) {
  lumora::FileSpec chosen{};
  try {
    // The result is of no interest, because reaching the next line at all means that nothing was
    // thrown.
    Choose(SpecFor(dir_ / "gone.jpg"), &chosen);
    ADD_FAILURE() << "no code thrown";
  } catch (const vrx::ResultCode& r) {
    EXPECT_EQ(r.code, lumora::kFileNotFoundErr);
  }
}

TEST_F(PreviewChooserTest, WithoutScriptOrTerminalTheChooserFailsInsteadOfWaiting) {
  // Skipped only when both standard input and standard error are terminals, since the chooser
  // could then wait for a person.
  if (isatty(0) && isatty(2)) GTEST_SKIP() << "a person could answer on this terminal";
  ASSERT_EQ(host::SetScriptedChooserAnswer(lumora::kScriptedChooserNone, nullptr), 0);
  lumora::FileSpec chosen{};
  try {
    // Called directly, because Choose would install an answer first.
    vrx::flattener::ChoosePreviewImageFile(chosen);
    ADD_FAILURE() << "no code thrown";
  } catch (const vrx::ResultCode& r) {
    EXPECT_EQ(r.code, lumora::kNoEventSourceErr);
  }
  EXPECT_EQ(host::LastChooserOutcome(), lumora::kChooserNoAnswer);
}

TEST(ScriptedChooserAnswer, BadScriptsAreRefused) {
  // Only needs to be non-null: a choosing script requires a file, and a cancelling one must not
  // carry any.
  lumora::FileSpec spec{};
  EXPECT_EQ(host::SetScriptedChooserAnswer(9, nullptr), lumora::kParamErr);
  EXPECT_EQ(host::SetScriptedChooserAnswer(lumora::kScriptedChooserChoose, nullptr),
            lumora::kParamErr);
  EXPECT_EQ(host::SetScriptedChooserAnswer(lumora::kScriptedChooserCancel, &spec),
            lumora::kParamErr);
}

}  // namespace
}  // namespace flattener_test
