// The event script language: what each step gives, and scripts that do not
// parse.
#include "dialogs/event_script.h"

#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include "core/ops.h"

namespace {

using namespace lumora;
using lumora::platform::dialogs::ParseEventScript;
using lumora::platform::dialogs::ScriptStep;
using Kind = ScriptStep::Kind;

// Checks event scripts at two levels: the steps ParseEventScript returns, and the queue
// SetDialogEventScript installs and CountScriptedEventsLeft measures. One written step can become
// several parsed ones, as typing gives a key step per character and waiting gives a null step per
// count. The queue is shared by the whole program, so tests that fill it also empty it. This
// helper reports a parse failure without stopping the test and still returns the steps it got.
std::deque<ScriptStep> Parse(const std::string& script) {
  std::deque<ScriptStep> steps;
  std::string bad;
  EXPECT_TRUE(ParseEventScript(script, &steps, &bad)) << bad;
  return steps;
}

struct KeyCase {
  const char* step;
  std::uint8_t character;
  std::uint16_t modifiers;
};

class KeySteps : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeySteps, GiveTheirCharacterAndModifiers) {
  const auto steps = Parse(GetParam().step);
  // This must stop the test on failure, since the lines below index the first step.
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].kind, Kind::kKey);
  EXPECT_EQ(steps[0].character, GetParam().character);
  EXPECT_EQ(steps[0].modifiers, GetParam().modifiers);
}

// Modifier names are prefixes that each end in a dash, and their bits add up. The last two cases
// keep a dash usable as the key itself: "cmd--" is Command with '-', so the text can't simply be
// split at each dash.
INSTANTIATE_TEST_SUITE_P(
    Names, KeySteps,
    ::testing::Values(KeyCase{"key return", kReturnChar, 0}, KeyCase{"key enter", kEnterChar, 0},
                      KeyCase{"key escape", kEscapeChar, 0}, KeyCase{"key tab", kTabChar, 0},
                      KeyCase{"key backspace", kBackspaceChar, 0},
                      KeyCase{"key delete", kDeleteChar, 0}, KeyCase{"key left", kLeftArrowChar, 0},
                      KeyCase{"key right", kRightArrowChar, 0}, KeyCase{"key up", kUpArrowChar, 0},
                      KeyCase{"key down", kDownArrowChar, 0}, KeyCase{"key space", ' ', 0},
                      KeyCase{"key x", 'x', 0}, KeyCase{"key cmd-.", '.', kCommandKey},
                      KeyCase{"key shift-cmd-a", 'a', kShiftKey | kCommandKey},
                      KeyCase{"key option-ctrl-tab", kTabChar, kOptionKey | kControlKey},
                      KeyCase{"key -", '-', 0}, KeyCase{"key cmd--", '-', kCommandKey}));

TEST(EventScript, StepsInOrderWithBlanksAndEmptyStepsIgnored) {
  // Semicolons and line ends both separate steps. "wait 2" gives two null steps, and "type a b "
  // gives three keys, a, blank and b, because the blank at the end is dropped; that makes eight
  // steps.
  const auto steps = Parse("  click 3 ;;\n\n choose 4 2\r\nwait 2; snapshot ;type a b ");
  std::vector<Kind> kinds;
  for (const ScriptStep& s : steps) kinds.push_back(s.kind);
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::kClick, Kind::kChoose, Kind::kNull, Kind::kNull,
                                      Kind::kSnapshot, Kind::kKey, Kind::kKey, Kind::kKey}));
  EXPECT_EQ(steps[0].item, 3);
  EXPECT_EQ(steps[1].item, 4);
  EXPECT_EQ(steps[1].menuItem, 2);
  // Index 6 is the blank between a and b, which is typed, not skipped.
  EXPECT_EQ(steps[6].character, ' ');
}

TEST(EventScript, TypeTakesItsTextLiterallyWithEscapes) {
  std::string typed;
  // Without the C++ escapes the script reads a\;b\\c\d. An escaped semicolon or backslash gives
  // that character, while \d keeps its backslash. After "type" one blank separates and the second
  // is typed, hence " x".
  for (const ScriptStep& s : Parse("type a\\;b\\\\c\\d;type  x"))
    typed += static_cast<char>(s.character);
  EXPECT_EQ(typed, "a;b\\c\\d x");
}

class BadScripts : public ::testing::TestWithParam<const char*> {};

TEST_P(BadScripts, DoNotParseAndLeaveTheScriptAsItWas) {
  std::deque<ScriptStep> steps;
  // The caller may pass null when it doesn't want the text of the bad step.
  EXPECT_FALSE(ParseEventScript(GetParam(), &steps, nullptr));
  namespace ops = lumora::platform::ops;
  ASSERT_EQ(ops::SetDialogEventScript("click 1; click 2"), kNoErr);
  EXPECT_EQ(ops::SetDialogEventScript(GetParam()), kScriptErr);
  // The two clicks are still queued: a script is parsed whole before it replaces the current one.
  // The case "click 1; bogus" shows that a good first step isn't installed either.
  EXPECT_EQ(ops::CountScriptedEventsLeft(), 2);
  ops::SetDialogEventScript(nullptr);
  EXPECT_EQ(ops::CountScriptedEventsLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadScripts,
                         ::testing::Values("click", "click 0", "click x", "click 1 2", "choose 4",
                                           "press 1", "key", "key return2", "key cmd-", "key ab",
                                           "wait", "wait -1", "wait 100001", "snapshot now", "type",
                                           "Click 1", "click 1; bogus"));

TEST(EventScript, CountsEventsButNotSnapshots) {
  namespace ops = lumora::platform::ops;
  ASSERT_EQ(ops::SetDialogEventScript("snapshot; type abc; wait 4; click 2; snapshot"), kNoErr);
  // Three typed keys, four waits and one click make 8; the two snapshots add nothing.
  EXPECT_EQ(ops::CountScriptedEventsLeft(), 8);
  EXPECT_EQ(ops::SetDialogEventScript(""), kNoErr);
  EXPECT_EQ(ops::CountScriptedEventsLeft(), 0);
}

}  // namespace
