// The dialog item functions on the Flattener's dialog built from its own
// resources: controls enabled and disabled, values and texts by item
// number, the flashed button, and the group frame drawn into the dialog's
// port with and without a title across its top edge.
#include "model/dialog_items.h"

#include <gtest/gtest.h>
#include <lumora/dialogs.h>
#include <lumora/result_codes.h>

#include "dialog_fixtures.h"
#include "host/host_ops.h"

namespace dialog_test {
namespace {

namespace host = vrx::host;
namespace model = vrx::model;

// The item numbers in these tests are positions in this dialog's item list, so reordering that
// list changes what each test addresses.
constexpr std::int16_t kFlattenerDialog = -19550;

class DialogItems : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body but still call TearDown, which is why
  // TearDown checks the dialog for null.
  void SetUp() override {
    dialog = host::NewDialogFromResource(kFlattenerDialog, nullptr, lumora::kInFrontOfAllWindows);
    ASSERT_NE(dialog, nullptr) << host::LastDialogError();
  }
  void TearDown() override {
    if (dialog) host::DisposeDialogWindow(dialog);
  }

  // Reads the item's handle back from the dialog and takes it for a control. That holds only for
  // control items: for a text the same handle leads to the string, and for a user item it is the
  // drawing procedure.
  lumora::ControlRef Control(std::int16_t item) {
    std::int16_t kind = 0;
    lumora::Handle handle = nullptr;
    lumora::Rect rect{};
    host::GetDialogItemInfo(dialog, item, &kind, &handle, &rect);
    return reinterpret_cast<lumora::ControlRef>(handle);
  }

  // Being a member, this is constructed before SetUp and destroyed after TearDown, so the
  // component's resources are in place for the dialog's whole life.
  ComponentResources resources_{kFlattener};
  lumora::DialogRef dialog = nullptr;
};

TEST_F(DialogItems, EnableDialogItemMakesTheControlInactiveAndActiveAgain) {
  // One of each kind: the OK button, the blur item that flips, and a size radio button.
  for (std::int16_t item : {1, 6, 8}) {
    model::EnableDialogItem(dialog, item, false);
    EXPECT_EQ(host::GetControlHighlight(Control(item)), lumora::kControlInactive) << item;
    model::EnableDialogItem(dialog, item, true);
    EXPECT_EQ(host::GetControlHighlight(Control(item)), 0) << item;
  }
}

TEST_F(DialogItems, ValuesAreSetReadAndFlipped) {
  // The value is written through the model and read both from the control itself and through the
  // model, so a matching mistake in setter and getter would still show.
  model::SetDialogItemValue(dialog, 6, 1);
  EXPECT_EQ(host::GetControlValueOf(Control(6)), 1);
  EXPECT_EQ(model::GetDialogItemValue(dialog, 6), 1);
  model::FlipDialogItem(dialog, 6);
  EXPECT_EQ(model::GetDialogItemValue(dialog, 6), 0);
  model::FlipDialogItem(dialog, 6);
  EXPECT_EQ(model::GetDialogItemValue(dialog, 6), 1);
}

TEST_F(DialogItems, ItemsWithoutAControlReadZeroAndIgnoreChanges) {
  // Item 4 is a text and 12 the frame's user item; 0 lies below the first item, since items count
  // from 1. The changes must simply return, and reading must give 0 although 1 was set.
  for (std::int16_t item : {4, 12, 0, 13, 400}) {
    model::SetDialogItemValue(dialog, item, 1);
    model::EnableDialogItem(dialog, item, false);
    EXPECT_EQ(model::GetDialogItemValue(dialog, item), 0) << item;
  }
}

TEST_F(DialogItems, SetDialogItemTextReplacesTheText) {
  // A Pascal string: the first byte is the length, 0x0b = 11, for the 11 characters of "JPEG
  // Normal". The hex escape ends before the J, which is no hex digit.
  const std::uint8_t text[] = "\x0bJPEG Normal";
  model::SetDialogItemText(dialog, 4, text);
  std::int16_t kind = 0;
  lumora::Handle handle = nullptr;
  lumora::Rect rect{};
  host::GetDialogItemInfo(dialog, 4, &kind, &handle, &rect);
  // Room for the length byte and the 255 characters it can count at most.
  std::uint8_t back[256] = {0};
  host::GetDialogItemString(handle, back);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back + 1), back[0]), "JPEG Normal");
}

TEST_F(DialogItems, FlashDialogButtonPressesForTenTicksAndReleases) {
  const std::uint32_t before = host::TickCount();
  model::FlashDialogButton(dialog, 1);
  // Unsigned subtraction gives the elapsed ticks even if the counter wraps between the two
  // readings.
  EXPECT_GE(host::TickCount() - before, 10u);
  EXPECT_EQ(host::GetControlHighlight(Control(1)), 0);
}

TEST_F(DialogItems, FlashDialogButtonOnAnItemWithoutControlDoesNothing) {
  const std::int32_t beeps = host::CountBeeps();
  model::FlashDialogButton(dialog, 4);
  model::FlashDialogButton(dialog, 40);
  EXPECT_EQ(host::GetControlHighlight(Control(1)), 0);
  EXPECT_EQ(host::CountBeeps(), beeps);
}

TEST_F(DialogItems, InstallGroupFrameTakesUserItemsOnly) {
  const lumora::ProcAddress proc = model::InstallGroupFrame(dialog, 12);
  EXPECT_EQ(proc, reinterpret_cast<lumora::ProcAddress>(&model::DrawGroupFrame));
  std::int16_t kind = 0;
  lumora::Handle handle = nullptr;
  lumora::Rect rect{};
  host::GetDialogItemInfo(dialog, 12, &kind, &handle, &rect);
  // A user item keeps its drawing procedure where other items keep their handle, so the installed
  // procedure is read back through the handle.
  EXPECT_EQ(reinterpret_cast<lumora::ProcAddress>(handle), proc);
  EXPECT_EQ(rect.top, 14);
  EXPECT_EQ(rect.right, 350);
  // Text and control items are refused with null. Storing a procedure there would overwrite the
  // handle they need, which the last check rules out for item 6.
  EXPECT_EQ(model::InstallGroupFrame(dialog, 4), nullptr);
  EXPECT_EQ(model::InstallGroupFrame(dialog, 6), nullptr);
  EXPECT_EQ(Control(6) != nullptr, true) << "a control keeps its handle";
}

// The frame of item 12 (14, 9, 161, 350) drawn alone into the erased port.
class GroupFrame : public DialogItems {
 protected:
  // Erases the whole dialog, then makes the earlier port current before drawing, so the frame
  // shows up only if DrawGroupFrame switches to the dialog's port itself. The dialog's port is
  // current again at the end because Pixel reads from the current port.
  void DrawFrameAlone() {
    host::GetCurrentPort(&before_);
    host::SetCurrentPort(reinterpret_cast<lumora::GWorldPtr>(dialog));
    lumora::GWorldPtr port = nullptr;
    host::GetCurrentPort(&port);
    host::GetPortBoundsRect(port, &portRect_);
    host::ClipToRect(&portRect_);
    host::EraseRectangle(&portRect_);
    host::SetCurrentPort(before_);
    model::DrawGroupFrame(dialog, 12);
    host::SetCurrentPort(reinterpret_cast<lumora::GWorldPtr>(dialog));
  }
  lumora::RGBColor Pixel(std::int16_t h, std::int16_t v) {
    lumora::RGBColor c{};
    host::GetPixelColor(h, v, &c);
    return c;
  }
  static bool Same(lumora::RGBColor a, lumora::RGBColor b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
  }
  // The point (200, 120) lies well inside the frame and serves as the background sample, so the
  // test needs no fixed background colour.
  bool Framed(std::int16_t h, std::int16_t v) {
    const lumora::RGBColor c = Pixel(h, v), background = Pixel(200, 120);
    return !Same(c, background);
  }
  // The saved port has to be current again before the base class disposes of the dialog, whose
  // port was current until now.
  void TearDown() override {
    host::SetCurrentPort(before_);
    DialogItems::TearDown();
  }

  lumora::GWorldPtr before_ = nullptr;
  lumora::Rect portRect_{};
};

TEST_F(GroupFrame, ATitleAcrossTheTopEdgeBreaksIt) {
  DrawFrameAlone();
  EXPECT_EQ(portRect_.bottom - portRect_.top, 200);
  EXPECT_EQ(portRect_.right - portRect_.left, 360);
  // The title, item 11, covers 5, 15, 22, 135.
  for (std::int16_t h : {20, 60, 134}) EXPECT_FALSE(Framed(h, 14)) << h;
  // The title's rectangle runs from column 15 up to but not including 135 and crosses row 14.
  // Columns 14 and 135 are therefore the last and first framed ones around the gap.
  for (std::int16_t h : {10, 14, 135, 200, 349}) EXPECT_TRUE(Framed(h, 14)) << h;
  // The other edges are whole; a gray, neither black nor white.
  for (std::int16_t h : {9, 60, 200, 349}) EXPECT_TRUE(Framed(h, 160)) << h;
  // Right and bottom lie outside a rectangle, so the frame's 350 and 161 put its last column at
  // 349 and its last row at 160.
  for (std::int16_t v : {14, 20, 100, 160}) {
    EXPECT_TRUE(Framed(9, v)) << v;
    EXPECT_TRUE(Framed(349, v)) << v;
  }
  const lumora::RGBColor edge = Pixel(200, 160);
  EXPECT_FALSE(Same(edge, lumora::RGBColor{0, 0, 0}));
  // Inside and outside the frame nothing is drawn.
  EXPECT_FALSE(Framed(100, 100));
  EXPECT_FALSE(Framed(5, 100));
  EXPECT_FALSE(Framed(100, 170));
}

TEST_F(GroupFrame, ATitleBesideTheFrameLeavesItWhole) {
  std::int16_t kind = 0;
  lumora::Handle handle = nullptr;
  lumora::Rect rect{};
  // The kind and handle are read first because SetDialogItemInfo takes them together with the
  // rectangle; only the rectangle is to change.
  host::GetDialogItemInfo(dialog, 11, &kind, &handle, &rect);
  // Top 165 is below the frame's bottom of 161, while the columns stay 15 to 135, so only the
  // height decides that the edge is whole.
  const lumora::Rect away{165, 15, 180, 135};
  host::SetDialogItemInfo(dialog, 11, kind, handle, &away);
  DrawFrameAlone();
  for (std::int16_t h : {9, 20, 60, 134, 200, 349}) EXPECT_TRUE(Framed(h, 14)) << h;
}

TEST_F(GroupFrame, PortAndClipRegionAreGivenBack) {
  DrawFrameAlone();
  // A clip of its own in the dialog's port, which the frame must not keep.
  const lumora::Rect small{0, 0, 50, 50};
  // The clip is smaller than the frame, so drawing under a wider clip without restoring it would
  // show in the bounds read below.
  host::ClipToRect(&small);
  lumora::GWorldPtr current = nullptr;
  host::GetCurrentPort(&current);
  model::DrawGroupFrame(dialog, 12);
  lumora::GWorldPtr after = nullptr;
  host::GetCurrentPort(&after);
  EXPECT_EQ(after, current);
  lumora::RgnHandle clip = host::NewRegion();
  host::GetClipRegion(clip);
  lumora::Rect bounds{};
  host::GetRegionBounds(clip, &bounds);
  host::DisposeRegion(clip);
  EXPECT_EQ(bounds.bottom, 50);
  EXPECT_EQ(bounds.right, 50);
}

}  // namespace
}  // namespace dialog_test
