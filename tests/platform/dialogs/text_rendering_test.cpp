// The dialog as text: items at their cells with their states, user items
// from what their procedures drew into the dialog's port, and the
// transcript the script's snapshots fill.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include "dialogs/dialog_model.h"
#include "platform/dialogs/dialog_fixture.h"

namespace dialog_test {
namespace {

using namespace lumora;
namespace dlg = lumora::platform::dialogs;

// Checks a dialog's text form in three shapes: the full rendering, the grid of cells behind it,
// and the transcript that snapshots build up. A user item's procedure draws into the dialog's
// port, and the layout turns those pixels into '#' cells or, for drawn text, into characters. The
// expected positions follow from cells 6 pixels wide and 12 high. Two short tests at the end cover
// beeps and ticks. This helper splits at line ends and drops a last piece that has none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return lines;
}

// Frames the item's rectangle in the dialog's port, as a group box would.
void FrameItem(DialogRef dialog, std::int16_t item) {
  // The current port is shared by all drawing, so it is saved here and put back at the end.
  GWorldPtr saved = nullptr;
  ops::GetCurrentPort(&saved);
  ops::SetCurrentPort(reinterpret_cast<GWorldPtr>(dialog));
  std::int16_t kind = 0;
  Handle h = nullptr;
  Rect r{};
  ops::GetDialogItemInfo(dialog, item, &kind, &h, &r);
  ops::FrameRectangle(&r);
  ops::SetCurrentPort(saved);
}

TEST_F(PluginDialogs, FlattenerRenderingShowsEveryItemAtItsPlace) {
  DialogRef d = Open(kFlattenerDialog);
  ASSERT_NE(d, nullptr);
  ops::SetControlValueOf(ControlOf(d, 6), 1);
  ops::SetControlValueOf(ControlOf(d, 8), 1);
  ops::SetControlHighlight(ControlOf(d, 3), kControlInactive);
  const std::string text = Render(d);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_GE(lines.size(), 2u + 17 + 1 + 12);
  EXPECT_EQ(lines[0], "Dialog \"Flatten Settings\" (360 x 200)");
  EXPECT_EQ(lines[1], "+" + std::string(60, '-') + "+");
  EXPECT_EQ(lines[19], lines[1]);
  // Rows 8 and 15 of the cells (lines 10 and 17): the size group and the
  // buttons.
  EXPECT_EQ(lines[10].substr(1 + 5, 5), "Size:");
  // The 1 skips the left border. Only ten characters are compared, so the label ends early here.
  EXPECT_EQ(lines[10].substr(1 + 12, 10), "(*) Quarte");
  EXPECT_EQ(lines[10].substr(1 + 25, 8), "( ) Half");
  EXPECT_EQ(lines[10].substr(1 + 41, 8), "[x] Blur");
  EXPECT_NE(lines[17].find("< OK >"), std::string::npos);
  EXPECT_NE(lines[17].find("< Cancel >"), std::string::npos);
  // The three escaped bytes are the UTF-8 form of an ellipsis.
  EXPECT_NE(text.find("  3 button inactive value=0 \"Settings\xE2\x80\xA6\"\n"), std::string::npos);
  EXPECT_NE(text.find("  5 static disabled \"\"\n"), std::string::npos);
  EXPECT_NE(text.find("  6 checkbox value=1 \"Blur\"\n"), std::string::npos);
  EXPECT_NE(text.find("  12 user\n"), std::string::npos);
  EXPECT_EQ(text.find('#'), std::string::npos) << "no drawing procedure yet";
}

TEST_F(PluginDialogs, UserItemsShowWhatTheirProceduresDrew) {
  DialogRef d = Open(kFlattenerDialog);
  ASSERT_NE(d, nullptr);
  // Bottom and right are exclusive, so the frame's last pixels are 160 down and 349 across.
  // Divided by 12 and 6, the edges fall in rows 14/12 = 1 and 160/12 = 13 and columns 9/6 = 1 and
  // 349/6 = 58.
  Rect r{14, 9, 161, 350};
  // For a user item the handle slot carries its drawing procedure, so FrameItem must keep the
  // dialog and item number parameters.
  ops::SetDialogItemInfo(d, 12, kUserDialogItem, reinterpret_cast<Handle>(&FrameItem), &r);
  const dlg::CellGrid grid = dlg::LayoutDialogCells(*dlg::LiveDialog(d));
  // 200 pixels at 12 per row is 16.7, rounded up to 17; 360 at 6 per column is 60.
  ASSERT_EQ(grid.rows, 17);
  ASSERT_EQ(grid.columns, 60);
  // The frame's edges: rows 1 and 13, columns 1 and 58.
  EXPECT_EQ(grid.lines[13].substr(1, 58), std::string(58, '#'));
  EXPECT_EQ(grid.lines[5][1], '#');
  EXPECT_EQ(grid.lines[5][58], '#');
  EXPECT_EQ(grid.lines[5][30], ' ') << "inside the frame nothing was drawn";
  EXPECT_EQ(grid.itemAt[13][20], 12);
  // "Create Preview" sits on the top edge.
  EXPECT_EQ(grid.lines[1].substr(2, 18), "[ ] Create Preview");
  // The check box owns the cells it covers, though the frame runs through them; further along the
  // same row the frame shows again.
  EXPECT_EQ(grid.itemAt[1][2], 11);
  EXPECT_EQ(grid.lines[1][40], '#');
  // Drawing the dialog leaves the frame in its own port.
  dlg::DrawDialog(*dlg::LiveDialog(d));
  GWorldPtr saved = nullptr;
  ops::GetCurrentPort(&saved);
  ops::SetCurrentPort(reinterpret_cast<GWorldPtr>(d));
  RGBColor c{};
  // The point is given across, then down. 160 is the frame's bottom line, so black; 120 is inside
  // it, so white.
  ops::GetPixelColor(200, 160, &c);
  EXPECT_EQ(c.red, 0);
  ops::GetPixelColor(200, 120, &c);
  EXPECT_EQ(c.red, 0xFFFF);
  ops::SetCurrentPort(saved);
}

// Frames the item and writes three lines of text inside it.
void FramedText(DialogRef dialog, std::int16_t item) {
  ops::SetCurrentPort(reinterpret_cast<GWorldPtr>(dialog));
  std::int16_t kind = 0;
  Handle h = nullptr;
  Rect r{};
  ops::GetDialogItemInfo(dialog, item, &kind, &h, &r);
  ops::FrameRectangle(&r);
  Rect inside = r;
  // The inset moves the box to 87 down and 146 across, so the text starts in row 7, column 24,
  // clear of the frame in column 23. It leaves 158 pixels of width, and the text wraps after "12".
  ops::InsetRectangle(&inside, 4, 4);
  const std::string text = "Photo, Normal quality; 12 frames, done";
  ops::DrawTextInBox(text.data(), static_cast<std::int32_t>(text.size()), &inside, 0);
}

TEST_F(PluginDialogs, TextThatUserItemsDrawShowsAsText) {
  DialogRef d = Open(kObjectDialog);
  ASSERT_NE(d, nullptr);
  Rect r{83, 142, 160, 308};
  ops::SetDialogItemInfo(d, 5, kUserDialogItem | kDisabledDialogItem,
                         reinterpret_cast<Handle>(&FramedText), &r);
  const dlg::CellGrid grid = dlg::LayoutDialogCells(*dlg::LiveDialog(d));
  // Lines 10 pixels apart take one row of cells each, from the first.
  EXPECT_EQ(grid.lines[7].substr(24, 26), "Photo, Normal quality; 12 ");
  EXPECT_EQ(grid.lines[8].substr(24, 13), "frames, done ");
  EXPECT_EQ(grid.itemAt[7][24], 5);
  // Cells are taller than the line spacing, so a text line could be picked up by two rows; the
  // blank row guards against that.
  EXPECT_EQ(grid.lines[9].substr(24, 27), std::string(27, ' ')) << "nothing read twice";
  // The frame stays drawn cells.
  EXPECT_EQ(grid.lines[6].substr(23, 28), std::string(28, '#'));
  EXPECT_EQ(grid.lines[13][23], '#');
  EXPECT_EQ(grid.lines[8][23], '#');
  EXPECT_EQ(grid.lines[8][51], '#');
}

TEST_F(PluginDialogs, ObjectDialogShowsItsPopupAndEditText) {
  DialogRef d = Open(kObjectDialog);
  ASSERT_NE(d, nullptr);
  ops::SetControlValueOf(ControlOf(d, 4), 3);
  // The first byte is the length, not a character.
  const std::uint8_t kb[] = {4, '1', '2', '3', '4'};
  ops::SetDialogItemString(HandleOf(d, 6), kb);
  const std::vector<std::string> lines = Lines(Render(d));
  // Row 2 holds the edit text, row 5 the pop-up.
  EXPECT_EQ(lines[4].substr(1 + 24, 11), "[1234     ]");
  EXPECT_EQ(lines[7].substr(1 + 23, 10), "[ 5 X 5 v]");
  EXPECT_NE(lines[4].find("Target Size"), std::string::npos);
}

TEST_F(PluginDialogs, SnapshotsFillTheTranscript) {
  DialogRef d = Open(kSplitterDialog);
  ASSERT_NE(d, nullptr);
  ops::SetDialogDefaultButton(d, 1);
  // The first Run takes one snapshot and ends at the click. The second snapshot waits for the next
  // Run, after the value is set to 1, so the two pictures differ.
  ASSERT_EQ(ops::SetDialogEventScript("snapshot; click 3; snapshot; key return"), kNoErr);
  std::int16_t hit = Run();
  EXPECT_EQ(hit, 3);
  ops::SetControlValueOf(ControlOf(d, 3), 1);
  EXPECT_EQ(Run(), 1);
  // With no buffer the call only returns the length; the extra byte below is for the closing zero.
  const BlockSize n = ops::GetDialogTranscript(nullptr, 0);
  std::string transcript(static_cast<std::size_t>(n) + 1, '\0');
  ASSERT_EQ(ops::GetDialogTranscript(transcript.data(), n + 1), n);
  transcript.resize(static_cast<std::size_t>(n));
  // Rebuilds both pictures by setting the value back to 0 and then to 1; the transcript joins them
  // with nothing between.
  EXPECT_EQ(transcript, [&] {
    ops::SetControlValueOf(ControlOf(d, 3), 0);
    std::string before = Render(d);
    ops::SetControlValueOf(ControlOf(d, 3), 1);
    return before + Render(d);
  }());
  char small[8];
  // A short buffer gets 7 characters and a zero, yet the full length is still returned, so a
  // caller can tell that text was cut.
  EXPECT_EQ(ops::GetDialogTranscript(small, sizeof small), n);
  EXPECT_EQ(std::string(small), transcript.substr(0, 7));
  ops::ClearDialogTranscript();
  EXPECT_EQ(ops::GetDialogTranscript(nullptr, 0), 0);
}

TEST_F(PluginDialogs, RenderingAStaleDialogGivesNothing) {
  DialogRef d = ops::NewDialogFromResource(kSplitterDialog, nullptr, kInFrontOfAllWindows);
  ops::DisposeDialogWindow(d);
  // Filled beforehand so that the zero checked below proves the call cleared it.
  char buffer[4] = "xy";
  EXPECT_EQ(ops::RenderDialogText(d, buffer, sizeof buffer), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(ops::LastDialogError(), kNoDialogErr);
}

TEST(Beeps, AreCounted) {
  // The count runs on for the whole program, so only the difference is compared.
  const std::int32_t before = ops::CountBeeps();
  ops::Beep(3);
  EXPECT_EQ(ops::CountBeeps(), before + 3);
}

TEST(Ticks, WaitTicksWaitsAtLeastThatLong) {
  const std::uint32_t start = ops::TickCount();
  std::uint32_t final = 0;
  ops::WaitTicks(3, &final);
  // The wait may overrun, so an exact match would fail at times.
  EXPECT_GE(final, start + 3);
  EXPECT_GE(ops::TickCount(), final);
}

}  // namespace
}  // namespace dialog_test
