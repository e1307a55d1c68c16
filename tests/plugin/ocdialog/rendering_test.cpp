// The dialog as text, printed for a reviewer: every item of the item list
// at its place with its text.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "dialog_fixtures.h"
#include "objectcompressor/settings_dialog.h"

namespace ocdialog_test {
namespace {

// Runs the dialog once on a shared object movie with a script that takes a snapshot and then
// clicks item 2, and checks the text picture against a table. A row passes when its text lies
// within the cells of its rectangle and also in the line listing its item.
struct PlacedText {
  int item;
  lumora::Rect rect;  // of the item list
  std::string text;
};

TEST(OcDialogRendering, ShowsEveryItemAtItsPlace) {
  const ObjectMovieFile& file = SharedObjectMovie();
  Compressor compressor;
  OpenMovie movie{file.path};
  const DialogRun run = RunDialog(compressor, movie.movie, "snapshot; click 2");
  // The script leaves through item 2, Cancel, and that too ends with result 0.
  ASSERT_EQ(run.result, 0);
  const std::vector<std::string> snapshots = Snapshots(run.transcript);
  ASSERT_EQ(snapshots.size(), 1u);
  const std::string& snapshot = snapshots[0];
  std::cout << snapshot << std::flush;

  EXPECT_EQ(snapshot.rfind("Dialog \"Orvi Object Compression Settings\"", 0), 0u);
  // Read back from the snapshot, so the row for item 6 checks where this text stands and not which
  // number it shows.
  const std::string dataSize = ItemText(snapshot, vrx::objectcompressor::kTargetSizeItem);
  const PlacedText texts[] = {
      {1, {180, 225, 200, 290}, "OK"},         {2, {180, 125, 200, 190}, "Cancel"},
      {3, {107, 17, 128, 134}, "Compression"}, {4, {53, 140, 73, 220}, " 5 X 5 "},
      {6, {22, 144, 39, 214}, dataSize},       {7, {56, 22, 76, 64}, "Block"},
      {8, {24, 22, 44, 104}, "Target Size"},   {9, {22, 222, 41, 277}, "KBytes"},
  };
  for (const PlacedText& t : texts) {
    EXPECT_NE(CellsOf(snapshot, t.rect).find(t.text), std::string::npos)
        << "item " << t.item << " \"" << t.text << "\" is not within its rectangle";
    EXPECT_NE(ItemLine(snapshot, t.item).find(t.text), std::string::npos)
        << "item " << t.item << ": " << ItemLine(snapshot, t.item);
  }
  EXPECT_FALSE(ItemLine(snapshot, 5).empty()) << "no line for the summary item";
  // Item 9 is the last: a tenth has no line.
  EXPECT_TRUE(ItemLine(snapshot, 10).empty());
}

}  // namespace
}  // namespace ocdialog_test
