// The Splitter's settings dialog driven by scripted events through its
// RunSettingsDialog request: enabling of "Use Orvi Flattener" and
// "Options…", what OK stores and the ways out that store nothing, and the
// Flattener's own dialog run from "Options…", whose settings stay even when
// the Splitter's dialog is then cancelled.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <string>
#include <vector>

#include "dialog_fixtures.h"
#include "flattener/flattener_globals.h"
#include "host/host_ops.h"
#include "splitter/settings_dialog.h"
#include "splitter/splitter_globals.h"

namespace dialog_test {
namespace {

namespace host = vrx::host;
using vrx::flattener::FlattenerGlobals;
using vrx::splitter::SplitterGlobals;

// GoogleTest builds a new fixture object for each test, so a setting changed by one test never
// reaches the next.
class SplitterDialog : public DialogTest {
 protected:
  SplitterGlobals& Storage() { return splitter_.Storage<SplitterGlobals>(); }

  // The order matches dialog items 3, 4, 5, 7 and 8. The one-byte settings widen to int, so a
  // failed comparison prints numbers.
  std::vector<int> Flags() {
    const SplitterGlobals& s = Storage();
    return {s.generateHtml, s.overwriteFiles, s.useFlattener, s.showController, s.targetMyself};
  }

  // `left`: events the script still holds afterwards.
  std::vector<Snapshot> Run(const std::string& steps, lumora::ComponentResult expected,
                            int left = 0) {
    // The script has to be in place before RunDialog, which consumes it until an event ends the
    // dialog.
    Script(steps);
    lumora::Boolean cancelled = 0;
    // These checks are EXPECT and not ASSERT because a fatal assertion returns without a value,
    // and this method must return the snapshots.
    EXPECT_EQ(splitter_.RunDialog(nullptr, &cancelled), expected) << steps;
    // The cancelled flag and the result code report the same outcome twice, so they have to agree:
    // 1 goes with kUserCanceledErr and 0 with other results.
    EXPECT_EQ(cancelled, expected == lumora::kUserCanceledErr ? 1 : 0);
    EXPECT_EQ(host::CountScriptedEventsLeft(), left) << "the dialog ended elsewhere in the script";
    return Snapshots();
  }

  // The blur setting of the Flattener settings the Splitter holds, as a
  // Flattener instance reads them.
  int HeldFlattenerBlur() {
    // Loading the held container into a separate Flattener spares the test from knowing its
    // layout, and the Splitter's own Flattener instance is left untouched.
    Instance reader(kFlattener);
    EXPECT_EQ(reader.SetSettings(Storage().flattenerSettings), 0);
    return reader.Storage<FlattenerGlobals>().blurPreview;
  }

  Instance splitter_{kSplitter};
};

// Item 6 is the "Options…" button, so only its active state is checked, while the five boxes are
// checked for value as well. The closing click on item 2 cancels the dialog.
TEST_F(SplitterDialog, AFreshInstanceShowsEveryBoxCheckedAndClickable) {
  // The expectations on items 5 and 6 hold only with a Flattener present, so the test stops here
  // if it isn't registered.
  ASSERT_EQ(Storage().flattenerAvailable, 1) << "the Flattener is registered beside the Splitter";
  const auto shots = Run("snapshot; click 2", lumora::kUserCanceledErr);
  ASSERT_EQ(shots.size(), 1u);
  for (int item : {3, 4, 5, 7, 8}) {
    EXPECT_EQ(shots[0].items.at(item).value, 1) << item;
    EXPECT_FALSE(shots[0].items.at(item).inactive) << item;
  }
  EXPECT_FALSE(shots[0].items.at(6).inactive);
}

// The first two values go into the storage before the dialog opens; the remaining three are what
// items 5 and 6 must then show.
struct FlattenerStateCase {
  const char* name;
  lumora::Boolean available, use;
  bool useInactive;
  int useValue;
  bool optionsInactive;
};
void PrintTo(const FlattenerStateCase& c, std::ostream* os) {
  *os << c.name;
}

// SplitterDialog already derives from the GoogleTest base class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class SplitterDialogFlattenerStates : public SplitterDialog,
                                      public ::testing::WithParamInterface<FlattenerStateCase> {};

// Writing the storage directly allows combinations that clicks can't produce, such as a checked
// box without a Flattener.
TEST_P(SplitterDialogFlattenerStates, UseFlattenerAndOptionsFollowTheStorage) {
  const FlattenerStateCase& c = GetParam();
  Storage().flattenerAvailable = c.available;
  Storage().useFlattener = c.use;
  const auto shots = Run("snapshot; click 2", lumora::kUserCanceledErr);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].items.at(5).inactive, c.useInactive);
  EXPECT_EQ(shots[0].items.at(5).value, c.useValue);
  EXPECT_EQ(shots[0].items.at(6).inactive, c.optionsInactive);
}

// The two inputs act separately: availability alone decides whether item 5 is active, and the use
// flag alone decides its value and whether item 6 is active. With 0 and 1, item 5 is therefore
// inactive but checked, and "Options…" stays active.
INSTANTIATE_TEST_SUITE_P(
    States, SplitterDialogFlattenerStates,
    ::testing::Values(FlattenerStateCase{"NoFlattener", 0, 0, true, 0, true},
                      FlattenerStateCase{"NoFlattenerButSettingsSayUseIt", 0, 1, true, 1, false},
                      FlattenerStateCase{"FlattenerNotUsed", 1, 0, false, 0, true},
                      FlattenerStateCase{"FlattenerUsed", 1, 1, false, 1, false}),
    [](const auto& info) { return info.param.name; });

// The box starts checked, so the first click gives 0 and turns item 6 off, and the second restores
// both. The button follows the box while the dialog is open, before anything is stored.
TEST_F(SplitterDialog, UseFlattenerTurnsOptionsOffAndOn) {
  const auto shots = Run("click 5; snapshot; click 5; snapshot; click 2", lumora::kUserCanceledErr);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].items.at(5).value, 0);
  EXPECT_TRUE(shots[0].items.at(6).inactive);
  EXPECT_EQ(shots[1].items.at(5).value, 1);
  EXPECT_FALSE(shots[1].items.at(6).inactive);
}

// OK stores what the box shows. Had the click on item 5 toggled it, the stored value would be 0
// and not 1.
TEST_F(SplitterDialog, AnInactiveUseFlattenerIgnoresClicks) {
  Storage().flattenerAvailable = 0;
  Storage().useFlattener = 1;
  Run("click 5; click 1", lumora::kNoErr);
  EXPECT_EQ(Storage().useFlattener, 1);
}

// Zeros must also reach the exported settings: an unchecked box is written as a child atom holding
// 0 and is not left out.
TEST_F(SplitterDialog, OkWithEveryBoxUncheckedStoresFiveZeros) {
  Run("click 3; click 4; click 5; click 7; click 8; click 1", lumora::kNoErr);
  EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0, 0, 0}));
  lumora::AtomContainer settings = nullptr;
  // The call hands over a container that the test then owns and disposes of at the end.
  ASSERT_EQ(splitter_.Call(lumora::kMovieExportGetSettingsSelect, {lumora::ToWord(&settings)}), 0);
  const lumora::AtomRef parent = host::FindChildAtomById(settings, lumora::kParentIsContainer,
                                                         lumora::FourCharCode("VRSp"), 1);
  ASSERT_NE(parent, 0);
  // With 0 as the type, children of differing types are counted together, so 5 also rules out
  // extra atoms beside the ones looked up below.
  EXPECT_EQ(host::CountChildAtoms(settings, parent, 0), 5);
  for (const char* type : {"Ghtm", "Owfi", "Usef", "Shco", "Tgtm"}) {
    const lumora::AtomRef child = host::FindChildAtomById(settings, parent, Code(type), 1);
    std::int32_t size = 0;
    lumora::Ptr data = nullptr;
    // This must be fatal, because the data pointer is still null after a failure and is
    // dereferenced two lines further on.
    ASSERT_EQ(host::GetAtomDataPointer(settings, child, &size, &data), 0) << type;
    EXPECT_EQ(size, 1) << type;
    EXPECT_EQ(*data, 0) << type;
  }
  host::DisposeAtomContainer(settings);
}

// Unchecking a single box at a time exposes two swapped items, which the test with five zeros
// can't notice.
TEST_F(SplitterDialog, OkStoresEachBoxIntoItsOwnSetting) {
  // Items 3, 4, 5, 7, 8 hold generateHtml, overwriteFiles, useFlattener,
  // showController, targetMyself.
  const std::vector<std::pair<int, std::vector<int>>> cases = {{3, {0, 1, 1, 1, 1}},
                                                               {4, {1, 0, 1, 1, 1}},
                                                               {5, {1, 1, 0, 1, 1}},
                                                               {7, {1, 1, 1, 0, 1}},
                                                               {8, {1, 1, 1, 1, 0}}};
  for (const auto& [item, flags] : cases) {
    // A new instance starts with the five flags at 1. Reusing one would carry over the zero that
    // the previous case stored with OK.
    Instance fresh(kSplitter);
    Script("click " + std::to_string(item) + "; click 1");
    lumora::Boolean cancelled = 0;
    EXPECT_EQ(fresh.RunDialog(nullptr, &cancelled), 0);
    const SplitterGlobals& s = fresh.Storage<SplitterGlobals>();
    EXPECT_EQ((std::vector<int>{s.generateHtml, s.overwriteFiles, s.useFlattener, s.showController,
                                s.targetMyself}),
              flags)
        << "item " << item;
  }
}

struct EndCase {
  const char* name;
  const char* end;
  lumora::ComponentResult result;
};
void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class SplitterDialogEnd : public SplitterDialog, public ::testing::WithParamInterface<EndCase> {};

// Boxes 3 and 8 are unchecked before the end so that the two outcomes differ: OK must leave
// 0,1,1,1,0 and cancelling must leave five ones.
TEST_P(SplitterDialogEnd, KeysAndButtonsEndTheDialog) {
  // The bytes are taken before the dialog runs, so a cancel can be shown to leave the whole
  // exported settings unchanged, beyond the five flags.
  const std::string before = splitter_.SettingsBytes();
  // The null event after the end stays in the script only when the dialog
  // really ended there.
  Run(std::string("click 3; click 8; ") + GetParam().end + "; wait 1", GetParam().result, 1);
  if (GetParam().result == lumora::kUserCanceledErr) {
    EXPECT_EQ(Flags(), (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_EQ(splitter_.SettingsBytes(), before);
  } else {
    EXPECT_EQ(Flags(), (std::vector<int>{0, 1, 1, 1, 0}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SplitterDialogEnd,
    ::testing::Values(EndCase{"Cancel", "click 2", lumora::kUserCanceledErr},
                      EndCase{"Escape", "key escape", lumora::kUserCanceledErr},
                      EndCase{"CommandPeriod", "key cmd-.", lumora::kUserCanceledErr},
                      EndCase{"Ok", "click 1", lumora::kNoErr},
                      EndCase{"Return", "key return", lumora::kNoErr},
                      EndCase{"Enter", "key enter", lumora::kNoErr}),
    [](const auto& info) { return info.param.name; });

// The click on item 3 comes after the keys. If one of them had ended the dialog, generateHtml
// would still be 1 and events would be left in the script.
TEST_F(SplitterDialog, OtherKeysDoNotEndTheDialog) {
  Run("key cmd-q; key q; key cmd-return; key tab; click 3; click 1", lumora::kNoErr);
  EXPECT_EQ(Flags(), (std::vector<int>{0, 1, 1, 1, 1}));
}

TEST_F(SplitterDialog, WithoutEventsItEndsAtOnceAsCancelled) {
  // RunDialog is called directly here, because Run would install a script first.
  host::SetDialogEventScript(nullptr);
  lumora::Boolean cancelled = 0;
  EXPECT_EQ(splitter_.RunDialog(nullptr, &cancelled), lumora::kUserCanceledErr);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(Flags(), (std::vector<int>{1, 1, 1, 1, 1}));
}

TEST_F(SplitterDialog, OptionsRunsTheFlattenersDialogAndKeepsItsSettingsThroughCancel) {
  // Starting from null proves that the container found after the run was created by this run.
  ASSERT_EQ(Storage().flattenerSettings, nullptr);
  // In the Flattener's dialog: Blur off, OK; then Cancel in the Splitter's.
  const auto shots =
      Run("click 6; snapshot; click 6; click 1; snapshot; click 2", lumora::kUserCanceledErr);
  // Item numbers belong to whichever dialog is in front. The first "click 6" is the Splitter's
  // "Options…", the second is the Flattener's Blur box, "click 1" is the Flattener's OK, and
  // "click 2" is the Splitter's Cancel.
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_NE(shots[0].text.find("Blur"), std::string::npos) << "the Flattener's dialog was in front";
  EXPECT_NE(shots[1].text.find("Use Orvi Flattener"), std::string::npos);
  ASSERT_NE(Storage().flattenerSettings, nullptr);
  EXPECT_EQ(HeldFlattenerBlur(), 0);
  EXPECT_EQ(Flags(), (std::vector<int>{1, 1, 1, 1, 1}));
}

TEST_F(SplitterDialog, OptionsHandsTheHeldSettingsToTheFlattenersDialog) {
  // This run puts Blur off into the held settings: open the options, toggle Blur, OK there, then
  // OK in the Splitter's dialog.
  Run("click 6; click 6; click 1; click 1", lumora::kNoErr);
  ASSERT_EQ(HeldFlattenerBlur(), 0);
  // The second time the Flattener's dialog opens with Blur off.
  const auto shots = Run("click 6; snapshot; key escape; click 1", lumora::kNoErr);
  ASSERT_EQ(shots.size(), 1u);
  // Item 6 is read while the Flattener's dialog is in front, so this is its Blur box. A Flattener
  // that had not received the held settings would show another value here.
  EXPECT_EQ(shots[0].items.at(6).value, 0);
  EXPECT_EQ(HeldFlattenerBlur(), 0);
}

// "click 2" goes to the Flattener's dialog after Blur was toggled, and the last "click 1" confirms
// the Splitter's. That OK must not create Flattener settings where none were held.
TEST_F(SplitterDialog, ACancelledFlattenerDialogLeavesTheHeldSettings) {
  Run("click 6; click 6; click 2; click 1", lumora::kNoErr);
  EXPECT_EQ(Storage().flattenerSettings, nullptr);
}

TEST_F(SplitterDialog, OptionsWithoutAFlattenerChangesNothing) {
  // The use flag is still 1, so item 6 stays active and its click is really handled. Were a dialog
  // to open, the following "click 1" would go to it and the Splitter's dialog would not end with
  // OK.
  Storage().flattener = nullptr;
  Run("click 6; click 1", lumora::kNoErr);
  EXPECT_EQ(Storage().flattenerSettings, nullptr);
}

TEST_F(SplitterDialog, ARunThroughOptionsLeavesNoBlocksBehind) {
  // The fixture's own instance already exists at this point, so its blocks are part of both
  // counts.
  const lumora::BlockSize before = host::CountLiveBlocks();
  {
    Instance other(kSplitter);
    // The Flattener's dialog is run and confirmed twice, so the second result replaces a container
    // already held, and the first one has to be freed. The clicks on items 9 and 10 add one more
    // item in each dialog.
    Script("click 9; click 6; click 6; click 1; click 6; click 10; click 1; click 1");
    lumora::Boolean cancelled = 0;
    EXPECT_EQ(other.RunDialog(nullptr, &cancelled), 0);
    // The settings are still held when the scope closes, so the count below also proves that
    // destroying the instance frees them.
    EXPECT_NE(other.Storage<SplitterGlobals>().flattenerSettings, nullptr);
  }
  EXPECT_EQ(host::CountLiveBlocks(), before);
}

struct FilterCase {
  const char* name;
  std::uint16_t what;
  std::uint8_t character;
  std::uint16_t modifiers;
  lumora::Boolean handled;
  std::int16_t item;  // the item hit afterwards (starts at 99)
};
void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.name;
}

// The filter is called directly without a dialog, so the plain GoogleTest base is enough.
class SplitterFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(SplitterFilter, ChoosesOkOrCancelForTheirKeysOnly) {
  const FilterCase& c = GetParam();
  lumora::EventRecord event{c.what, c.character, 0, {0, 0}, c.modifiers};
  // 99 is neither OK nor Cancel, so it shows when the filter left the item alone.
  std::int16_t item = 99;
  EXPECT_EQ(vrx::splitter::SplitterDialogFilter(nullptr, &event, &item), c.handled);
  EXPECT_EQ(item, c.item);
}

// Command has to be down for the period and must be up for Return, while Shift makes no difference
// to Return. Only key-down events count, so releasing Return leaves 99 in place.
INSTANTIATE_TEST_SUITE_P(
    Keys, SplitterFilter,
    ::testing::Values(FilterCase{"Return", lumora::kKeyDown, lumora::kReturnChar, 0, 1, 1},
                      FilterCase{"Enter", lumora::kKeyDown, lumora::kEnterChar, 0, 1, 1},
                      FilterCase{"Escape", lumora::kKeyDown, lumora::kEscapeChar, 0, 1, 2},
                      FilterCase{"CommandPeriod", lumora::kKeyDown, '.', lumora::kCommandKey, 1, 2},
                      FilterCase{"PeriodAlone", lumora::kKeyDown, '.', 0, 0, 99},
                      FilterCase{"CommandReturn", lumora::kKeyDown, lumora::kReturnChar,
                                 lumora::kCommandKey, 0, 99},
                      FilterCase{"ShiftReturn", lumora::kKeyDown, lumora::kReturnChar,
                                 lumora::kShiftKey, 1, 1},
                      FilterCase{"Letter", lumora::kKeyDown, 'a', 0, 0, 99},
                      FilterCase{"ReturnKeyUp", lumora::kKeyUp, lumora::kReturnChar, 0, 0, 99},
                      FilterCase{"MouseDown", lumora::kMouseDown, 0, 0, 0, 99}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dialog_test
