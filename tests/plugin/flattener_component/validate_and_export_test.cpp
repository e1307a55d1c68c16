// ValidateMovie on each movie kind, and the export driver's routing: which
// kinds write nothing, when the preview image chooser is asked, and that the
// movie's active range comes back on every path.
#include <gtest/gtest.h>
#include <lumora/chooser.h>
#include <lumora/component_call.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <fstream>
#include <ostream>
#include <vector>

#include "flattener/export_driver.h"
#include "flattener_fixtures.h"
#include "host/host_ops.h"
#include "host/result_code.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace flattener_test {
namespace {

namespace host = vrx::host;

// One movie and the verdict expected on it. The number in a track entry is what separates one node
// from several: {"pano", 1} passes and {"pano", 2} does not. The name becomes part of the test's
// name, so it must be a unique identifier.
struct KindCase {
  const char* name;
  std::vector<TrackSpec> tracks;
  const char* controller;
  lumora::Boolean valid;
};
void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

class ValidateMovieTest : public ::testing::TestWithParam<KindCase> {};

// Runs for accepted and refused movies alike, so the active range has to come back whichever
// verdict is reached.
TEST_P(ValidateMovieTest, AcceptsSingleNodeKindsAndRestoresTheActiveRange) {
  const KindCase& c = GetParam();
  MovieFixture m(c.tracks, c.controller);
  // An unusual range, so that a validation that left its own range behind would be noticed.
  host::SetMovieActiveRange(m.movie, 100, 50);
  FlattenerInstance f;
  // Neither 0 nor 1, so the comparison below fails unless the call writes an answer.
  lumora::Boolean valid = 0x55;
  EXPECT_EQ(f.Validate(m.movie, &valid), 0);
  EXPECT_EQ(valid, c.valid);
  lumora::TimeValue start = 0, duration = 0;
  host::GetMovieActiveRange(m.movie, &start, &duration);
  EXPECT_EQ(start, 100);
  EXPECT_EQ(duration, 50);
}

// A first-generation object movie has no node track and is told by its controller: nine video
// samples with "stna" are valid, while the plain movie, with video and sound but no controller, is
// not. Both generations are refused when they hold two nodes.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValidateMovieTest,
    ::testing::Values(KindCase{"PanoramaV2", {{"orvi", 1}, {"pano", 1}, {"vide", 4}}, nullptr, 1},
                      KindCase{"ObjectV2", {{"orvi", 1}, {"obje", 1}, {"vide", 9}}, nullptr, 1},
                      KindCase{"PanoramaV1", {{"STpn", 1}, {"vide", 4}}, nullptr, 1},
                      KindCase{"ObjectV1", {{"vide", 9}}, "stna", 1},
                      KindCase{"TwoNodesV2", {{"orvi", 1}, {"pano", 2}}, nullptr, 0},
                      KindCase{"TwoNodesV1", {{"STpn", 2}}, nullptr, 0},
                      KindCase{"PlainMovie", {{"vide", 3}, {"soun", 3}}, nullptr, 0}),
    [](const auto& info) { return info.param.name; });

// Starts from 1 to prove that the answer is cleared. The call itself succeeds, so a caller has to
// look at the answer and not just at the result.
TEST(ValidateMovie, ANullMovieIsNotValidAndNotAnError) {
  FlattenerInstance f;
  lumora::Boolean valid = 1;
  EXPECT_EQ(f.Validate(nullptr, &valid), 0);
  EXPECT_EQ(valid, 0);
}

// The movie is one that would pass, which leaves the missing answer pointer as the only ground for
// the error.
TEST(ValidateMovie, ANullAnswerIsRefused) {
  FlattenerInstance f;
  MovieFixture m({{"orvi", 1}, {"pano", 1}});
  EXPECT_EQ(f.Validate(m.movie, nullptr), lumora::kParamErr);
}

// Chooser scripts for the tests, and the chooser's last outcome as a probe of
// whether the driver asked it at all.
class ExportDriverTest : public ::testing::Test {
 protected:
  // The script belongs to the host and not to the fixture, so it would otherwise carry over into
  // the next test.
  void TearDown() override {
    host::SetScriptedChooserAnswer(lumora::kScriptedChooserNone, nullptr);
  }

  // Makes the chooser's last outcome "cancelled" and scripts it so that any
  // further question would end differently (a missing file: -43).
  void ArmChooserProbe() {
    ASSERT_EQ(host::SetScriptedChooserAnswer(lumora::kScriptedChooserCancel, nullptr), 0);
    lumora::FileSpec unused{};
    // Asking once under the cancelling script is what sets the last outcome. This must come before
    // the second script is installed, as that script could no longer produce "cancelled".
    ASSERT_FALSE(vrx::flattener::ChoosePreviewImageFile(unused));
    ASSERT_EQ(host::LastChooserOutcome(), lumora::kChooserCancelled);
    // Kept in a member, so the record whose address goes into the script still exists while the
    // test runs its export.
    missing_ = SpecFor(dir_ / "missing.jpg");
    ASSERT_EQ(host::SetScriptedChooserAnswer(lumora::kScriptedChooserChoose, &missing_), 0);
  }
  // Meaningful only after ArmChooserProbe. Installing a script leaves the last outcome alone, so
  // it stays "cancelled" until someone asks; a question would then turn it into kChooserMissing.
  bool ChooserWasAsked() { return host::LastChooserOutcome() != lumora::kChooserCancelled; }

  testing_support::TempDir dir_;
  lumora::FileSpec missing_{};
};

TEST_F(ExportDriverTest, AMovieOfNoKnownKindIsRefusedAndNothingIsWritten) {
  MovieFixture m({{"vide", 3}});
  // Refusal is an early way out of the driver, and the range must be restored there as well.
  host::SetMovieActiveRange(m.movie, 100, 200);
  FlattenerInstance f;
  const std::string out = dir_ / "out.mov";
  EXPECT_EQ(f.ExportToFile(SpecFor(out), m.movie), lumora::kInvalidTrackErr);
  EXPECT_FALSE(Exists(out));
  lumora::TimeValue start = 0, duration = 0;
  host::GetMovieActiveRange(m.movie, &start, &duration);
  EXPECT_EQ(start, 100);
  EXPECT_EQ(duration, 200);
}

// Several nodes count as a known kind for which there is nothing to write, so a result of 0 does
// not promise that the output file exists.
TEST_F(ExportDriverTest, AMultiNodeMovieWritesNothingAndSucceeds) {
  MovieFixture m({{"orvi", 1}, {"pano", 3}});
  FlattenerInstance f;
  const std::string out = dir_ / "out.mov";
  EXPECT_EQ(f.ExportToFile(SpecFor(out), m.movie), 0);
  EXPECT_FALSE(Exists(out));
}

TEST_F(ExportDriverTest, ANullMovieOrFileIsRefused) {
  FlattenerInstance f;
  const lumora::FileSpec spec = SpecFor(dir_ / "out.mov");
  // A missing movie gets the same code as a movie of no known kind, whereas a missing file is a
  // parameter error.
  EXPECT_EQ(f.ExportToFile(spec, nullptr), lumora::kInvalidTrackErr);
  MovieFixture m({{"orvi", 1}, {"pano", 1}});
  // Goes through the raw component call, because the fixture's helper takes a file record and so
  // cannot pass a null one.
  EXPECT_EQ(
      f.Call(lumora::kMovieExportToFileSelect, {lumora::Word(0), lumora::ToWord(m.movie), 0, 0, 0}),
      lumora::kParamErr);
}

// Both preview settings are on, so only the movie's kind can keep the driver from asking. The
// export's own result is ignored, as it has no bearing on that.
TEST_F(ExportDriverTest, AnObjectMovieNeverAsksForAPreviewImage) {
  ArmChooserProbe();
  MovieFixture m({{"orvi", 1}, {"obje", 1}, {"vide", 4}});
  FlattenerInstance f;
  f.Storage().createPreview = 1;
  f.Storage().importPreviewImage = 1;
  f.ExportToFile(SpecFor(dir_ / "out.mov"), m.movie);
  EXPECT_FALSE(ChooserWasAsked());
}

TEST_F(ExportDriverTest, APanoramaWithoutPreviewDoesNotAskForAnImage) {
  ArmChooserProbe();
  MovieFixture m({{"orvi", 1}, {"pano", 1}, {"vide", 4}});
  FlattenerInstance f;
  f.Storage().createPreview = 0;
  f.Storage().importPreviewImage = 1;
  // File-not-found is what the probe's script would cause if the chooser were asked. Other results
  // are let through, because this test is about the question and not about the export.
  EXPECT_NE(f.ExportToFile(SpecFor(dir_ / "out.mov"), m.movie), lumora::kFileNotFoundErr);
  EXPECT_FALSE(ChooserWasAsked());
}

TEST_F(ExportDriverTest, AFirstGenerationPanoramaAsksForItsPreviewImageToo) {
  // The probe turned round: the last outcome is first made "chosen", so that finding "cancelled"
  // after the export proves that the export itself asked.
  lumora::FileSpec unused = SpecFor(dir_ / "unused.jpg");
  WriteFile(dir_ / "unused.jpg", "x");
  ASSERT_EQ(host::SetScriptedChooserAnswer(lumora::kScriptedChooserChoose, &unused), 0);
  ASSERT_TRUE(vrx::flattener::ChoosePreviewImageFile(unused));  // outcome: chosen
  ASSERT_EQ(host::SetScriptedChooserAnswer(lumora::kScriptedChooserCancel, nullptr), 0);
  MovieFixture m({{"STpn", 1}, {"vide", 4}});
  FlattenerInstance f;
  f.Storage().createPreview = 1;
  f.Storage().importPreviewImage = 1;
  const std::string out = dir_ / "out.mov";
  // The chooser's cancellation becomes the result of the whole export, and it arrives before the
  // output file is created.
  EXPECT_EQ(f.ExportToFile(SpecFor(out), m.movie), lumora::kUserCanceledErr);
  EXPECT_EQ(host::LastChooserOutcome(), lumora::kChooserCancelled);
  EXPECT_FALSE(Exists(out));
}

// One chooser answer with its two visible effects: the outcome the chooser records and the result
// the export returns.
struct ChooserCase {
  const char* name;
  std::int32_t script;
  const char* file;  // made in the folder with these bytes, or not made when null
  std::int32_t outcome;
  lumora::ComponentResult result;
};
void PrintTo(const ChooserCase& c, std::ostream* os) {
  *os << c.name;
}

class PreviewImageChooser : public ::testing::TestWithParam<ChooserCase> {
 protected:
  void TearDown() override {
    host::SetScriptedChooserAnswer(lumora::kScriptedChooserNone, nullptr);
  }
  testing_support::TempDir dir_;
};

// A panorama export that imports its preview asks the chooser first; every
// answer but a listed file ends the export before anything is written.
TEST_P(PreviewImageChooser, AnswersThatChooseNothingStopTheExport) {
  const ChooserCase& c = GetParam();
  lumora::FileSpec image{};
  if (c.file) {
    WriteFile(dir_ / c.file, "not really an image");
    image = SpecFor(dir_ / c.file);
  } else {
    // Serves the missing-file row. The cancelling row gets here too, but its record is not passed
    // on.
    image = SpecFor(dir_ / "absent.jpg");
  }
  // Only a choosing script may carry a file; with any other, the host would refuse the script with
  // kParamErr and the test would stop here.
  ASSERT_EQ(host::SetScriptedChooserAnswer(
                c.script, c.script == lumora::kScriptedChooserChoose ? &image : nullptr),
            0);
  MovieFixture m({{"orvi", 1}, {"pano", 1}, {"vide", 4}});
  // Asking for the image can end the export by an exception, as a missing file does, so the range
  // is checked after these early endings too.
  host::SetMovieActiveRange(m.movie, 10, 20);
  FlattenerInstance f;
  f.Storage().createPreview = 1;
  f.Storage().importPreviewImage = 1;
  const std::string out = dir_ / "out.mov";
  EXPECT_EQ(f.ExportToFile(SpecFor(out), m.movie), c.result);
  EXPECT_EQ(host::LastChooserOutcome(), c.outcome);
  EXPECT_FALSE(Exists(out));
  lumora::TimeValue start = 0, duration = 0;
  host::GetMovieActiveRange(m.movie, &start, &duration);
  EXPECT_EQ(start, 10);
  EXPECT_EQ(duration, 20);
}

// A hidden file and a cancellation both return kUserCanceledErr, and only the recorded outcome
// tells them apart. A missing file keeps its own error code.
INSTANTIATE_TEST_SUITE_P(
    Answers, PreviewImageChooser,
    ::testing::Values(ChooserCase{"Cancelled", lumora::kScriptedChooserCancel, nullptr,
                                  lumora::kChooserCancelled, lumora::kUserCanceledErr},
                      ChooserCase{"HiddenByTheFilter", lumora::kScriptedChooserChoose, "notes.txt",
                                  lumora::kChooserHidden, lumora::kUserCanceledErr},
                      ChooserCase{"MissingFile", lumora::kScriptedChooserChoose, nullptr,
                                  lumora::kChooserMissing, lumora::kFileNotFoundErr}),
    [](const auto& info) { return info.param.name; });

// A panorama made by vrexport make, opened from its file.
class PanoramaFile {
 public:
  // Makes the file first and then opens it. The fatal assertions cannot be used in a constructor,
  // so a failure here does not stop the test; users must check that movie is not null before going
  // on.
  explicit PanoramaFile(const std::string& path) {
    const auto made = testing_support::RunVrexport({"make", "pano", path, "--tiles", "4x1"});
    EXPECT_EQ(made.status, 0) << made.err;
    const lumora::FileSpec spec = SpecFor(path);
    EXPECT_EQ(host::OpenMovieFileRef(&spec, &fileRef_, 1), 0);
    std::int16_t id = 0;
    EXPECT_EQ(host::LoadMovieFromFile(&movie, fileRef_, &id, nullptr, 0, nullptr), 0);
  }
  // Releases the movie before closing the file it was loaded from. Both checks allow for a
  // constructor that got only part of the way.
  ~PanoramaFile() {
    if (movie) host::DisposeMovieObject(movie);
    if (fileRef_) host::CloseMovieFileRef(fileRef_);
  }
  lumora::Movie movie = nullptr;

 private:
  // Zero means that no file was opened.
  std::int16_t fileRef_ = 0;
};

TEST_F(ExportDriverTest, ASecondGenerationPanoramaIsFlattenedWithItsRangeRestored) {
  PanoramaFile pano(dir_ / "pano.mov");
  ASSERT_NE(pano.movie, nullptr);
  // A part of the movie that does not start at zero, so that a reset to the full length would be
  // caught.
  host::SetMovieActiveRange(pano.movie, 60, 120);
  FlattenerInstance f;
  const std::string out = dir_ / "flat.mov";
  EXPECT_EQ(f.ExportToFile(SpecFor(out), pano.movie), 0);
  std::ifstream in(out, std::ios::binary);
  // The first atom's header: four bytes of size, then four of type. Finding "moov" there means the
  // movie data leads the file. The zero filling makes the comparison fail if the file is absent or
  // too short.
  char head[8] = {};
  in.read(head, 8);
  EXPECT_EQ(std::string(head + 4, 4), "moov");
  lumora::TimeValue start = 0, duration = 0;
  host::GetMovieActiveRange(pano.movie, &start, &duration);
  EXPECT_EQ(start, 60);
  EXPECT_EQ(duration, 120);
}

TEST_F(ExportDriverTest, ACancellingProgressProcedureStopsTheExportAndLeavesNoFile) {
  PanoramaFile pano(dir_ / "pano.mov");
  ASSERT_NE(pano.movie, nullptr);
  // A callback needs a plain function address, which a static member provides; its state therefore
  // travels through the reference value.
  struct Counter {
    static lumora::OSErr Proc(lumora::Movie, std::int16_t message, std::int16_t, lumora::Fixed,
                              lumora::Word refCon) {
      // The reference value is the address of the test's counter, as registered below.
      auto* calls = reinterpret_cast<int*>(refCon);
      // The count goes up only for message 1, because the right side is skipped for the others.
      // The first such call makes it 1 and returns no error; the second makes it 2 and cancels.
      return message == 1 && ++*calls == 2 ? lumora::kUserCanceledErr : lumora::kNoErr;
    }
  };
  // The component holds this address after the registration, so the counter must live until the
  // export has returned.
  int calls = 0;
  FlattenerInstance f;
  ASSERT_EQ(f.Call(lumora::kMovieExportSetProgressProcSelect,
                   {lumora::ToWord(reinterpret_cast<lumora::ProcAddress>(&Counter::Proc)),
                    lumora::ToWord(&calls)}),
            0);
  const std::string out = dir_ / "flat.mov";
  EXPECT_EQ(f.ExportToFile(SpecFor(out), pano.movie), lumora::kUserCanceledErr);
  // Exactly two: the export went on after the first call and sent no further message 1 once it was
  // cancelled.
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(Exists(out));
}

// The alias handle stays the caller's property even when the export fails. The plain video movie
// forces such a failure, after which the alias must still resolve to the same file.
TEST(ExportToDataReference, ACallersAliasIsStillUsableAfterwards) {
  testing_support::TempDir dir;
  const lumora::FileSpec spec = SpecFor(dir / "out.mov");
  lumora::Handle alias = nullptr;
  ASSERT_EQ(host::NewAliasForFile(nullptr, &spec, &alias), 0);
  MovieFixture m({{"vide", 3}});
  FlattenerInstance f;
  EXPECT_EQ(f.Call(lumora::kMovieExportToDataRefSelect,
                   {lumora::ToWord(alias), lumora::ToWord(Code("alis")), lumora::ToWord(m.movie), 0,
                    0, 0}),
            lumora::kInvalidTrackErr);
  lumora::FileSpec resolved{};
  EXPECT_EQ(host::ResolveAliasToFileSpec(nullptr, alias, &resolved, nullptr), 0);
  EXPECT_EQ(+resolved.parID, +spec.parID);
  // The length byte plus that many characters; whatever lies beyond the name is not compared.
  EXPECT_EQ(std::memcmp(resolved.name, spec.name, spec.name[0] + 1), 0);
  host::DisposeHandleBlock(alias);
}

// Both the alias and the movie are usable, so the unknown reference type "zzzz" alone causes the
// failure. The test asks for some error without fixing which, and for no file at the place the
// alias names.
TEST(ExportToDataReference, AReferenceNoDataHandlerReadsGivesItsError) {
  testing_support::TempDir dir;
  const lumora::FileSpec spec = SpecFor(dir / "out.mov");
  lumora::Handle alias = nullptr;
  ASSERT_EQ(host::NewAliasForFile(nullptr, &spec, &alias), 0);
  MovieFixture m({{"orvi", 1}, {"pano", 1}});
  FlattenerInstance f;
  const lumora::ComponentResult r = f.Call(
      lumora::kMovieExportToDataRefSelect,
      {lumora::ToWord(alias), lumora::ToWord(Code("zzzz")), lumora::ToWord(m.movie), 0, 0, 0});
  EXPECT_NE(r, 0);
  EXPECT_FALSE(Exists(dir / "out.mov"));
  host::DisposeHandleBlock(alias);
}

}  // namespace
}  // namespace flattener_test
