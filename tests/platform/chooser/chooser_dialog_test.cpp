// The file chooser as a dialog, driven by event scripts: the pop-up lists
// the folder through the filter, folders are entered, names and paths are
// typed, Open chooses and Cancel does not.
#include <gtest/gtest.h>
#include <lumora/chooser.h>
#include <lumora/result_codes.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "core/ops.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace ops = lumora::platform::ops;

// The graphics file filter's rule for importers that go by extension,
// re-created: a file is listed when its name ends in .jpg or .png, in any
// case.
lumora::Boolean HideAllButImages(const lumora::ChooserFileInfo* info) {
  // The name is a length byte followed by the characters, with no closing zero needed, so the
  // string is built from the second byte with the first as its length.
  std::string name(reinterpret_cast<const char*>(info->file.name + 1), info->file.name[0]);
  const auto dot = name.find('.');
  // A filter answers 1 to hide a file and 0 to list it; a name without a dot has no extension and
  // is hidden.
  if (dot == std::string::npos) return 1;
  std::string extension = name.substr(dot + 1);
  // The cast to unsigned char matters for names beyond ASCII: tolower is undefined for the
  // negative values such bytes have where char is signed.
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension == "jpg" || extension == "png" ? 0 : 1;
}

// Asks for the length first with no buffer, then fetches the text. The extra byte leaves room for
// a closing zero, which the last resize cuts off again.
std::string Transcript() {
  const lumora::BlockSize size = ops::GetDialogTranscript(nullptr, 0);
  std::string text(std::size_t(size) + 1, '\0');
  ops::GetDialogTranscript(text.data(), size + 1);
  text.resize(std::size_t(size));
  return text;
}

// The pop-up (item 5) lists "../", "sub/", "a.JPG", "b.png"; item 7 is the
// name field.
class ChooserDialog : public ::testing::Test {
 protected:
  // The dialog opens on the current folder, so the tests move into the temporary one; the old
  // folder is saved before that. A scripted answer would be used instead of the dialog, so it is
  // switched off, and the transcript is emptied of what earlier tests left.
  void SetUp() override {
    for (const char* name : {"a.JPG", "b.png", "notes.txt"}) std::ofstream(dir_ / name) << "x";
    fs::create_directory(dir_.path() / "sub");
    std::ofstream(dir_.path() / "sub" / "c.jpg") << "x";
    saved_ = fs::current_path();
    fs::current_path(dir_.path());
    ASSERT_EQ(ops::SetScriptedChooserAnswer(lumora::kScriptedChooserNone, nullptr), 0);
    ops::ClearDialogTranscript();
  }
  // Leaves the temporary folder before dir_ is destroyed along with the fixture, and removes the
  // script so that unused events cannot drive a later dialog.
  void TearDown() override {
    fs::current_path(saved_);
    ops::SetDialogEventScript(nullptr);
  }

  // Runs one dialog from start to end under the script. The count of -1 with no type list admits
  // any file type, so the filter alone decides. The chosen file is zeroed first, so a result from
  // an earlier run cannot pass for this one.
  lumora::OSErr Choose(const std::string& script, lumora::Boolean* good) {
    EXPECT_EQ(ops::SetDialogEventScript(script.c_str()), 0) << script;
    chosen_ = {};
    return ops::ChooseFileWithPreview(reinterpret_cast<lumora::ProcAddress>(&HideAllButImages), -1,
                                      nullptr, &chosen_, good);
  }
  // The path of the chosen file.
  fs::path Chosen() const {
    char path[4096] = {};
    EXPECT_EQ(ops::GetFileSpecPath(&chosen_, path, sizeof path), 0);
    return path;
  }

  testing_support::TempDir dir_;
  fs::path saved_;
  lumora::FileSpec chosen_{};
};

TEST_F(ChooserDialog, OpenChoosesTheFileSelectedOrTyped) {
  struct Case {
    std::string script;
    // Relative to the temporary folder.
    const char* file;
  };
  // Item 1 is Open and item 2 is Cancel. In the fourth script, entry 2 enters sub, entry 1 there
  // is "../" and leads back, and entry 4 is then b.png. In the last, the typed path is a folder,
  // so the first Open enters it and the second chooses c.jpg, the first file there.
  const Case cases[] = {
      {"key return", "a.JPG"},  // the first file is selected
      {"choose 5 4; click 1", "b.png"},
      {"choose 5 2; click 1", "sub/c.jpg"},  // a folder is entered at once
      {"choose 5 2; choose 5 1; choose 5 4; key enter", "b.png"},
      {"click 7; type sub/c.jpg; click 1", "sub/c.jpg"},
      {"click 7; type " + dir_ / "sub" + "; click 1; click 1", "sub/c.jpg"},
  };
  for (const Case& c : cases) {
    lumora::Boolean good = 0;
    // Counted just before the dialog and again after it, so a block the chooser fails to release
    // makes the case fail.
    const lumora::BlockSize blocks = ops::CountLiveBlocks();
    EXPECT_EQ(Choose(c.script, &good), 0) << c.script;
    EXPECT_EQ(ops::CountLiveBlocks(), blocks) << c.script;
    EXPECT_EQ(good, 1) << c.script;
    // Compares the files, not the path texts, which may differ for one file when a folder on the
    // way is a symbolic link.
    EXPECT_TRUE(fs::equivalent(Chosen(), dir_.path() / c.file)) << c.script << ": " << Chosen();
    EXPECT_EQ(ops::LastChooserOutcome(), lumora::kChooserChose);
    // Nothing left over means that the dialog closed on the last event and not earlier.
    EXPECT_EQ(ops::CountScriptedEventsLeft(), 0) << c.script;
  }
}

TEST_F(ChooserDialog, ThePopupHoldsTheFoldersAndTheListedFilesOnly) {
  lumora::Boolean good = 1;
  ASSERT_EQ(
      Choose("choose 5 3; snapshot; choose 5 4; snapshot; choose 5 5; snapshot; click 2", &good),
      0);
  // Each search starts behind the last hit, so the three snapshots must appear in this order, and
  // the repeated b.png line has to come from a snapshot of its own.
  const std::string text = Transcript();
  const auto first = text.find("popup value=3 \"a.JPG\"");
  const auto second = text.find("popup value=4 \"b.png\"", first);
  // There is no fifth entry: the choice is refused and b.png stays.
  const auto third = text.find("popup value=4 \"b.png\"", second + 1);
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_NE(second, std::string::npos) << text;
  EXPECT_NE(third, std::string::npos) << text;
  // The hidden file must not turn up anywhere in the transcript, not just in the selected entry.
  EXPECT_EQ(text.find("notes.txt"), std::string::npos);
}

TEST_F(ChooserDialog, NamesBeyondAsciiAreShownAndChosen) {
  const fs::path intl = dir_.path() / "intl";
  fs::create_directory(intl);
  // Both names are UTF-8: one accented letter takes two bytes, and the two Japanese characters
  // take three each.
  const std::string cafe = "caf\xC3\xA9.jpg", japanese = "\xE6\x97\xA5\xE6\x9C\xAC.png";
  for (const std::string& name : {cafe, japanese}) std::ofstream(intl / name) << "x";
  // In this folder the pop-up holds "../", then the accented name, then the Japanese one as entry
  // 3. TearDown goes back to the saved folder, so this second move needs no undoing.
  fs::current_path(intl);
  struct Case {
    std::string script;
    std::string file;
  };
  const Case cases[] = {
      // Picked from the pop-up, a name the dialog cannot show whole.
      {"choose 5 3; snapshot; click 1", japanese},
      // Typed in the dialogs' character set (\x8E is e acute).
      {"click 7; type caf\x8E.jpg; snapshot; click 1", cafe},
  };
  for (const Case& c : cases) {
    lumora::Boolean good = 0;
    EXPECT_EQ(Choose(c.script, &good), 0) << c.script;
    EXPECT_EQ(good, 1) << c.script;
    EXPECT_TRUE(fs::equivalent(Chosen(), intl / c.file)) << c.script << ": " << Chosen();
  }
  const std::string text = Transcript();
  // Each character that cannot be shown becomes one question mark, two here for six bytes. The
  // right file is still chosen, so the choice goes by the entry and not by its shown text.
  EXPECT_NE(text.find("popup value=3 \"??.png\""), std::string::npos) << text;
  EXPECT_NE(text.find("/intl"), std::string::npos) << text;
  // The single typed byte 8E comes out as the two bytes C3 A9, so the transcript is UTF-8 although
  // the dialog works in its own character set.
  EXPECT_NE(text.find("edit \"" + cafe + "\""), std::string::npos) << text;
}

TEST_F(ChooserDialog, ATypedFileMustBeListedAndExist) {
  struct Case {
    const char* name;
    // The message expected in the dialog, which begins with the name as it was typed.
    const char* says;
  };
  const Case cases[] = {
      {"notes.txt", "notes.txt: not one of the files that can be chosen here"},
      {"nope.jpg", "nope.jpg: no such file"},
      {"none/x.jpg", "none/x.jpg: no such folder, or not a file name"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that a message found below comes from this dialog.
    ops::ClearDialogTranscript();
    const std::int32_t beeps = ops::CountBeeps();
    lumora::Boolean good = 1;
    // Open is refused and the dialog stays up with its message, which the snapshot records; the
    // closing Cancel is needed to end it.
    EXPECT_EQ(
        Choose(std::string("click 7; type ") + c.name + "; click 1; snapshot; click 2", &good), 0);
    EXPECT_EQ(good, 0);
    EXPECT_EQ(ops::LastChooserOutcome(), lumora::kChooserCancelled);
    // The counter keeps running across dialogs, so only the difference counts: one beep for one
    // refused Open.
    EXPECT_EQ(ops::CountBeeps() - beeps, 1) << c.name;
    EXPECT_NE(Transcript().find(c.says), std::string::npos) << Transcript();
  }
}

TEST_F(ChooserDialog, CancelChoosesNothing) {
  // The button, Escape and command-period all cancel. The second script selects b.png first, so a
  // mere selection must not be reported as chosen. Cancelling is no error: the call gives 0 and
  // only good tells.
  for (const char* script : {"click 2", "choose 5 4; key escape", "key cmd-."}) {
    lumora::Boolean good = 1;
    EXPECT_EQ(Choose(script, &good), 0) << script;
    EXPECT_EQ(good, 0);
    EXPECT_EQ(ops::LastChooserOutcome(), lumora::kChooserCancelled);
  }
}

// A script that ends while the dialog is open is reported as an error with an outcome of its own,
// so it cannot be taken for a user's Cancel.
TEST_F(ChooserDialog, EventsRunningOutAnswerNothing) {
  lumora::Boolean good = 1;
  EXPECT_EQ(Choose("choose 5 4", &good), lumora::kNoEventSourceErr);
  EXPECT_EQ(good, 0);
  EXPECT_EQ(ops::LastChooserOutcome(), lumora::kChooserNoAnswer);
}

TEST_F(ChooserDialog, AnEmptyFolderOffersItsParent) {
  fs::create_directory(dir_.path() / "empty");
  fs::current_path(dir_.path() / "empty");
  lumora::Boolean good = 0;
  // Open on the parent entry goes up; there the first file is selected.
  EXPECT_EQ(Choose("snapshot; key return; key return", &good), 0);
  EXPECT_EQ(good, 1);
  EXPECT_TRUE(fs::equivalent(Chosen(), dir_.path() / "a.JPG")) << Chosen();
  const std::string text = Transcript();
  EXPECT_NE(text.find("popup value=1 \"../\""), std::string::npos) << text;
}

TEST_F(ChooserDialog, WithoutEventsOrTerminalNothingWaits) {
  // On a terminal the call would wait for someone to type, so the test runs only where input is
  // redirected.
  if (isatty(0)) GTEST_SKIP() << "standard input is a terminal: the plain prompt would ask";
  lumora::Boolean good = 1;
  EXPECT_EQ(ops::ChooseFileWithPreview(nullptr, -1, nullptr, &chosen_, &good),
            lumora::kNoEventSourceErr);
  EXPECT_EQ(good, 0);
  EXPECT_EQ(ops::LastChooserOutcome(), lumora::kChooserNoAnswer);
}

TEST_F(ChooserDialog, AScriptedAnswerComesFirst) {
  ASSERT_EQ(ops::SetDialogEventScript("choose 5 4; click 1"), 0);
  // Counted before the call and compared after it: the number must not drop, which shows that the
  // scripted answer was used and the dialog took no event.
  const std::int32_t events = ops::CountScriptedEventsLeft();
  ASSERT_EQ(ops::SetScriptedChooserAnswer(lumora::kScriptedChooserCancel, nullptr), 0);
  lumora::Boolean good = 1;
  EXPECT_EQ(ops::ChooseFileWithPreview(nullptr, -1, nullptr, &chosen_, &good), 0);
  EXPECT_EQ(good, 0);
  EXPECT_EQ(ops::CountScriptedEventsLeft(), events);
  // TearDown clears the event script but not this answer, so the test takes it back itself.
  ops::SetScriptedChooserAnswer(lumora::kScriptedChooserNone, nullptr);
}

TEST_F(ChooserDialog, TheDialogAsText) {
  lumora::Boolean good = 0;
  ASSERT_EQ(Choose("snapshot; choose 5 2; snapshot; click 2", &good), 0);
  const std::string text = Transcript();
  // Printed so that the layout can be read in the test log.
  std::cout << text << std::endl;
  // The first snapshot supplies a.JPG and the second, taken inside sub, supplies c.jpg.
  for (const char* shown : {"Choose a File", "Files:", "Name:", "Open", "Cancel", "a.JPG", "c.jpg"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown;
  EXPECT_EQ(text.find("notes.txt"), std::string::npos);
}

}  // namespace
