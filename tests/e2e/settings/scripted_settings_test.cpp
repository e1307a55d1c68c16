// vrexport settings with scripted events: each component's dialog stores
// what was chosen on OK and nothing on Cancel, the saved file is what the
// export commands take with --settings, and every way the command cannot
// run (no terminal and no script, a script that runs out, bad files) ends
// at once with its own message and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings_file.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using settings_test::AtomData;
using settings_test::Code;
using settings_test::FlattenerFlag;
using settings_test::ReadFile;
using testing_support::RunResult;
using testing_support::RunVrexport;
using testing_support::TempDir;

// Exit status for a dialog that was cancelled. It is kept apart from 1 and 2, the statuses the
// table of failing runs further down expects, so a caller can tell "the user said no" from an
// error.
constexpr int kCancelled = 3;

// Plain substring search, case-sensitive, so a check does not depend on the rest of the output's
// layout.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Works in two stages: the scripted dialog writes the file, then a real flatten run reads it and
// writes back the settings it used. Comparing that second file shows the choice was applied, which
// an exit status of 0 alone would not.
TEST(ScriptedSettings, FlattenerOkStoresTheBoxesAndTheExportTakesTheFile) {
  TempDir dir;
  const std::string saved = dir / "flat.settings";
  // Blur off, Half, then OK.
  const RunResult r = RunVrexport(
      {"settings", "flatten", "--script", "click 6; click 9; click 1", "--save", saved});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "saved")) << r.out;
  // FlattenerFlag gives -1 for an atom that is absent or not one byte long, so 0 here means the
  // flag is present and off.
  EXPECT_EQ(FlattenerFlag(saved, "Blur"), 0);
  EXPECT_EQ(FlattenerFlag(saved, "Prev"), 1);
  const auto divisor = AtomData(ReadFile(saved), {Code("VRWe"), Code("PRes")});
  ASSERT_TRUE(divisor);
  // The length is spelled out because the literal begins with a NUL; without it the string would
  // be empty. The two bytes are 2, high byte first.
  EXPECT_EQ(*divisor, std::string("\0\2", 2));
  // No temporary file is left beside it.
  int files = 0;
  // Each entry adds 0 or 1. The count has to be taken before the movies below are made, as they go
  // into the same folder.
  for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);

  const std::string source = dir / "pano.mov";
  ASSERT_EQ(RunVrexport({"make", "pano", source}).status, 0);
  const RunResult used = RunVrexport({"flatten", source, dir / "flat.mov", "--settings", saved,
                                      "--save-settings", dir / "used.settings", "--quiet"});
  ASSERT_EQ(used.status, 0) << used.err;
  EXPECT_EQ(FlattenerFlag(dir / "used.settings", "Blur"), 0);
}

// Item 6 is a toggle, so the result depends on where it starts. The first file holds blur 0: OK
// alone gives 0, one click gives 1. Were --load ignored, the dialog would open with blur on and
// both results would be reversed.
TEST(ScriptedSettings, LoadStartsFromSavedSettings) {
  TempDir dir;
  const std::string first = dir / "first.settings", second = dir / "second.settings";
  ASSERT_EQ(
      RunVrexport({"settings", "flatten", "--script", "click 6; click 1", "--save", first}).status,
      0);
  // Loaded with blur off; OK alone keeps it off, another click turns it on.
  ASSERT_EQ(
      RunVrexport({"settings", "flatten", "--load", first, "--script", "click 1", "--save", second})
          .status,
      0);
  EXPECT_EQ(FlattenerFlag(second, "Blur"), 0);
  // Overwrites the second file, so the check before this run has to stay before it.
  ASSERT_EQ(RunVrexport({"settings", "flatten", "--load", first, "--script", "click 6; click 1",
                         "--save", second})
                .status,
            0);
  EXPECT_EQ(FlattenerFlag(second, "Blur"), 1);
}

// Cancels in two ways, by button with no file present and by Escape over an existing one.
TEST(ScriptedSettings, CancelWritesNothingAndKeepsAnOldFile) {
  TempDir dir;
  const std::string saved = dir / "flat.settings";
  RunResult r =
      RunVrexport({"settings", "flatten", "--script", "click 6; click 2", "--save", saved});
  EXPECT_EQ(r.status, kCancelled) << r.err;
  EXPECT_TRUE(Has(r.err, "cancelled")) << r.err;
  EXPECT_FALSE(fs::exists(saved));

  ASSERT_EQ(RunVrexport({"settings", "flatten", "--script", "click 1", "--save", saved}).status, 0);
  // The whole file is compared, not just one flag, so a rewrite that changes any byte is noticed.
  // The script flips blur before Escape to give such a rewrite something to change.
  const std::string before = ReadFile(saved);
  r = RunVrexport({"settings", "flatten", "--script", "click 6; key escape", "--save", saved});
  EXPECT_EQ(r.status, kCancelled) << r.err;
  EXPECT_EQ(ReadFile(saved), before);
}

// Return stands in for the click on OK. Blur prints as 0 because of the click on item 6, while the
// preview flag, left alone, prints as 1.
TEST(ScriptedSettings, WithoutSaveTheSettingsArePrinted) {
  const RunResult r = RunVrexport({"settings", "flatten", "--script", "click 6; key return"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "'VRWe' 1")) << r.out;
  EXPECT_TRUE(Has(r.out, "'Blur' 1: 0")) << r.out;
  EXPECT_TRUE(Has(r.out, "'Prev' 1: 1")) << r.out;
  EXPECT_TRUE(Has(r.out, "'sptl' 1: codec 'jpeg', component 0, depth 0, quality 256")) << r.out;
}

// Item numbers belong to the dialog in front. Here the first click 6 opens the Options, the second
// flips Blur inside them, the first click 1 closes them and the last one closes the splitter's own
// dialog.
TEST(ScriptedSettings, SplitterBoxesAndItsFlattenerOptionsAreSaved) {
  TempDir dir;
  const std::string saved = dir / "split.settings";
  // Generate HTML off; Options: the Flattener's Blur off and OK; then OK.
  const RunResult r = RunVrexport({"settings", "split", "--script",
                                   "click 3; click 6; click 6; click 1; click 1", "--save", saved});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string bytes = ReadFile(saved);
  const auto html = AtomData(bytes, {Code("VRSp"), Code("Ghtm")});
  ASSERT_TRUE(html);
  EXPECT_EQ(*html, std::string(1, '\0'));
  const auto overwrite = AtomData(bytes, {Code("VRSp"), Code("Owfi")});
  ASSERT_TRUE(overwrite);
  // The script leaves this box alone, so 1 is the value the dialog opened with.
  EXPECT_EQ(*overwrite, std::string(1, '\1'));
  // The Flattener's own settings travel inside, with blur off.
  const auto flattener = AtomData(bytes, {Code("VRSp"), Code("Flat")});
  ASSERT_TRUE(flattener);
  // The atom's data is a complete container with its own header and root, so it is handed to
  // AtomData again like a file; one longer path from the outer root would not reach the flag.
  const auto blur = AtomData(*flattener, {Code("VRWe"), Code("Blur")});
  ASSERT_TRUE(blur);
  EXPECT_EQ(*blur, std::string(1, '\0'));
}

// The snapshot comes before the choice, so it records the dialog as it opened.
TEST(ScriptedSettings, ObjectCompressorBlockSizeFromItsPopUpAndTheMovie) {
  TempDir dir;
  const std::string movie = dir / "object.mov", saved = dir / "object.settings";
  ASSERT_EQ(RunVrexport({"make", "object", movie, "--columns", "12", "--rows", "1"}).status, 0);
  const RunResult r = RunVrexport({"settings", "compress", "--movie", movie, "--script",
                                   "snapshot; choose 4 4; click 1", "--save", saved, "--transcript",
                                   dir / "dialog.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto block = AtomData(ReadFile(saved), {Code("bsiz")});
  ASSERT_TRUE(block);
  // The stored number is not the block's side: 7 x 7 is kept as 4, in four bytes, high byte first.
  EXPECT_EQ(*block, std::string("\0\0\0\4", 4));  // 7 x 7
  // The dialog proposed the movie's size as the target.
  const std::string shown = ReadFile(dir / "dialog.txt");
  EXPECT_TRUE(Has(shown, "Dialog \"Orvi Object Compression Settings\"")) << shown;
  EXPECT_TRUE(Has(shown, " 5 X 5 ")) << shown;

  const RunResult used =
      RunVrexport({"compress", movie, dir / "small.mov", "--settings", saved, "--quiet"});
  EXPECT_EQ(used.status, 0) << used.err;
}

// Status 2 is for a request turned down as given, 1 for one that fails on a file or on a script
// that ends too early.
TEST(ScriptedSettings, ProblemsStopAtOnceWithTheirOwnStatus) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    // A fragment to look for in the error output; for missing files it is the file's name, so the
    // message must say which one.
    const char* message;
  } cases[] = {
      {"no terminal, no script", {"settings", "flatten"}, 2, "needs a terminal"},
      {"script runs out", {"settings", "flatten", "--script", "click 6"}, 1, "ran out"},
      {"not a script", {"settings", "flatten", "--script", "clack 6"}, 2, "not an event script"},
      {"empty script", {"settings", "flatten", "--script", " ; "}, 2, "no events"},
      {"no such script file", {"settings", "flatten", "--script", "@" + dir / "none"}, 1, "none"},
      {"no component", {"settings", "export"}, 2, "no component 'export'"},
      {"no component named", {"settings"}, 2, "needs flatten, split or compress"},
      {"two components", {"settings", "flatten", "split"}, 2, "one component"},
      {"unknown option", {"settings", "flatten", "--blur"}, 2, "unknown option"},
      {"no such settings file",
       {"settings", "flatten", "--load", dir / "none.settings", "--script", "click 1"},
       1,
       "none.settings"},
      {"no such movie",
       {"settings", "compress", "--movie", dir / "none.mov", "--script", "click 1"},
       1,
       "none.mov"},
      {"folder of --save missing",
       {"settings", "flatten", "--save", dir / "no/such.settings", "--script", "click 1"},
       1,
       "such.settings"},
      {"--save is a folder",
       {"settings", "flatten", "--save", dir.path().string(), "--script", "click 1"},
       2,
       "folder"},
      {"transcript without script",
       {"settings", "flatten", "--transcript", dir / "t"},
       2,
       "--transcript"},
  };
  // Expectations rather than assertions, so one failing case does not hide those after it; the
  // name tells them apart.
  for (const Case& c : cases) {
    const RunResult r = RunVrexport(c.args);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_TRUE(Has(r.err, c.message)) << c.name << ": " << r.err;
  }
  // The cases share one folder, so a file or subfolder left by any of them shows up here.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The third event would turn blur on again if it were applied. The dialog closes at the second, so
// blur stays 0 and 3 - 2 = 1 event is reported.
TEST(ScriptedSettings, ScriptFromAFileAndUnusedEventsNoted) {
  TempDir dir;
  const std::string script = dir / "events.txt";
  {
    // The inner scope closes the stream, so the text is on disk before the program opens it.
    std::ofstream out(script);
    out << "click 6\nclick 1\nclick 6\n";
  }
  const RunResult r =
      RunVrexport({"settings", "flatten", "--script", "@" + script, "--save", dir / "s"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FlattenerFlag(dir / "s", "Blur"), 0);
  // Leftover events are only a note on the error output; the status is still 0.
  EXPECT_TRUE(Has(r.err, "closed with 1 event of the script unused")) << r.err;
}

// Looks for fragments only, so the help can be reworded around them.
TEST(ScriptedSettings, HelpNamesTheKeys) {
  const RunResult r = RunVrexport({"help", "settings"});
  ASSERT_EQ(r.status, 0);
  for (const char* part : {"Tab, Shift-Tab", "arrow keys", "Space", "Return, Enter",
                           "Escape, Ctrl-C", "Alt+.", "--script", "exit status"})
    EXPECT_TRUE(Has(r.out, part)) << part;
}

}  // namespace
