// The text renderings of the Flattener's and the Splitter's dialogs, printed
// for a reviewer, with every text of their 'DITL' in the cell grid on the
// rows its rectangle covers and in the item list.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_fixtures.h"
#include "host/host_ops.h"

namespace dialog_test {
namespace {

namespace host = vrx::host;

struct RenderCase {
  const char* name;
  const char* manufacturer;
  std::int16_t dialogId;
  const char* title;
};
void PrintTo(const RenderCase& c, std::ostream* os) {
  *os << c.name;
}

// The grid's lines (between the frame lines), without the frame.
std::vector<std::string> GridRows(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream lines(text);
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("+-", 0) == 0) {
      if (inside) break;
      inside = true;
      continue;
    }
    if (inside && line.size() >= 2 && line.front() == '|')
      rows.push_back(line.substr(1, line.size() - 2));
  }
  return rows;
}

// A grid row with one byte per cell: the characters shown in UTF-8 ("…")
// become '?'.
std::string Cells(const std::string& row) {
  std::string cells;
  for (const char ch : row) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80 || c >= 0xC0) cells += c < 0x80 ? ch : '?';
  }
  return cells;
}

// The rendering shows the platform's text; "…" (0xC9 in the resources) may
// be shown as "..." or in UTF-8.
bool Contains(const std::string& haystack, const std::string& text) {
  if (haystack.find(text) != std::string::npos) return true;
  for (const char* ellipsis : {"...", "\xE2\x80\xA6", "."}) {
    std::string shown = text;
    for (std::size_t at; (at = shown.find('\xC9')) != std::string::npos;)
      shown.replace(at, 1, ellipsis);
    if (haystack.find(shown) != std::string::npos) return true;
  }
  return false;
}

class DialogRendering : public DialogTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(DialogRendering, ShowsEveryItemOfTheDitlAtItsPlace) {
  const RenderCase& c = GetParam();
  Instance component(c.manufacturer);
  Script("snapshot; click 2");
  lumora::Boolean cancelled = 0;
  component.RunDialog(nullptr, &cancelled);
  const std::vector<Snapshot> shots = Snapshots();
  ASSERT_EQ(shots.size(), 1u);
  const Snapshot& shot = shots[0];
  std::cout << "---- " << c.name << " settings dialog ----\n" << shot.text << std::endl;

  EXPECT_EQ(shot.text.rfind(std::string("Dialog \"") + c.title + "\"", 0), 0u);
  ComponentResources own(c.manufacturer);
  const std::vector<DitlItem> ditl = ReadDitl(c.dialogId);
  ASSERT_FALSE(ditl.empty());
  const std::vector<std::string> rows = GridRows(shot.text);
  ASSERT_FALSE(rows.empty());
  for (std::size_t n = 0; n < ditl.size(); ++n) {
    const DitlItem& item = ditl[n];
    const int number = int(n) + 1;
    ASSERT_TRUE(shot.items.count(number)) << "item " << number << " is not listed";
    EXPECT_EQ(shot.items.at(number).disabled, item.disabled) << "item " << number;
    if (item.text.empty()) continue;
    EXPECT_TRUE(Contains(shot.items.at(number).text, item.text)) << "item " << number;
    // On one of the rows its rectangle covers.
    bool found = false;
    const int first = item.rect.top / 12, last = (item.rect.bottom - 1) / 12;
    for (int row = first; row <= last && row < int(rows.size()); ++row)
      found = found || Contains(rows[std::size_t(row)], item.text);
    EXPECT_TRUE(found) << "item " << number << " \"" << item.text << "\" not on rows " << first
                       << ".." << last;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogRendering,
    ::testing::Values(RenderCase{"Flattener", kFlattener, -19550, "Flatten Settings"},
                      RenderCase{"Splitter", kSplitter, -19560, "Flatten Settings"}),
    [](const auto& info) { return info.param.name; });

class FlattenerGroupFrame : public DialogTest {};

TEST_F(FlattenerGroupFrame, FramesThePreviewItemsAroundTheirTitle) {
  Instance flattener(kFlattener);
  Script("snapshot; click 2");
  lumora::Boolean cancelled = 0;
  flattener.RunDialog(nullptr, &cancelled);
  const std::vector<Snapshot> shots = Snapshots();
  ASSERT_EQ(shots.size(), 1u);
  std::vector<std::string> rows = GridRows(shots[0].text);
  for (std::string& row : rows) row = Cells(row);
  // Item 12 spans 14, 9, 161, 350: cell rows 1 to 13, columns 1 to 58.
  ASSERT_GE(rows.size(), 14u);
  EXPECT_EQ(rows[13].substr(1, 58), std::string(58, '#'));
  for (std::size_t row = 2; row < 13; ++row) {
    EXPECT_EQ(rows[row][1], '#') << row;
    EXPECT_EQ(rows[row][58], '#') << row;
  }
  // The top edge stops where the title stands and goes on after it.
  const std::size_t title = rows[1].find("Create Preview");
  ASSERT_NE(title, std::string::npos);
  EXPECT_EQ(rows[1][1], '#');
  // The title's rectangle (15 .. 135) ends two cells after its text; the
  // frame starts in the cell the rectangle ends in.
  EXPECT_EQ(rows[1].substr(title + 14, 3), "  #");
  EXPECT_EQ(rows[1][58], '#');
}

TEST(DialogRenderingDirect, RenderDialogTextGivesTheSameTextAsASnapshotWould) {
  ComponentResources own(kFlattener);
  lumora::DialogRef dialog =
      host::NewDialogFromResource(-19560, nullptr, lumora::kInFrontOfAllWindows);
  ASSERT_NE(dialog, nullptr);
  const lumora::BlockSize size = host::RenderDialogText(dialog, nullptr, 0);
  std::string text(std::size_t(size) + 1, '\0');
  EXPECT_EQ(host::RenderDialogText(dialog, text.data(), lumora::BlockSize(text.size())), size);
  text.resize(std::size_t(size));
  host::DisposeDialogWindow(dialog);
  const Snapshot shot = ParseSnapshot(text);
  EXPECT_EQ(shot.items.size(), 9u);
  EXPECT_TRUE(Contains(shot.items.at(4).text, "Overwrite files with matching names"));
}

}  // namespace
}  // namespace dialog_test
