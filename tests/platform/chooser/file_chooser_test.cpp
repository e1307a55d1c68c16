// The file chooser's listing rule (type list, then the filter) and its
// scripted answers, called directly.
#include <gtest/gtest.h>
#include <lumora/chooser.h>
#include <lumora/result_codes.h>

#include <cstring>
#include <string>

#include "core/ops.h"
#include "support/temp_dir.h"

namespace {

namespace ops = lumora::platform::ops;
using lumora::FourCharCode;

// The file need not exist yet: SetUp makes the spec first and creates the file from it.
lumora::FileSpec Spec(const std::string& path) {
  lumora::FileSpec spec{};
  ops::MakeFileSpecFromPath(path.c_str(), &spec);
  return spec;
}

// The chooser takes a bare function pointer, which cannot carry test state, so the filters record
// their calls in globals. SetUp resets the counter for each test.
int gFilterCalls = 0;
lumora::ChooserFileInfo gSeen{};
lumora::Boolean HideAll(const lumora::ChooserFileInfo* info) {
  ++gFilterCalls;
  // Copies the whole record, so the test can look at it after the chooser has returned.
  gSeen = *info;
  return 1;
}
// Hides only the type JUNK, which no test here uses; it serves to count calls.
lumora::Boolean HideNothing(const lumora::ChooserFileInfo* info) {
  ++gFilterCalls;
  return info->fileType == FourCharCode("JUNK") ? 1 : 0;
}

class FileChooser : public ::testing::Test {
 protected:
  // The file is created with a type, which is then read back, as not all file systems keep one.
  // The scripted answer names this file, so no dialog is needed, yet the listing rule still
  // applies to it.
  void SetUp() override {
    gFilterCalls = 0;
    file_ = Spec(dir_ / "typed.bin");
    ASSERT_EQ(ops::CreateFileEntry(&file_, FourCharCode("abcd"), FourCharCode("PICT"), 0), 0);
    lumora::OSType type = 0;
    ops::GetFileTypeAndCreator(&file_, &type, nullptr);
    typed_ = type == FourCharCode("PICT");
    ASSERT_EQ(ops::SetScriptedChooserAnswer(lumora::kScriptedChooserChoose, &file_), 0);
  }
  void TearDown() override { ops::SetScriptedChooserAnswer(lumora::kScriptedChooserNone, nullptr); }

  // A count of -1 with no list means any type. The result is zeroed first, so a file left from an
  // earlier call cannot satisfy a check.
  lumora::OSErr Choose(lumora::ChooserFilterProc filter, std::int16_t count,
                       const lumora::OSType* types, lumora::Boolean* good) {
    chosen_ = {};
    return ops::ChooseFileWithPreview(reinterpret_cast<lumora::ProcAddress>(filter), count, types,
                                      &chosen_, good);
  }

  testing_support::TempDir dir_;
  lumora::FileSpec file_{};
  lumora::FileSpec chosen_{};
  // True when the type could be read back; checks that depend on types are skipped otherwise.
  bool typed_ = false;
};

TEST_F(FileChooser, AnyTypeWithoutFilterIsListed) {
  lumora::Boolean good = 0;
  EXPECT_EQ(Choose(nullptr, -1, nullptr, &good), 0);
  EXPECT_EQ(good, 1);
  // The spec must come back byte for byte, not just with the same name.
  EXPECT_EQ(std::memcmp(&chosen_, &file_, sizeof chosen_), 0);
  EXPECT_EQ(ops::LastChooserOutcome(), lumora::kChooserChose);
}

TEST_F(FileChooser, TheTypeListComesBeforeTheFilter) {
  if (!typed_) GTEST_SKIP() << "this file system keeps no file types";
  // PICT is missing from this list and present in the next. With the first the file is hidden and
  // the filter is not called at all; with the second the filter is asked exactly once and decides.
  const lumora::OSType other[] = {FourCharCode("TEXT"), FourCharCode("JPEG")};
  const lumora::OSType mine[] = {FourCharCode("TEXT"), FourCharCode("PICT")};
  lumora::Boolean good = 1;
  EXPECT_EQ(Choose(&HideNothing, 2, other, &good), 0);
  EXPECT_EQ(good, 0);
  EXPECT_EQ(gFilterCalls, 0);
  EXPECT_EQ(ops::LastChooserOutcome(), lumora::kChooserHidden);
  EXPECT_EQ(Choose(&HideNothing, 2, mine, &good), 0);
  EXPECT_EQ(good, 1);
  EXPECT_EQ(gFilterCalls, 1);
}

// A filter that hides the scripted file gives no error: the call returns 0, good is 0 and the
// outcome says hidden, not cancelled.
TEST_F(FileChooser, TheFilterSeesNameAndTypeAndMayHide) {
  lumora::Boolean good = 1;
  EXPECT_EQ(Choose(&HideAll, -1, nullptr, &good), 0);
  EXPECT_EQ(good, 0);
  EXPECT_EQ(gFilterCalls, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(gSeen.file.name + 1), gSeen.file.name[0]),
            "typed.bin");
  if (typed_) {
    EXPECT_EQ(gSeen.fileType, FourCharCode("PICT"));
    EXPECT_EQ(gSeen.creator, FourCharCode("abcd"));
  }
  EXPECT_EQ(ops::LastChooserOutcome(), lumora::kChooserHidden);
}

// A folder is an error, unlike a hidden file, for which the call returns 0.
TEST_F(FileChooser, AFolderIsNotAFile) {
  const lumora::FileSpec folder = Spec(dir_.path().string());
  ASSERT_EQ(ops::SetScriptedChooserAnswer(lumora::kScriptedChooserChoose, &folder), 0);
  lumora::Boolean good = 1;
  EXPECT_EQ(Choose(nullptr, -1, nullptr, &good), lumora::kFileNotFoundErr);
  EXPECT_EQ(good, 0);
}

TEST_F(FileChooser, ACancelledScriptChoosesNothing) {
  ASSERT_EQ(ops::SetScriptedChooserAnswer(lumora::kScriptedChooserCancel, nullptr), 0);
  // Starts at 1, so the 0 below must have been written by the call.
  lumora::Boolean good = 1;
  EXPECT_EQ(Choose(nullptr, -1, nullptr, &good), 0);
  EXPECT_EQ(good, 0);
  EXPECT_EQ(ops::LastChooserOutcome(), lumora::kChooserCancelled);
}

// Both results are required, and each is left out in turn while the other is given, so neither
// check can stand in for the other.
TEST_F(FileChooser, MissingOutParametersAreRefused) {
  lumora::Boolean good = 0;
  EXPECT_EQ(ops::ChooseFileWithPreview(nullptr, -1, nullptr, nullptr, &good), lumora::kParamErr);
  EXPECT_EQ(ops::ChooseFileWithPreview(nullptr, -1, nullptr, &chosen_, nullptr), lumora::kParamErr);
}

}  // namespace
