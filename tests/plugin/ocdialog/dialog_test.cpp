// The Object Compressor's settings dialog on scripted events: the target
// size text, the block size pop-up, "Compression…" and its data rate, the
// summary of the compression settings, and what OK and Cancel keep.
#include <gtest/gtest.h>
#include <lumora/component_call.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "dialog_fixtures.h"
#include "host/host_ops.h"
#include "objectcompressor/object_compressor_settings.h"
#include "objectcompressor/settings_dialog.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace ocdialog_test {
namespace {

namespace host = vrx::host;
namespace oc = vrx::objectcompressor;
using lumora::FourCharCode;

// Thousands of bytes with three decimals, from the byte count alone.
std::string KBytesText(std::int64_t bytes) {
  // Works in integers so that no rounding enters the expected text: 12345 gives "12.345", and the
  // zero padding turns 1005 into "1.005". Meant for counts that are not negative.
  char text[64];
  std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(bytes / 1000),
                static_cast<long long>(bytes % 1000));
  return text;
}

class OcDialog : public testing::Test {
 protected:
  // The members are opened in their constructors, which can only record a failure; a fatal one
  // here keeps the test body from running with a null instance or movie.
  void SetUp() override {
    ASSERT_NE(compressor.instance, nullptr);
    ASSERT_NE(movie.movie, nullptr);
  }
  void TearDown() override {
    // The answer is kept by the host and would outlast the test. One left behind would keep the
    // component's own dialog from running in a test that needs it.
    host::SetScriptedCompressionDialogAnswer(lumora::kScriptedDialogNone, nullptr);
  }
  // The compression dialog confirms with these settings.
  void ConfirmCompressionWith(lumora::OSType codecType, std::uint32_t dataRate) {
    lumora::AtomContainer settings = CompressionContainer(codecType, dataRate);
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(host::SetScriptedCompressionDialogAnswer(lumora::kScriptedDialogConfirm, settings),
              0);
    host::DisposeAtomContainer(settings);
  }
  DialogRun Run(const std::string& script) { return RunDialog(compressor, movie.movie, script); }
  // Item 6 of the run's only (or last) snapshot.
  static std::string TargetText(const DialogRun& run) {
    const std::vector<std::string> snapshots = Snapshots(run.transcript);
    // A readable marker instead of an empty string, so a failed comparison says why there was no
    // text.
    if (snapshots.empty()) return "<no snapshot>";
    return ItemText(snapshots.back(), oc::kTargetSizeItem);
  }

  // The order of these members matters: `movie` is opened from `file.path`, so `file` must be
  // declared before it. On the way out the movie is closed before the compressor.
  const ObjectMovieFile& file = SharedObjectMovie();
  Compressor compressor;
  OpenMovie movie{file.path};
};

TEST_F(OcDialog, FreshInstanceShowsTheSourceDataSize) {
  ASSERT_GT(file.mediaBytes, 0);
  // In these scripts item 1 is OK, item 2 is Cancel, item 3 opens the compression dialog and item
  // 4 is the block size pop-up.
  const DialogRun run = Run("snapshot; click 2");
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.cancelled, 1);
  EXPECT_EQ(TargetText(run), KBytesText(file.mediaBytes));
  const oc::ObjectCompressorGlobals& g = compressor.Storage();
  // The two fields go together: the edge is twice the menu index minus one, so index 3 means an
  // edge of 5.
  EXPECT_EQ(g.blockEdge, 5);
  EXPECT_EQ(g.blockIndex, 3);
  EXPECT_NE(g.compressionState, nullptr);  // the first saved state stays made
  EXPECT_EQ(g.dialogCompressionState, nullptr);
  EXPECT_EQ(g.movieInfo.analysed, 1);  // and the analysis, for the export
}

TEST_F(OcDialog, InvalidNumberGivesZeroAndTheNextDialogShowsTheDataSizeAgain) {
  // The key filter lets each of these characters through, a second point included. The text turns
  // out to be no number only when OK reads it.
  const DialogRun typed = Run(EraseText() + "type 12.5.3; snapshot; click 1");
  EXPECT_EQ(typed.result, 0);
  EXPECT_EQ(typed.cancelled, 0);
  EXPECT_EQ(TargetText(typed), "12.5.3");
  // A stored size of 0 stands for "none chosen", which is why the next dialog falls back to the
  // size of the movie's data.
  EXPECT_EQ(compressor.Storage().targetSize, 0.0f);

  const DialogRun next = Run("snapshot; click 2");
  EXPECT_EQ(TargetText(next), KBytesText(file.mediaBytes));
}

// One script step with the beeps it must cause in total and whether the target size text must
// differ afterwards. A refused key beeps once, so "type ab" expects 2.
struct KeyCase {
  const char* step;
  int beeps;
  bool changesText;
};
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << '"' << c.step << '"';
}

class OcDialogKeys : public OcDialog, public testing::WithParamInterface<KeyCase> {};

TEST_P(OcDialogKeys, OnlyDigitsPointAndEditingKeysReachTheText) {
  const KeyCase& c = GetParam();
  // Both snapshots come from one run, because the starting text depends on the movie and only the
  // difference matters here.
  const DialogRun run = Run(std::string("snapshot; ") + c.step + "; snapshot; click 2");
  ASSERT_EQ(run.result, 0);
  const std::vector<std::string> snapshots = Snapshots(run.transcript);
  ASSERT_EQ(snapshots.size(), 2u);
  EXPECT_EQ(run.beeps, c.beeps);
  const std::string before = ItemText(snapshots[0], oc::kTargetSizeItem);
  const std::string after = ItemText(snapshots[1], oc::kTargetSizeItem);
  if (c.changesText)
    EXPECT_NE(after, before);
  else
    EXPECT_EQ(after, before);
  EXPECT_EQ(run.cancelled, 1);  // no refused key hit an item
}

// The minus sign and "e" could be part of a number elsewhere but are refused here. The point is
// accepted although the text already holds one, since the filter judges single keys and not the
// whole text.
INSTANTIATE_TEST_SUITE_P(Keys, OcDialogKeys,
                         testing::Values(KeyCase{"type a", 1, false}, KeyCase{"type Z", 1, false},
                                         KeyCase{"type -", 1, false}, KeyCase{"type e", 1, false},
                                         KeyCase{"key space", 1, false},
                                         KeyCase{"type ab", 2, false}, KeyCase{"type 9", 0, true},
                                         KeyCase{"type .", 0, true},
                                         KeyCase{"key backspace", 0, true}),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // index is used in place of the step.
                           return "Case" + std::to_string(info.index);
                         });

class OcDialogBlockSize : public OcDialog, public testing::WithParamInterface<int> {};

TEST_P(OcDialogBlockSize, OkKeepsTheChosenMenuItem) {
  const int menuItem = GetParam();
  const DialogRun run = Run("choose 4 " + std::to_string(menuItem) + "; snapshot; click 1");
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(run.cancelled, 0);
  // Menu items 1 to 4 stand for edges of 1, 3, 5 and 7.
  const std::string edge = std::to_string(2 * menuItem - 1);
  EXPECT_NE(ItemLine(Snapshots(run.transcript).at(0), oc::kBlockSizeItem).find(edge + " X " + edge),
            std::string::npos);
  EXPECT_EQ(compressor.Storage().blockIndex, menuItem);
  EXPECT_EQ(compressor.Storage().blockEdge, 2 * menuItem - 1);

  // The same choice is checked once more in the settings container that the component exports,
  // which this test then owns and disposes of.
  lumora::AtomContainer settings = nullptr;
  ASSERT_EQ(compressor.Call(lumora::kMovieExportGetSettingsSelect, {lumora::ToWord(&settings)}), 0);
  const lumora::AtomRef bsiz = host::FindChildAtom(settings, 0, oc::kBlockSizeAtom, 1, 0);
  std::uint8_t b[4] = {};
  EXPECT_EQ(host::CopyAtomDataOut(settings, bsiz, 0, 4, b, nullptr), 0);
  // The atom holds the menu item and not the edge, as four bytes with the highest first: item 4 is
  // 0, 0, 0, 4. The buffer starts as zeros, so a failed copy matches no item.
  EXPECT_EQ((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3], menuItem);
  host::DisposeAtomContainer(settings);
}

INSTANTIATE_TEST_SUITE_P(MenuItems, OcDialogBlockSize, testing::Values(1, 2, 3, 4));

// The standard filter still sees every key: Return and Enter press OK.
TEST_F(OcDialog, ReturnAndEnterPressOk) {
  for (const char* key : {"return", "enter"}) {
    // Menu item 1 gives an edge of 1, unlike the starting 5, so the stored edge shows that the key
    // pressed OK and not Cancel.
    const DialogRun run = Run(std::string("choose 4 1; key ") + key);
    EXPECT_EQ(run.result, 0) << key;
    EXPECT_EQ(run.cancelled, 0) << key;
    EXPECT_EQ(run.eventsLeft, 0) << key;
    EXPECT_EQ(compressor.Storage().blockEdge, 1) << key;
    // Put back so that the pass for "enter" cannot succeed on the 1 that "return" stored.
    compressor.Storage().blockEdge = 5;
  }
}

TEST_F(OcDialog, CancelKeepsTheBlockSize) {
  // Menu item 4 would give an edge of 7, so the 5 and 3 below can only be the values from before
  // the dialog.
  const DialogRun run = Run("choose 4 4; click 2");
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.cancelled, 1);
  EXPECT_EQ(compressor.Storage().blockEdge, 5);
  EXPECT_EQ(compressor.Storage().blockIndex, 3);
}

TEST_F(OcDialog, CancelAfterCompressionKeepsTheSettingsButNotTheTargetSize) {
  ASSERT_EQ(Run("click 1").result, 0);  // a saved state of the defaults
  // Keeps the bytes rather than the handle, because the dialog may change or replace the block
  // behind the handle. The check after the cancelled run compares contents.
  const std::vector<std::uint8_t> saved = HandleBytes(compressor.Storage().compressionState);
  ASSERT_FALSE(saved.empty());

  ConfirmCompressionWith(FourCharCode("jpeg"), 10000);
  const DialogRun run = Run("click 3; snapshot; click 2");
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.cancelled, 1);
  EXPECT_EQ(run.eventsLeft, 0);
  EXPECT_EQ(HandleBytes(compressor.Storage().compressionState), saved);
  EXPECT_EQ(compressor.Storage().blockEdge, 5);
  EXPECT_EQ(compressor.Storage().blockIndex, 3);
  // 10000 bytes per second over the image track's 1.2 s.
  EXPECT_EQ(TargetText(run), "12.000");
  // Cancel does not take this back: the size worked out from the chosen rate stays in the storage,
  // while the compression state and the block size stay as they were.
  EXPECT_FLOAT_EQ(compressor.Storage().targetSize, 12.0f);
}

TEST_F(OcDialog, OkAfterCompressionKeepsTheNewSettings) {
  ConfirmCompressionWith(FourCharCode("jpeg"), 10000);
  const DialogRun run = Run("click 3; click 1");
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(run.cancelled, 0);
  // The rate survives a round trip through the target size: 10000 bytes per second over 1.2 s is
  // shown as 12.000, and 12000 bytes over 1.2 s is 10000 again.
  const CompressionRecords records = RecordsOfState(compressor.Storage().compressionState);
  EXPECT_EQ(records.codecType, FourCharCode("jpeg"));
  EXPECT_EQ(records.dataRate, 10000u);
}

TEST_F(OcDialog, CancelledCompressionDialogChangesNothing) {
  ASSERT_EQ(host::SetScriptedCompressionDialogAnswer(lumora::kScriptedDialogCancel, nullptr), 0);
  const DialogRun run = Run("click 3; snapshot; click 1");
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(TargetText(run), KBytesText(file.mediaBytes));
  // SVQ1 is the codec of the settings when nothing was chosen. OK still has to save a state, or
  // there would be none to read here.
  EXPECT_EQ(RecordsOfState(compressor.Storage().compressionState).codecType, FourCharCode("SVQ1"));
}

// Without a scripted answer "Compression…" runs the component's own dialog
// on the same events: it shows the target size as its data rate (KBytes of
// 1024 bytes per second) and the movie's picture, and the rate chosen there
// comes back as the target size. (The object movie's image track is
// disabled: only the track given shows a picture.)
TEST_F(OcDialog, CompressionDialogOnTheSameEvents) {
  // The sizes and rates below hold only for a track of 720 units at 600 per second, so another
  // length stops the test here.
  ASSERT_EQ(file.imageTimeScale, 600);
  ASSERT_EQ(file.imageDuration, 720);
  // Run only for its analysis of the movie, which fills in the image track that the next run is
  // given.
  ASSERT_EQ(Run("click 2").result, 0);
  const lumora::Track imageTrack = compressor.Storage().movieInfo.imageTrack;
  constexpr int kDataRateField = 13;  // of the sequence dialog
  // Both dialogs draw from this one script. The first "click 3" opens the inner dialog, which
  // takes the steps up to and including "click 1"; the last snapshot and "click 2" go to the outer
  // one. The typed 12.288 is 12288 bytes, and over 1.2 s that makes 10240 bytes per second, shown
  // as 10.
  const DialogRun run = RunDialog(compressor, movie.movie,
                                  EraseText() + "type 12.288; click 3; snapshot; click " +
                                      std::to_string(kDataRateField) + "; " + EraseText() +
                                      "type 20; click 1; snapshot; click 2",
                                  imageTrack);
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(run.cancelled, 1);
  const std::vector<std::string> snapshots = Snapshots(run.transcript);
  // The first snapshot shows the inner dialog and the second the outer one after its return.
  ASSERT_EQ(snapshots.size(), 2u) << run.transcript;
  std::printf("%s", snapshots[0].c_str());
  EXPECT_EQ(snapshots[0].rfind("Dialog \"Compression Settings\"", 0), 0u);
  EXPECT_EQ(ItemText(snapshots[0], kDataRateField), "10");  // 10240 bytes per second
  // The rows are joined because the picture may lie anywhere in the dialog; one dark cell is
  // enough.
  std::string grid;
  for (const std::string& row : GridRows(snapshots[0])) grid += row;
  EXPECT_NE(grid.find('#'), std::string::npos) << "no test picture";
  // 20480 bytes per second over 1.2 s.
  EXPECT_EQ(ItemText(snapshots[1], oc::kTargetSizeItem), "24.576");
  EXPECT_FLOAT_EQ(compressor.Storage().targetSize, 24.576f);
}

// A typed size with the data rate that OK must save for it and the size that the exported settings
// must carry.
struct TypedSizeCase {
  const char* text;
  std::uint32_t dataRate;
  float wholeKBytes;  // what 'tsiz' carries
};
void PrintTo(const TypedSizeCase& c, std::ostream* os) {
  *os << '"' << c.text << "\" -> " << c.dataRate;
}

class OcDialogTypedSize : public OcDialog, public testing::WithParamInterface<TypedSizeCase> {};

// The image track of the shared movie lasts 720 units of 600: 1 KByte is
// 833.3 bytes per second.
TEST_P(OcDialogTypedSize, OkSetsTheDataRateOfTheTargetSize) {
  ASSERT_EQ(file.imageTimeScale, 600);
  ASSERT_EQ(file.imageDuration, 720);
  const DialogRun run = Run(EraseText() + "type " + GetParam().text + "; click 1");
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(RecordsOfState(compressor.Storage().compressionState).dataRate, GetParam().dataRate);

  lumora::AtomContainer settings = nullptr;
  ASSERT_EQ(compressor.Call(lumora::kMovieExportGetSettingsSelect, {lumora::ToWord(&settings)}), 0);
  const lumora::AtomRef tsiz = host::FindChildAtom(settings, 0, oc::kTargetSizeAtom, 1, 0);
  // Starts as zeros, so only the cases that expect a nonzero size would notice a failed copy by
  // value; the expectation on the call covers the others.
  std::uint8_t bytes[4] = {};
  EXPECT_EQ(host::CopyAtomDataOut(settings, tsiz, 0, 4, bytes, nullptr), 0);
  // An exact comparison works because the sizes carried are whole numbers, which a float holds
  // exactly.
  EXPECT_EQ(oc::DecodeTargetSize(bytes), GetParam().wholeKBytes);
  host::DisposeAtomContainer(settings);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OcDialogTypedSize,
                         testing::Values(TypedSizeCase{"12.241", 10200, 12},
                                         TypedSizeCase{"100", 83333, 100},
                                         TypedSizeCase{"1", 833, 1}, TypedSizeCase{"0.5", 416, 0},
                                         TypedSizeCase{"12.5.3", 0, 0}),
                         [](const testing::TestParamInfo<TypedSizeCase>& info) {
                           return "Case" + std::to_string(info.index);
                         });

// A rate confirmed in the compression dialog with the target size text it must lead to.
struct RateCase {
  std::uint32_t dataRate;
  const char* text;
};
void PrintTo(const RateCase& c, std::ostream* os) {
  *os << c.dataRate << " -> \"" << c.text << '"';
}

class OcDialogChosenRate : public OcDialog, public testing::WithParamInterface<RateCase> {};

TEST_P(OcDialogChosenRate, CompressionDialogsRateBecomesTheTargetSize) {
  ASSERT_EQ(file.imageTimeScale, 600);
  ASSERT_EQ(file.imageDuration, 720);
  ConfirmCompressionWith(FourCharCode("SVQ1"), GetParam().dataRate);
  const DialogRun run = Run("click 3; snapshot; click 2");
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(TargetText(run), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Rates, OcDialogChosenRate,
                         testing::Values(RateCase{10000, "12.000"}, RateCase{92160, "110.592"},
                                         RateCase{4321, "5.185"}, RateCase{1, "0.001"},
                                         RateCase{0, "0.000"}),
                         [](const testing::TestParamInfo<RateCase>& info) {
                           // The rate names the test, and names within a suite must differ, so a
                           // rate can be listed only once.
                           return "Rate" + std::to_string(info.param.dataRate);
                         });

TEST_F(OcDialog, SummaryShowsTheWorkingSettingsInAFrame) {
  ConfirmCompressionWith(FourCharCode("jpeg"), 10000);
  // Both states are drawn in a single run, before and after the compression dialog confirms, so
  // the cells can be compared directly.
  const DialogRun run = Run("snapshot; click 3; snapshot; click 2");
  ASSERT_EQ(run.result, 0);
  const std::vector<std::string> snapshots = Snapshots(run.transcript);
  ASSERT_EQ(snapshots.size(), 2u);
  const lumora::Rect summary{83, 142, 160, 308};  // item 5 of the item list
  const std::string before = CellsOf(snapshots[0], summary);
  const std::string after = CellsOf(snapshots[1], summary);
  std::printf("summary of the default settings:\n%s\nafter choosing JPEG:\n%s\n", before.c_str(),
              after.c_str());
  // CellsOf ends each row with a newline, so the text before the first one is the row that the
  // frame's top edge runs through.
  const std::string topRow = before.substr(0, before.find('\n'));
  EXPECT_EQ(topRow, std::string(topRow.size(), '#')) << "the frame's top edge";
  const std::string inside = before.substr(topRow.size() + 1);
  EXPECT_NE(inside.find('#'), std::string::npos) << "no text drawn";
  EXPECT_NE(after, before) << "the summary does not follow the working settings";
}

TEST_F(OcDialog, SummaryFrameIsPlainWithoutThemedDrawing) {
  // Written straight into the instance's storage, so it has to happen before the dialog runs.
  compressor.Storage().appearanceAvailable = 0;
  const DialogRun run = Run("snapshot; click 2");
  ASSERT_EQ(run.result, 0);
  const std::string cells = CellsOf(Snapshots(run.transcript).at(0), {83, 142, 160, 308});
  std::printf("summary in a plain frame:\n%s\n", cells.c_str());
  std::vector<std::string> rows;
  // Splits the cells into rows. Each row ends in a newline, so the search finds the last row as
  // well and stops after it.
  for (std::size_t at = 0, end; (end = cells.find('\n', at)) != std::string::npos; at = end + 1)
    rows.push_back(cells.substr(at, end - at));
  // Has to be fatal, because front() and back() below need rows to look at.
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows.front(), std::string(rows.front().size(), '#'));
  EXPECT_EQ(rows.back(), std::string(rows.back().size(), '#'));
  // The side edges: the plain frame must be closed on the left and right of each row as well as at
  // the top and bottom.
  for (const std::string& row : rows) {
    EXPECT_EQ(row.front(), '#');
    EXPECT_EQ(row.back(), '#');
  }
}

TEST_F(OcDialog, WithoutEventsTheDialogIsCancelled) {
  // Calls the component directly, since RunDialog would install a script. The flag starts at 0, so
  // the 1 below must have been written by the dialog.
  host::SetDialogEventScript(nullptr);
  lumora::Boolean cancelled = 0;
  const lumora::ComponentResult result =
      compressor.Call(lumora::kMovieExportDoUserDialogSelect,
                      {lumora::ToWord(movie.movie), lumora::Word(0), lumora::Word(0),
                       lumora::Word(0), lumora::ToWord(&cancelled)});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(compressor.Storage().blockEdge, 5);
}

TEST_F(OcDialog, WithoutAMovieToAnalyseNothingIsShown) {
  const DialogRun run = RunDialog(compressor, nullptr, "click 1");
  EXPECT_EQ(run.result, lumora::kParamErr);
  // The click is still waiting, which shows that the request failed before a dialog took any
  // event.
  EXPECT_EQ(run.eventsLeft, 1);
  EXPECT_EQ(compressor.Storage().compressionState, nullptr);
}

TEST_F(OcDialog, PanoramaIsNoObjectMovieToAnalyse) {
  // Declared before the movie, so the movie's file is closed before the directory goes.
  const testing_support::TempDir dir;
  const auto made = testing_support::RunVrexport({"make", "pano", dir / "pano.mov"});
  ASSERT_EQ(made.status, 0) << made.err;
  OpenMovie pano{dir / "pano.mov"};
  const DialogRun run = RunDialog(compressor, pano.movie, "click 1");
  EXPECT_EQ(run.result, lumora::kParamErr);
  EXPECT_EQ(run.eventsLeft, 1);
}

TEST_F(OcDialog, AnotherMovieIsAnalysedAgain) {
  ASSERT_EQ(Run("click 2").result, 0);
  // The same file opened a second time: the path is equal but the movie object is not, so an
  // analysis kept per path would fail the check below.
  OpenMovie other{file.path};
  const DialogRun run = RunDialog(compressor, other.movie, "click 2");
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(compressor.Storage().movieInfo.sourceMovie, other.movie);
}

TEST_F(OcDialog, LeavesNoBlocksBehind) {
  ConfirmCompressionWith(FourCharCode("jpeg"), 10000);
  // A first run leaves blocks that are meant to stay, such as the saved state, so the count is
  // taken only after it.
  ASSERT_EQ(Run("click 3; click 2").result, 0);  // the first saved state, once
  const lumora::BlockSize live = host::CountLiveBlocks();
  ASSERT_EQ(Run("click 3; snapshot; click 2").result, 0);
  // OK stores a new state, and the count at the end stays level only if the previous one is given
  // up.
  ASSERT_EQ(Run("click 3; click 1").result, 0);
  // The test image from the image track instead of the movie.
  const lumora::Track imageTrack = compressor.Storage().movieInfo.imageTrack;
  ASSERT_NE(imageTrack, nullptr);
  ASSERT_EQ(RunDialog(compressor, movie.movie, "click 3; click 2", imageTrack).result, 0);
  EXPECT_EQ(host::CountLiveBlocks(), live);
}

// A storage whose component has no resources of its own: the resource
// error, and everything given back.
TEST_F(OcDialog, ComponentWithoutResourcesGivesTheResourceError) {
  // A storage filled in by hand, with an instance of the compression component in the place of the
  // compressor's own. The dialog function is then called directly, not through a component call.
  oc::ObjectCompressorGlobals storage{};
  ASSERT_EQ(host::OpenDefaultComponentInstance(lumora::kStandardCompressionType,
                                               lumora::kStandardCompressionSubType, &storage.self),
            0);
  storage.blockEdge = 5;
  storage.blockIndex = 3;
  const std::int16_t resourceFile = host::GetCurrentResourceFile();
  lumora::Boolean cancelled = 0xEE;
  EXPECT_EQ(oc::RunObjectCompressorSettingsDialog(&storage, movie.movie, nullptr, &cancelled),
            lumora::kResFileNotFoundErr);
  // The flag is set to 0 even though the dialog never opened: an error is reported by the result
  // and not as a cancel.
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(host::GetCurrentResourceFile(), resourceFile);
  EXPECT_EQ(storage.dialogCompressionState, nullptr);
  // No component owns this storage, so the test itself releases the saved state and the instance.
  host::DisposeHandleBlock(storage.compressionState);
  host::CloseComponentInstance(storage.self);
}

}  // namespace
}  // namespace ocdialog_test
