// The Flattener's settings dialog driven by scripted events through its
// RunSettingsDialog request: which items can be clicked for each movie kind
// and setting, how they change one another, what OK stores and Cancel does
// not, the keys that end the dialog, and "Settings…" through the standard
// image compression component.
#include <gtest/gtest.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <set>
#include <string>
#include <vector>

#include "dialog_fixtures.h"
#include "flattener/flattener_globals.h"
#include "host/host_ops.h"

namespace dialog_test {
namespace {

namespace host = vrx::host;
using vrx::flattener::FlattenerGlobals;

// The preview controls whose active state the tests follow.
const std::vector<int> kPreviewControls = {3, 6, 8, 9, 10, 11};

// Gives the subset of the items that the snapshot shows as inactive, so a test can compare the
// whole state with one set. An item the snapshot lacks makes at() throw and fails the test.
std::set<int> InactiveAmong(const Snapshot& s, const std::vector<int>& items) {
  std::set<int> inactive;
  for (int item : items)
    if (s.items.at(item).inactive) inactive.insert(item);
  return inactive;
}

class FlattenerDialog : public DialogTest {
 protected:
  // A reference into the instance's own storage: what a test writes before Run is what the dialog
  // starts from, and what it reads afterwards is what the dialog stored.
  FlattenerGlobals& Storage() { return flattener_.Storage<FlattenerGlobals>(); }

  // Runs the dialog with the script; expects the result and the cancelled
  // flag that goes with it.
  // `left`: events the script still holds afterwards.
  std::vector<Snapshot> Run(const std::string& steps, lumora::ComponentResult expected,
                            lumora::Movie movie = nullptr, int left = 0) {
    // The script has to be set before the dialog runs, since the dialog takes its events from it.
    Script(steps);
    lumora::Boolean cancelled = 0;
    EXPECT_EQ(flattener_.RunDialog(movie, &cancelled), expected) << steps;
    EXPECT_EQ(cancelled, expected == lumora::kUserCanceledErr ? 1 : 0);
    // Catches a dialog that ended too early, leaving steps unused, even when its result happens to
    // be the expected one.
    EXPECT_EQ(host::CountScriptedEventsLeft(), left) << "the dialog ended elsewhere in the script";
    return Snapshots();
  }

  // gtest builds a new fixture for each test, so each starts from a fresh instance. The tests rely
  // on its settings: blur and create preview on, import off, divisor 4, and "jpeg" at quality
  // 0x100.
  Instance flattener_{kFlattener};
};

struct StatesCase {
  const char* name;
  std::vector<TrackSpec> tracks;  // empty: no movie
  const char* controller;
  lumora::Boolean create, import;
  std::set<int> inactive;  // among items 3, 6, 8, 9, 10, 11
};
// gtest finds this by its name and prints the case's name in messages instead of the bytes of the
// struct.
void PrintTo(const StatesCase& c, std::ostream* os) {
  *os << c.name;
}

class FlattenerDialogStates : public FlattenerDialog,
                              public ::testing::WithParamInterface<StatesCase> {};

TEST_P(FlattenerDialogStates, OnlyPanoramaPreviewControlsThatApplyCanBeClicked) {
  const StatesCase& c = GetParam();
  // The fixture is built even for the case without tracks, but the dialog then gets a null movie
  // instead of an empty one.
  MovieFixture m(c.tracks, c.controller);
  Storage().createPreview = c.create;
  Storage().importPreviewImage = c.import;
  const auto shots =
      Run("snapshot; click 2", lumora::kUserCanceledErr, c.tracks.empty() ? nullptr : m.movie);
  // An ASSERT, because the checks below index the first snapshot and must not run without it.
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(InactiveAmong(shots[0], kPreviewControls), c.inactive);
  // Inactive controls still show the stored value: for an object movie item 11 cannot be clicked
  // and yet reads 1.
  EXPECT_EQ(shots[0].items.at(11).value, c.create);
  EXPECT_EQ(shots[0].items.at(10).value, c.import);
  // OK and Cancel can always be clicked.
  EXPECT_FALSE(shots[0].items.at(1).inactive);
  EXPECT_FALSE(shots[0].items.at(2).inactive);
}

// No movie counts like a single panorama, where all controls apply. Importing the preview turns
// off only the sizes 8 and 9; create preview off turns off everything but item 11 itself. Object
// movies, a tour with two panoramas and plain movies lose item 11 too.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FlattenerDialogStates,
    ::testing::Values(
        StatesCase{"NoMovie", {}, nullptr, 1, 0, {}},
        StatesCase{"PanoramaV2", {{"orvi", 1}, {"pano", 1}, {"vide", 4}}, nullptr, 1, 0, {}},
        StatesCase{"PanoramaV1", {{"STpn", 1}, {"vide", 4}}, nullptr, 1, 0, {}},
        StatesCase{"PanoramaImportingItsPreview",
                   {{"orvi", 1}, {"pano", 1}, {"vide", 4}},
                   nullptr,
                   1,
                   1,
                   {8, 9}},
        StatesCase{"PanoramaWithoutPreview",
                   {{"orvi", 1}, {"pano", 1}, {"vide", 4}},
                   nullptr,
                   0,
                   0,
                   {3, 6, 8, 9, 10}},
        StatesCase{"ObjectV2",
                   {{"orvi", 1}, {"obje", 1}, {"vide", 9}},
                   nullptr,
                   1,
                   0,
                   {3, 6, 8, 9, 10, 11}},
        StatesCase{"ObjectV1", {{"vide", 9}}, "stna", 1, 0, {3, 6, 8, 9, 10, 11}},
        StatesCase{"TwoNodeTour", {{"orvi", 1}, {"pano", 2}}, nullptr, 1, 0, {3, 6, 8, 9, 10, 11}},
        StatesCase{"PlainMovie", {{"vide", 3}}, nullptr, 1, 0, {3, 6, 8, 9, 10, 11}}),
    [](const auto& info) { return info.param.name; });

TEST_F(FlattenerDialog, ItemsShowTheStoredValues) {
  Storage().blurPreview = 0;
  // Divisor 2 belongs to item 9, so 9 must be on and 8, the other size, off.
  Storage().previewDivisor = 2;
  const auto shots = Run("snapshot; click 2", lumora::kUserCanceledErr);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].items.at(6).value, 0);
  EXPECT_EQ(shots[0].items.at(8).value, 0);
  EXPECT_EQ(shots[0].items.at(9).value, 1);
}

TEST_F(FlattenerDialog, CreatePreviewTurnsTheOtherPreviewControlsOffAndOn) {
  // With import already on, turning create preview back on must not simply activate every control,
  // which the second snapshot checks.
  Storage().importPreviewImage = 1;
  const auto shots =
      Run("click 11; snapshot; click 11; snapshot; click 2", lumora::kUserCanceledErr);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].items.at(11).value, 0);
  // Item 11 is missing from the set: it has to stay active, or the preview could not be turned on
  // again.
  EXPECT_EQ(InactiveAmong(shots[0], kPreviewControls), (std::set<int>{3, 6, 8, 9, 10}));
  // Back on: the sizes stay off while the preview is imported.
  EXPECT_EQ(shots[1].items.at(11).value, 1);
  EXPECT_EQ(InactiveAmong(shots[1], kPreviewControls), (std::set<int>{8, 9}));
}

TEST_F(FlattenerDialog, ImportPreviewImageTurnsTheSizesOffAndOn) {
  const auto shots =
      Run("click 10; snapshot; click 10; snapshot; click 2", lumora::kUserCanceledErr);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].items.at(10).value, 1);
  // Item 10 starts at 0, so the first click turns the import on and the sizes off; the second
  // click undoes both.
  EXPECT_EQ(InactiveAmong(shots[0], kPreviewControls), (std::set<int>{8, 9}));
  EXPECT_EQ(shots[1].items.at(10).value, 0);
  EXPECT_EQ(InactiveAmong(shots[1], kPreviewControls), (std::set<int>{}));
}

TEST_F(FlattenerDialog, BlurFlipsAndTheSizesAreExclusive) {
  const auto shots =
      Run("click 6; click 9; snapshot; click 9; snapshot; click 8; click 6; snapshot; click 2",
          lumora::kUserCanceledErr);
  ASSERT_EQ(shots.size(), 3u);
  // Blur starts at 1, so the first click on item 6 gives 0 here and the second, before the last
  // snapshot, brings it back to 1.
  EXPECT_EQ(shots[0].items.at(6).value, 0);
  EXPECT_EQ(shots[0].items.at(8).value, 0);
  EXPECT_EQ(shots[0].items.at(9).value, 1);
  // A radio button clicked again stays on.
  EXPECT_EQ(shots[1].items.at(9).value, 1);
  EXPECT_EQ(shots[1].items.at(8).value, 0);
  EXPECT_EQ(shots[2].items.at(8).value, 1);
  EXPECT_EQ(shots[2].items.at(9).value, 0);
  EXPECT_EQ(shots[2].items.at(6).value, 1);
}

TEST_F(FlattenerDialog, OkStoresEveryChangedSetting) {
  const std::string before = flattener_.SettingsBytes();
  Run("click 6; click 9; click 10; click 1", lumora::kNoErr);
  EXPECT_EQ(Storage().blurPreview, 0);
  EXPECT_EQ(Storage().previewDivisor, 2);
  EXPECT_EQ(Storage().importPreviewImage, 1);
  // Not clicked, so it keeps its starting value while the three settings around it change.
  EXPECT_EQ(Storage().createPreview, 1);
  // Shows that the settings bytes do react to such changes, which gives meaning to the tests that
  // expect them to stay equal.
  EXPECT_NE(flattener_.SettingsBytes(), before);
}

TEST_F(FlattenerDialog, OkStoresCreatePreviewOff) {
  Run("click 11; click 1", lumora::kNoErr);
  EXPECT_EQ(Storage().createPreview, 0);
  // Turning the preview off makes the blur control inactive, but OK must still store its value
  // unchanged.
  EXPECT_EQ(Storage().blurPreview, 1);
}

TEST_F(FlattenerDialog, TextsAndTheFrameTakeClicksWithoutEffect) {
  const std::string before = flattener_.SettingsBytes();
  // Ends with OK rather than Cancel, so the settings are stored and equal bytes prove that the
  // clicks changed none of them.
  const auto shots =
      Run("snapshot; click 4; click 5; click 7; click 12; snapshot; click 1", lumora::kNoErr);
  ASSERT_EQ(shots.size(), 2u);
  for (int item : {3, 6, 8, 9, 10, 11}) {
    EXPECT_EQ(shots[1].items.at(item).value, shots[0].items.at(item).value) << item;
    EXPECT_EQ(shots[1].items.at(item).inactive, shots[0].items.at(item).inactive) << item;
  }
  EXPECT_EQ(flattener_.SettingsBytes(), before);
}

TEST_F(FlattenerDialog, ARunLeavesNoBlocksBehind) {
  lumora::AtomContainer c = CompressionContainer(lumora::FourCharCode("png "), 0x200);
  ASSERT_EQ(host::SetScriptedCompressionDialogAnswer(lumora::kScriptedDialogConfirm, c), 0);
  host::DisposeAtomContainer(c);
  // Counted after the scripted answer is set, so any blocks held for that answer are in both
  // counts.
  const lumora::BlockSize before = host::CountLiveBlocks();
  {
    // The instance lives in its own scope so that its destructor has run before the blocks are
    // counted again. Its script passes through the compression choice as well as a change and OK.
    Instance other(kFlattener);
    Script("click 3; click 11; click 1");
    lumora::Boolean cancelled = 0;
    EXPECT_EQ(other.RunDialog(nullptr, &cancelled), 0);
  }
  EXPECT_EQ(host::CountLiveBlocks(), before);
}

struct EndCase {
  const char* name;
  const char* end;
  lumora::ComponentResult result;
};
void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class FlattenerDialogEnd : public FlattenerDialog, public ::testing::WithParamInterface<EndCase> {};

TEST_P(FlattenerDialogEnd, KeysAndButtonsEndTheDialog) {
  // Taken before the run, so the cancelling cases can show that the two clicks on items 6 and 9
  // left no trace in the settings.
  const std::string before = flattener_.SettingsBytes();
  // The null event after the end stays in the script only when the dialog
  // really ended there.
  Run(std::string("click 6; click 9; ") + GetParam().end + "; wait 1", GetParam().result, nullptr,
      1);
  if (GetParam().result == lumora::kUserCanceledErr) {
    EXPECT_EQ(flattener_.SettingsBytes(), before);
    EXPECT_EQ(Storage().blurPreview, 1);
    EXPECT_EQ(Storage().previewDivisor, 4);
  } else {
    // The same two clicks as in the cancelling cases, now stored: blur went from 1 to 0 and the
    // divisor from 4 to 2.
    EXPECT_EQ(Storage().blurPreview, 0);
    EXPECT_EQ(Storage().previewDivisor, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, FlattenerDialogEnd,
    ::testing::Values(EndCase{"Cancel", "click 2", lumora::kUserCanceledErr},
                      EndCase{"Escape", "key escape", lumora::kUserCanceledErr},
                      EndCase{"CommandPeriod", "key cmd-.", lumora::kUserCanceledErr},
                      EndCase{"Ok", "click 1", lumora::kNoErr},
                      EndCase{"Return", "key return", lumora::kNoErr},
                      EndCase{"Enter", "key enter", lumora::kNoErr}),
    [](const auto& info) { return info.param.name; });

TEST_F(FlattenerDialog, ClicksOnInactiveControlsChangeNothingAndOkKeepsTheirValues) {
  // For an object movie all six preview controls are inactive, so none of the clicks below may
  // have an effect.
  MovieFixture object({{"orvi", 1}, {"obje", 1}, {"vide", 9}});
  // These values differ from those of a fresh instance, so an OK that stored defaults for inactive
  // controls would be noticed.
  Storage().blurPreview = 0;
  Storage().previewDivisor = 2;
  Storage().importPreviewImage = 1;
  const auto shots = Run("click 3; click 6; click 8; click 10; click 11; snapshot; click 1",
                         lumora::kNoErr, object.movie);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].items.at(6).value, 0);
  EXPECT_EQ(shots[0].items.at(8).value, 0);
  EXPECT_EQ(shots[0].items.at(10).value, 1);
  EXPECT_EQ(shots[0].items.at(11).value, 1);
  EXPECT_EQ(Storage().blurPreview, 0);
  EXPECT_EQ(Storage().previewDivisor, 2);
  EXPECT_EQ(Storage().importPreviewImage, 1);
  EXPECT_EQ(Storage().createPreview, 1);
}

TEST_F(FlattenerDialog, WithoutEventsItEndsAtOnceAsCancelled) {
  // Sets no script at all, which is why the test calls RunDialog itself: Run would install one.
  // Running out of events has to count as Cancel, or the dialog would never return.
  host::SetDialogEventScript(nullptr);
  const std::string before = flattener_.SettingsBytes();
  lumora::Boolean cancelled = 0;
  EXPECT_EQ(flattener_.RunDialog(nullptr, &cancelled), lumora::kUserCanceledErr);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(flattener_.SettingsBytes(), before);
}

TEST_F(FlattenerDialog, TheResourceFileBeforeIsCurrentAgainAfterwards) {
  const std::int16_t before = host::GetCurrentResourceFile();
  Run("click 1", lumora::kNoErr);
  EXPECT_EQ(host::GetCurrentResourceFile(), before);
}

// "Settings…" with the compression component's answer scripted.
class FlattenerCompressionSettings : public FlattenerDialog {
 protected:
  void Confirm(lumora::OSType codec, std::uint32_t quality) {
    // The container is only needed to hand over the answer and is disposed of right after, before
    // any dialog runs.
    lumora::AtomContainer c = CompressionContainer(codec, quality);
    ASSERT_EQ(host::SetScriptedCompressionDialogAnswer(lumora::kScriptedDialogConfirm, c), 0);
    host::DisposeAtomContainer(c);
  }
};

TEST_F(FlattenerCompressionSettings, AConfirmedChoiceIsShownAndStoredOnOk) {
  Confirm(lumora::FourCharCode("png "), 0x300);
  const auto shots = Run("snapshot; click 3; snapshot; click 1", lumora::kNoErr);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_NE(shots[0].items.at(4).text, shots[1].items.at(4).text);
  // The unary plus yields a plain value, so the macro does not bind a reference to the field
  // itself.
  EXPECT_EQ(+Storage().previewCompression.codecType, lumora::FourCharCode("png "));
  EXPECT_EQ(+Storage().previewCompression.spatialQuality, 0x300u);
}

TEST_F(FlattenerCompressionSettings, ACancelledChoiceChangesNothing) {
  ASSERT_EQ(host::SetScriptedCompressionDialogAnswer(lumora::kScriptedDialogCancel, nullptr), 0);
  const auto shots = Run("snapshot; click 3; snapshot; click 1", lumora::kNoErr);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].items.at(4).text, shots[1].items.at(4).text);
  // Still the values of a fresh instance, although OK ended the settings dialog.
  EXPECT_EQ(+Storage().previewCompression.codecType, lumora::FourCharCode("jpeg"));
  EXPECT_EQ(+Storage().previewCompression.spatialQuality, 0x100u);
}

TEST_F(FlattenerCompressionSettings, CancelAfterAConfirmedChoiceKeepsTheStoredCompression) {
  Confirm(lumora::FourCharCode("png "), 0x300);
  const std::string before = flattener_.SettingsBytes();
  // Two levels are at work: the confirmed choice reaches only the dialog's working copy, and the
  // storage is written when the settings dialog itself ends with OK. Here it ends with Cancel, so
  // "png " is dropped.
  Run("click 3; click 2", lumora::kUserCanceledErr);
  EXPECT_EQ(+Storage().previewCompression.codecType, lumora::FourCharCode("jpeg"));
  EXPECT_EQ(flattener_.SettingsBytes(), before);
}

// Without a scripted answer the compression component's still-image
// dialog runs on the same events: its quality pop-up is item 6, whose menu
// goes from "Lossless" (1) to "Minimum" (6).
TEST_F(FlattenerDialog, SettingsRunsTheStillImageDialogOnTheSameEvents) {
  // Steps go to whichever dialog is in front. After click 3 that is the still-image dialog, so the
  // snapshot, "choose 6 4" and the first click 1 belong to it; the second snapshot and click 1
  // reach the settings dialog again.
  const auto shots =
      Run("click 3; snapshot; choose 6 4; click 1; snapshot; click 1", lumora::kNoErr);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].text.find("Create Preview"), std::string::npos)
      << "the compression dialog was in front";
  // The fourth entry of the quality menu is "Normal", shown in item 4 and stored as 0x200 in place
  // of 0x100.
  EXPECT_NE(shots[1].items.at(4).text.find("Normal"), std::string::npos) << shots[1].text;
  EXPECT_EQ(+Storage().previewCompression.codecType, lumora::FourCharCode("jpeg"));
  EXPECT_EQ(+Storage().previewCompression.spatialQuality, 0x200u);
}

TEST_F(FlattenerDialog, AStillImageDialogCancelledKeepsTheWorkingCopy) {
  // Escape ends only the inner dialog. The click that follows is OK in the settings dialog, which
  // therefore returns no error and stores the compression it had before.
  Run("click 3; choose 6 4; key escape; click 1", lumora::kNoErr);
  EXPECT_EQ(+Storage().previewCompression.spatialQuality, 0x100u);
}

}  // namespace
}  // namespace dialog_test
