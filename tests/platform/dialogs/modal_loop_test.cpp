// The modal loop on the plug-in's dialogs, driven by scripts: hits, the
// standard and custom filters, inactive and disabled items, pop-ups, edit
// texts, and what happens with no event source.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include "dialogs/dialog_model.h"
#include "platform/dialogs/dialog_fixture.h"

namespace dialog_test {
namespace {

using namespace lumora;

class ModalLoop : public PluginDialogs {
 protected:
  DialogRef OpenRunnable(std::int16_t id) {
    DialogRef d = Open(id);
    if (d) {
      ops::SetDialogDefaultButton(d, 1);
      ops::SetDialogCancelButton(d, 2);
      ops::ShowWindowNow(d);
    }
    return d;
  }
};

struct HitCase {
  const char* name;
  const char* script;
  std::int16_t expected;
};

class ScriptedHits : public ModalLoop, public ::testing::WithParamInterface<HitCase> {};

TEST_P(ScriptedHits, ReportTheItem) {
  DialogRef d = OpenRunnable(kFlattenerDialog);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(ops::SetDialogEventScript(GetParam().script), kNoErr);
  EXPECT_EQ(Run(), GetParam().expected);
  EXPECT_EQ(ops::LastDialogError(), kNoErr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedHits,
    ::testing::Values(HitCase{"ClickOk", "click 1", 1}, HitCase{"ClickCheckBox", "click 6", 6},
                      HitCase{"DisabledItemTakesNoHits", "click 5; click 3", 3},
                      HitCase{"ReturnPressesTheDefault", "key return", 1},
                      HitCase{"EnterPressesTheDefault", "key enter", 1},
                      HitCase{"EscapeCancels", "key escape", 2},
                      HitCase{"CommandPeriodCancels", "key cmd-.", 2},
                      HitCase{"PlainPeriodDoesNothing", "key .; wait 3; click 9", 9},
                      HitCase{"ItemTheDialogLacks", "click 40\nclick 8", 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModalLoop, CheckBoxesAreLeftForTheCallerToFlip) {
  DialogRef d = OpenRunnable(kFlattenerDialog);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(ops::SetDialogEventScript("click 6; click 8"), kNoErr);
  EXPECT_EQ(Run(), 6);
  EXPECT_EQ(ops::GetControlValueOf(ControlOf(d, 6)), 0);
  EXPECT_EQ(Run(), 8);
  EXPECT_EQ(ops::GetControlValueOf(ControlOf(d, 8)), 0);
  EXPECT_EQ(ops::CountScriptedEventsLeft(), 0);
}

TEST_F(ModalLoop, InactiveControlTakesNoClickAndNoKey) {
  DialogRef d = OpenRunnable(kFlattenerDialog);
  ASSERT_NE(d, nullptr);
  ops::SetControlHighlight(ControlOf(d, 3), kControlInactive);
  ops::SetControlHighlight(ControlOf(d, 1), kControlInactive);
  ASSERT_EQ(ops::SetDialogEventScript("click 3; key return; click 10"), kNoErr);
  EXPECT_EQ(Run(), 10);
}

TEST_F(ModalLoop, WithoutEventsItAnswersTheCancelButtonAtOnce) {
  DialogRef d = OpenRunnable(kFlattenerDialog);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(ops::LastDialogError(), kNoEventSourceErr);
  ops::SetDialogCancelButton(d, 3);
  EXPECT_EQ(Run(), 3);
  ops::SetDialogCancelButton(d, 0);
  EXPECT_EQ(Run(), 2) << "no cancel button: item 2";
  // A script that runs out without a hit ends the same way.
  ASSERT_EQ(ops::SetDialogEventScript("click 5; wait 2"), kNoErr);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(ops::LastDialogError(), kNoEventSourceErr);
}

TEST_F(ModalLoop, NoDialogAnswersAtOnceToo) {
  std::int16_t hit = 0;
  ops::RunModalDialog(nullptr, &hit);
  EXPECT_EQ(ops::LastDialogError(), kNoDialogErr);
  EXPECT_NE(hit, 0);
}

std::vector<std::uint8_t> g_seen;
Boolean RecordingFilter(DialogRef, EventRecord* event, std::int16_t* hit) {
  if (event->what != kKeyDown) return false;
  const auto c = static_cast<std::uint8_t>(event->message & 0xFF);
  g_seen.push_back(c);
  if (c == 'q') {
    *hit = 3;
    return true;
  }
  return c == kReturnChar;  // swallowed: no default button through this filter
}

TEST_F(ModalLoop, FilterSeesKeysFirstAndReplacesTheStandardOne) {
  DialogRef d = OpenRunnable(kFlattenerDialog);
  ASSERT_NE(d, nullptr);
  g_seen.clear();
  ASSERT_EQ(ops::SetDialogEventScript("key return; key escape; type aq"), kNoErr);
  EXPECT_EQ(Run(&RecordingFilter), 3);
  EXPECT_EQ(g_seen, (std::vector<std::uint8_t>{kReturnChar, kEscapeChar, 'a', 'q'}));
}

Boolean DisposingFilter(DialogRef d, EventRecord*, std::int16_t* hit) {
  ops::DisposeDialogWindow(d);
  *hit = 7;
  return true;
}

TEST_F(ModalLoop, FilterThatClosesTheDialogEndsTheLoop) {
  DialogRef d = ops::NewDialogFromResource(kFlattenerDialog, nullptr, kInFrontOfAllWindows);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(ops::SetDialogEventScript("wait 1"), kNoErr);
  EXPECT_EQ(Run(&DisposingFilter), 7);
  EXPECT_EQ(ops::CountDialogItems(d), 0);
}

TEST_F(ModalLoop, ChooseSetsThePopupBeforeReportingIt) {
  DialogRef d = OpenRunnable(kObjectDialog);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(ops::SetDialogEventScript("click 4; choose 4 3; choose 4 9; click 1"), kNoErr);
  EXPECT_EQ(Run(), 4) << "a plain click dismisses the menu: the choice reports";
  EXPECT_EQ(ops::GetControlValueOf(ControlOf(d, 4)), 3);
  EXPECT_EQ(Run(), 1) << "a menu item the menu lacks picks nothing";
  EXPECT_EQ(ops::GetControlValueOf(ControlOf(d, 4)), 3);
}

Boolean ScriptSwappingFilter(DialogRef, EventRecord* event, std::int16_t*) {
  if (event->what == kMouseDown) ops::SetDialogEventScript("click 1");
  return false;
}

TEST_F(ModalLoop, FilterThatSetsANewScriptLetsTheCurrentEventFinish) {
  DialogRef d = OpenRunnable(kObjectDialog);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(ops::SetDialogEventScript("choose 4 2"), kNoErr);
  EXPECT_EQ(Run(&ScriptSwappingFilter), 4);
  EXPECT_EQ(ops::GetControlValueOf(ControlOf(d, 4)), 2);
  EXPECT_EQ(Run(), 1);
}

TEST_F(ModalLoop, TypingEditsTheEditTextAndReportsIt) {
  DialogRef d = OpenRunnable(kObjectDialog);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(ops::SetDialogEventScript("type 12x; key backspace; type 5\\;6; key left; key cmd-a"),
            kNoErr);
  std::vector<std::string> texts;
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(Run(), 6);
    texts.push_back(TextOf(d, 6));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "12", "12x", "12", "125", "125;", "125;6"}));
  EXPECT_EQ(Run(), 2) << "arrows and command keys do not edit; the script ran out";
}

TEST_F(ModalLoop, EditTextsStopAt255Characters) {
  DialogRef d = OpenRunnable(kObjectDialog);
  ASSERT_NE(d, nullptr);
  const std::uint8_t full[256] = {255, 'a'};
  ops::SetDialogItemString(HandleOf(d, 6), full);
  ASSERT_EQ(ops::SetDialogEventScript("type b"), kNoErr);
  EXPECT_EQ(Run(), 6);
  EXPECT_EQ(TextOf(d, 6).size(), 255u);
  EXPECT_EQ(TextOf(d, 6).back(), '\0');
}

TEST_F(ModalLoop, ScriptCarriesOverFromOneDialogToTheNext) {
  DialogRef first = OpenRunnable(kSplitterDialog);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(ops::SetDialogEventScript("click 6; click 9; click 1"), kNoErr);
  EXPECT_EQ(Run(), 6);
  DialogRef second = OpenRunnable(kFlattenerDialog);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Run(), 9) << "the front dialog runs";
  lumora::platform::dialogs::LiveDialog(first)->changed = false;
  ops::DisposeDialogWindow(second);
  EXPECT_TRUE(lumora::platform::dialogs::LiveDialog(first)->changed)
      << "the dialog behind is drawn again when it comes to the front";
  EXPECT_EQ(Run(), 1);
}

}  // namespace
}  // namespace dialog_test
