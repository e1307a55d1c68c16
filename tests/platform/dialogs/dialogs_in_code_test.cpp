// Dialogs the platform builds in code (compression settings, the file
// chooser): items from specs, run like any other dialog.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include "core/ops.h"
#include "dialogs/dialog_model.h"

namespace {

using namespace lumora;
namespace dlg = lumora::platform::dialogs;
namespace ops = lumora::platform::ops;

// Builds a fresh seven-item dialog from specs before each DialogInCode test, then checks the
// items' state, a scripted run and the rendered text. The helpers reach an item by number through
// GetDialogItemInfo, whose handle stands for a control or for an item's text. The event script
// lives outside the dialog, so both SetUp and TearDown clear it to keep one test's events out of
// the next. The last test stands apart and checks only bounds that creation refuses.
class DialogInCode : public ::testing::Test {
 protected:
  void SetUp() override {
    ops::SetDialogEventScript(nullptr);
    // An item's number is its place in this list, counted from 1, so the pop-up is 3, the check
    // box 4 and the edit texts 5 and 6. Inserting a spec before others shifts the numbers used in
    // the tests.
    dialog_ = dlg::CreateDialogFromItems(
        Rect{50, 50, 170, 290}, "Settings",
        {
            {kButtonDialogItem, false, {90, 170, 110, 230}, "OK"},
            {kButtonDialogItem, false, {90, 90, 110, 160}, "Cancel"},
            {kControlDialogItem, false, {10, 10, 30, 130}, "", 1009, {"JPEG", "PNG", "Raw"}, 2},
            {kCheckBoxDialogItem, false, {40, 10, 58, 130}, "Key frames", 0, {}, 1},
            {kEditTextDialogItem, false, {64, 10, 80, 60}, "15"},
            {kEditTextDialogItem, false, {64, 80, 80, 130}, "30"},
            {kStaticTextDialogItem, true, {64, 140, 80, 230}, "fps"},
        });
    ASSERT_NE(dialog_, nullptr) << ops::LastDialogError();
  }
  void TearDown() override {
    ops::DisposeDialogWindow(dialog_);
    ops::SetDialogEventScript(nullptr);
  }

  ControlRef ControlOf(std::int16_t item) {
    Handle h = nullptr;
    ops::GetDialogItemInfo(dialog_, item, nullptr, &h, nullptr);
    return reinterpret_cast<ControlRef>(h);
  }
  // The text comes back as a length byte followed by the characters, so 256 bytes hold the longest
  // one, 255 characters.
  std::string TextOf(std::int16_t item) {
    Handle h = nullptr;
    ops::GetDialogItemInfo(dialog_, item, nullptr, &h, nullptr);
    std::uint8_t s[256];
    ops::GetDialogItemString(h, s);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
  }
  std::int16_t Run() {
    std::int16_t hit = 0;
    ops::RunModalDialog(nullptr, &hit);
    return hit;
  }

  DialogRef dialog_ = nullptr;
};

TEST_F(DialogInCode, ItemsTakeTheirSpecs) {
  EXPECT_EQ(ops::CountDialogItems(dialog_), 7);
  EXPECT_EQ(ops::GetControlValueOf(ControlOf(3)), 2);
  // The maximum follows from the number of menu entries; the value 2 picks the second, counted
  // from 1.
  EXPECT_EQ(ops::GetControlMaximumOf(ControlOf(3)), 3);
  EXPECT_EQ(ops::GetControlValueOf(ControlOf(4)), 1);
  EXPECT_EQ(TextOf(5), "15");
  std::int16_t kind = 0;
  ops::GetDialogItemInfo(dialog_, 7, &kind, nullptr, nullptr);
  EXPECT_EQ(kind, kStaticTextDialogItem | kDisabledDialogItem);
  EXPECT_FALSE(ops::IsWindowShown(dialog_));
  EXPECT_EQ(dlg::FrontDialog(), dialog_);
}

TEST_F(DialogInCode, TabMovesTypingToTheNextEditText) {
  ops::SetDialogCancelButton(dialog_, 2);
  // Typing starts in item 5. The first Tab moves to 6, so 5 turns "30" into "305"; two more Tabs
  // go to 5 and back, and the backspace restores "30". Tabs report no hit, so each Run returns at
  // the next edit, click or choice.
  ASSERT_EQ(ops::SetDialogEventScript("key tab; type 5; key tab; key tab; key backspace; click 5; "
                                      "type 0; choose 3 3; key escape"),
            kNoErr);
  EXPECT_EQ(Run(), 6);
  EXPECT_EQ(TextOf(6), "305");
  EXPECT_EQ(Run(), 6) << "Tab wraps around to the first edit text and back";
  EXPECT_EQ(TextOf(6), "30");
  EXPECT_EQ(Run(), 5);
  EXPECT_EQ(Run(), 5);
  EXPECT_EQ(TextOf(5), "150");
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(ops::GetControlValueOf(ControlOf(3)), 3);
  EXPECT_EQ(Run(), 2);
  // A script that runs out also answers the cancel button, but sets an error; kNoErr shows that
  // the last 2 came from Escape.
  EXPECT_EQ(ops::LastDialogError(), kNoErr);
}

TEST_F(DialogInCode, RenderingShowsThePopupChoiceAndChecks) {
  const std::string text = [&] {
    std::string s(2048, '\0');
    s.resize(static_cast<std::size_t>(ops::RenderDialogText(dialog_, s.data(), 2048)));
    return s;
  }();
  EXPECT_NE(text.find("| [PNGv]"), std::string::npos) << text;
  EXPECT_NE(text.find("[x] Key frames"), std::string::npos) << text;
  EXPECT_NE(text.find("  3 popup value=2 \"PNG\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  7 static disabled \"fps\"\n"), std::string::npos) << text;
}

TEST(DialogsInCode, BadBoundsAreRefused) {
  // The fields run top, left, bottom, right: the first has no height, the second ends above its
  // top, and the third is 10000 high.
  for (const Rect& r : {Rect{0, 0, 0, 100}, Rect{10, 10, 5, 50}, Rect{0, 0, 10000, 100}}) {
    EXPECT_EQ(dlg::CreateDialogFromItems(r, "x", {}), nullptr);
    EXPECT_EQ(ops::LastDialogError(), kParamErr);
  }
}

}  // namespace
