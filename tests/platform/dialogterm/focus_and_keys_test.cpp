// Where the terminal's focus goes and what each key means to a dialog.
#include <curses.h>
#include <gtest/gtest.h>
#include <lumora/dialogs.h>

#include "dialog_fixture.h"
#include "dialogs/terminal/focus_order.h"
#include "dialogs/terminal/key_translation.h"
#include "dialogs/terminal/roman_unicode.h"

namespace {

using namespace lumora;
using namespace lumora::platform::dialogs::terminal;

// Checks the two decisions behind keyboard use in the terminal: which item holds the focus, and
// what a key press means. The focus tests run on the sample dialog, filled anew for each one, and
// use item numbers from 1 with 0 for none. Key translation is tested from a table without a
// dialog, and the last test covers the character conversion that typed keys need.
class FocusOrder : public ::testing::Test {
 protected:
  void SetUp() override { dialogterm_test::FillSample(dialog_); }
  OpaqueDialog dialog_;
};

TEST_F(FocusOrder, OnlyEnabledActiveControlsAndEditTextsTakeTheFocus) {
  // Item 3 is a label, 4 has an inactive control and 9 is disabled; the rest can take the focus.
  const bool expected[] = {true, true, false, false, true, true, true, true, false};
  for (std::int16_t item = 1; item <= 9; ++item)
    EXPECT_EQ(CanTakeFocus(dialog_, item), expected[item - 1]) << "item " << item;
  // Numbers just outside the list must give false and not be used as an index.
  EXPECT_FALSE(CanTakeFocus(dialog_, 0));
  EXPECT_FALSE(CanTakeFocus(dialog_, 10));
}

TEST_F(FocusOrder, TabGoesInItemOrderSkippingWhatCannotBeHitAndWraps) {
  std::vector<std::int16_t> forward;
  std::int16_t item = 1;
  // Each answer becomes the next starting point. From 2 the step passes 3 and 4 and lands on 5;
  // from 8 it passes 9 and wraps to 1.
  for (int i = 0; i < 6; ++i) forward.push_back(item = NextFocus(dialog_, item, true));
  EXPECT_EQ(forward, (std::vector<std::int16_t>{2, 5, 6, 7, 8, 1}));
  // Going back from 1 wraps to the end, where 9 is passed over for 8.
  EXPECT_EQ(NextFocus(dialog_, 1, false), 8);
  EXPECT_EQ(NextFocus(dialog_, 5, false), 2);
  // With no current focus, a forward step starts at the first item.
  EXPECT_EQ(NextFocus(dialog_, 0, true), 1);
}

TEST_F(FocusOrder, NoItemThatCanTakeTheFocusGivesNone) {
  OpaqueDialog labels;
  dialogterm_test::AddItem(labels, kStaticTextDialogItem, {0, 0, 10, 10}, "a");
  // The button is disabled, so this dialog has items but none to focus; the search must end after
  // one round and not keep wrapping.
  dialogterm_test::AddItem(labels, kButtonDialogItem, {20, 0, 30, 10}, "b", {true, false, 0});
  EXPECT_EQ(NextFocus(labels, 1, true), 0);
  EXPECT_EQ(SettleFocus(labels), 0);
  // A dialog with no items at all has to give 0 as well.
  EXPECT_EQ(NextFocus(OpaqueDialog{}, 0, true), 0);
}

TEST_F(FocusOrder, ArrowsGoToTheNearestItemThatWay) {
  struct Case {
    std::int16_t from;
    Direction direction;
    std::int16_t to;
  } cases[] = {
      {5, Direction::kLeft, 6},   // Blur -> Half on its row
      {6, Direction::kRight, 5},  // and back
      {5, Direction::kDown, 1},   // Blur -> OK below it
      {1, Direction::kLeft, 2},   // OK -> Cancel
      {2, Direction::kUp, 5},     // Cancel -> Blur, the nearest above it
      {7, Direction::kUp, 7},     // nothing above the edit text: it stays
      {1, Direction::kRight, 1},  // nothing right of OK
  };
  // Where no item lies that way, the starting item comes back, not 0. The inactive check box 4
  // lies above the edit text but doesn't count. Blur's centre is 282.5 across, OK's 321 and
  // Cancel's 243.5, nearly equally far, so small changes to the sample's rectangles may change the
  // answer for going down from Blur.
  for (const Case& c : cases)
    EXPECT_EQ(FocusToward(dialog_, c.from, c.direction), c.to)
        << "from " << c.from << " direction " << static_cast<int>(c.direction);
}

TEST_F(FocusOrder, FocusSettlesOnTheCurrentThenTheEditTextThenTheFirst) {
  dialog_.focusItem = 6;
  EXPECT_EQ(SettleFocus(dialog_), 6);
  // Item 4 can't hold the focus, so the edit text is next in line; with that cleared too, the
  // first focusable item wins.
  dialog_.focusItem = 4;  // inactive
  dialog_.editItem = 7;
  EXPECT_EQ(SettleFocus(dialog_), 7);
  dialog_.editItem = 0;
  EXPECT_EQ(SettleFocus(dialog_), 1);
}

TEST(KeyTranslation, KeysBecomeFocusMovesPressesOrKeyDowns) {
  using A = KeyAction;
  // A key's first field marks curses key codes, whose numbers overlap those of ordinary
  // characters, and its last field marks Alt. Alt with a period stands for Command-period, while
  // Alt with another character becomes Option. Characters arrive as Unicode and leave as Roman
  // bytes, so 0xE9 turns into 0x8E; one with no Roman byte gives nothing.
  struct Case {
    const char* name;
    TerminalKey key;
    A::Kind kind;
    std::uint8_t character;
    std::uint16_t modifiers;
  } cases[] = {
      {"tab", {false, '\t', false}, A::kFocusNext, 0, 0},
      {"shift-tab", {true, KEY_BTAB, false}, A::kFocusPrevious, 0, 0},
      {"up", {true, KEY_UP, false}, A::kFocusUp, 0, 0},
      {"down", {true, KEY_DOWN, false}, A::kFocusDown, 0, 0},
      {"left", {true, KEY_LEFT, false}, A::kFocusLeft, 0, 0},
      {"right", {true, KEY_RIGHT, false}, A::kFocusRight, 0, 0},
      {"space", {false, ' ', false}, A::kPress, 0, 0},
      {"ctrl-l", {false, 0x0C, false}, A::kRedraw, 0, 0},
      {"resize", {true, KEY_RESIZE, false}, A::kRedraw, 0, 0},
      {"return", {false, '\r', false}, A::kKeyDown, kReturnChar, 0},
      {"ctrl-j", {false, '\n', false}, A::kKeyDown, kReturnChar, 0},
      {"enter", {true, KEY_ENTER, false}, A::kKeyDown, kEnterChar, 0},
      {"escape", {false, 0x1B, false}, A::kKeyDown, kEscapeChar, 0},
      {"ctrl-c", {false, 0x03, false}, A::kKeyDown, kEscapeChar, 0},
      {"escape twice", {false, 0x1B, true}, A::kKeyDown, kEscapeChar, 0},
      {"alt-.", {false, '.', true}, A::kKeyDown, '.', kCommandKey},
      {"alt-x", {false, 'x', true}, A::kKeyDown, 'x', kOptionKey},
      {"backspace 0x7f", {false, 0x7F, false}, A::kKeyDown, kBackspaceChar, 0},
      {"backspace 0x08", {false, 0x08, false}, A::kKeyDown, kBackspaceChar, 0},
      {"backspace key", {true, KEY_BACKSPACE, false}, A::kKeyDown, kBackspaceChar, 0},
      {"delete key", {true, KEY_DC, false}, A::kKeyDown, kDeleteChar, 0},
      {"letter", {false, 'a', false}, A::kKeyDown, 'a', 0},
      {"period", {false, '.', false}, A::kKeyDown, '.', 0},
      {"e acute", {false, 0xE9, false}, A::kKeyDown, 0x8E, 0},
      {"ellipsis", {false, 0x2026, false}, A::kKeyDown, 0xC9, 0},
      {"not in the set", {false, 0x4E2D, false}, A::kNothing, 0, 0},
      {"ctrl-a", {false, 0x01, false}, A::kNothing, 0, 0},
      {"function key", {true, KEY_F(1), false}, A::kNothing, 0, 0},
  };
  for (const Case& c : cases) {
    const KeyAction a = TranslateKey(c.key);
    EXPECT_EQ(a.kind, c.kind) << c.name;
    // The character and modifiers count just for key downs; the zeros in the other rows are never
    // compared.
    if (c.kind != A::kKeyDown) continue;
    EXPECT_EQ(a.character, c.character) << c.name;
    EXPECT_EQ(a.modifiers, c.modifiers) << c.name;
  }
}

TEST(RomanUnicode, EveryByteGoesThereAndBack) {
  // The counter is an int because a byte would wrap from 255 to 0 and never end the loop.
  for (int b = 0; b < 256; ++b) {
    const char32_t u = RomanToUnicode(static_cast<std::uint8_t>(b));
    const auto back = UnicodeToRoman(u);
    // Stops the test before an empty result is read. Getting every byte back also proves that no
    // two bytes share a character.
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, b);
  }
  // The round trip would pass with any one-to-one table, so two known pairs pin down the real one.
  EXPECT_EQ(RomanToUnicode(0xC9), U'\u2026');
  EXPECT_EQ(RomanToUnicode(0x8E), U'\u00E9');
  EXPECT_FALSE(UnicodeToRoman(U'\u4E2D').has_value());
}

}  // namespace
