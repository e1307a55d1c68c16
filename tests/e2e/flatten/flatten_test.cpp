// vrexport flatten as a person or a script runs it: options reach the
// Flattener, saved settings come back, and every failure (Ctrl-C through the
// progress procedure, a failing write, a refused movie or preview image)
// leaves no output, the source unchanged, and a message naming the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Run;
using testing_support::RunResult;
using testing_support::RunVrexport;
using testing_support::TempDir;

// Opened in binary so that comparisons are byte for byte. A file that cannot be opened reads as an
// empty string and reports nothing, so callers check the run's exit status first; taking
// characters 4 to 7 of an empty result would throw.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file names in a folder, sorted.
std::vector<std::string> Listing(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
  // A directory iterator gives names in no fixed order, and callers compare the whole vector with
  // a literal list or an earlier listing.
  std::sort(names.begin(), names.end());
  return names;
}

// The sizes stay 0 when ffprobe prints no number for them.
struct Stream {
  std::string codec;
  int width = 0, height = 0;
};

// ffprobe's view of the video streams.
std::vector<Stream> VideoStreams(const std::string& path) {
  // With csv=p=0 the section name is left off, so each stream is a bare line such as
  // "png,300,200", split below at its commas. Streams keep ffprobe's order, and callers take the
  // last one as the preview.
  const RunResult r = Run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                           "stream=codec_name,width,height", "-of", "csv=p=0", path});
  // An ASSERT would not compile in a function that returns a value, so a failed probe is recorded
  // here and the caller goes on with whatever was parsed.
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<Stream> streams;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    Stream s;
    std::istringstream fields(line);
    std::string w, h;
    std::getline(fields, s.codec, ',');
    std::getline(fields, w, ',');
    std::getline(fields, h, ',');
    s.width = std::atoi(w.c_str());
    s.height = std::atoi(h.c_str());
    streams.push_back(s);
  }
  return streams;
}

// GoogleTest builds a new fixture for each test, so each has its own folder and source movie, and
// files left by one cannot disturb another's listing.
class FlattenCommand : public ::testing::Test {
 protected:
  // The made panorama has two video tracks, image and hotspot. The counts in the tests follow from
  // this: 2 streams without a preview, 3 with one. A fatal failure here keeps the test body from
  // running.
  void SetUp() override {
    source_ = dir_ / "pano.mov";
    const RunResult r = RunVrexport({"make", "pano", source_, "--type", "hcyl", "--tiles", "4x2",
                                     "--size", "512x128", "--hotspots", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    sourceBytes_ = ReadAll(source_);
  }

  // Extra options go after the two paths, and the environment entries are NAME=value strings. The
  // status is left to the caller, since many tests want the run to fail.
  RunResult Flatten(std::vector<std::string> extra, const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {"flatten", source_, out_};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunVrexport(args, env);
  }

  // After a failure: no output and no temporary file, the source as it was.
  void ExpectNothingWritten(const std::vector<std::string>& before) {
    // Take the listing passed in after the test's own helper files exist and while there is no
    // output file. The whole folder is compared, so a leftover temporary file under any name fails
    // the check.
    EXPECT_FALSE(fs::exists(out_));
    EXPECT_EQ(Listing(dir_), before);
    EXPECT_EQ(ReadAll(source_), sourceBytes_);
  }

  // Must stay declared before the output path, whose initializer uses it: members are initialized
  // in order of declaration.
  TempDir dir_;
  std::string source_;
  std::string out_ = dir_ / "flat.mov";
  std::string sourceBytes_;
};

TEST_F(FlattenCommand, WritesAFastStartFileAndSaysSo) {
  const RunResult r = Flatten({});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("flat.mov"), std::string::npos);
  EXPECT_EQ(r.err, "");  // no bar: standard error is not a terminal
  // An atom starts with a 4-byte size and then its 4-byte type, so characters 4 to 7 name the
  // first atom. With 'moov' there, a player gets the movie's description before the media.
  EXPECT_EQ(ReadAll(out_).substr(4, 4), "moov");
  // Image, hotspot and the new preview track.
  EXPECT_EQ(VideoStreams(out_).size(), 3u);
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"flat.mov", "pano.mov"}));
  EXPECT_EQ(ReadAll(source_), sourceBytes_);
  // Written under a temporary name, the media still refer to the file itself.
  const RunResult info = RunVrexport({"info", out_});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("data in this file"), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find("data 'alis'"), std::string::npos) << info.out;
  // The framemd5 output makes ffmpeg decode every frame of the image track. At this log level
  // decoding trouble shows up on standard error, which is why that must be empty as well as the
  // status 0.
  const RunResult frames = testing_support::Run(
      {"ffmpeg", "-v", "error", "-nostdin", "-i", out_, "-map", "0:v:0", "-f", "framemd5", "-"});
  EXPECT_EQ(frames.status, 0) << frames.err;
  EXPECT_EQ(frames.err, "");
}

// The preview of uncompressed tiles is drawn and coded as JPEG by the
// platform's own code: the run never loads the codec library (and the
// hundred libraries it brings), and ffmpeg reads the preview it wrote.
TEST(FlattenPreview, UncompressedTilesNeedNoCodecLibrary) {
  TempDir dir;
  const std::string in = dir / "raw.mov", out = dir / "flat.mov";
  ASSERT_EQ(RunVrexport({"make", "pano", in, "--codec", "raw", "--tiles", "4x2"}).status, 0);
  // LD_DEBUG=files has the dynamic loader report the libraries it loads on standard error, so this
  // run's error text is a loading log despite --quiet.
  const RunResult r = RunVrexport({"flatten", in, out, "--quiet"}, {"LD_DEBUG=files"});
  ASSERT_EQ(r.status, 0) << r.err;
  // This is the control for the next check: without proof that the log was produced, the absence
  // of libavcodec would also hold for an empty log.
  EXPECT_NE(r.err.find("libswscale"), std::string::npos) << "no loading was reported";
  EXPECT_EQ(r.err.find("libavcodec"), std::string::npos);
  const std::vector<Stream> streams = VideoStreams(out);
  ASSERT_FALSE(streams.empty());
  // The preview is the last video stream. The decode below picks it by its zero-based index, so
  // with 3 streams it maps 0:v:2.
  EXPECT_EQ(streams.back().codec, "mjpeg");
  const RunResult frames =
      testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-i", out, "-map",
                            "0:v:" + std::to_string(streams.size() - 1), "-f", "framemd5", "-"});
  EXPECT_EQ(frames.status, 0) << frames.err;
  EXPECT_EQ(frames.err, "");
}

TEST_F(FlattenCommand, QuietPrintsNothing) {
  const RunResult r = Flatten({"--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// The three runs write to the same output path, so the streams of each must be probed before the
// next run replaces them.
TEST_F(FlattenCommand, PreviewOptionsReachTheComponent) {
  ASSERT_EQ(Flatten({"--quarter"}).status, 0);
  const std::vector<Stream> quarter = VideoStreams(out_);
  ASSERT_EQ(Flatten({"--half", "--no-blur", "--preview-codec", "png", "--preview-quality", "1024"})
                .status,
            0);
  const std::vector<Stream> half = VideoStreams(out_);
  ASSERT_EQ(quarter.size(), 3u);
  ASSERT_EQ(half.size(), 3u);
  EXPECT_EQ(quarter.back().codec, "mjpeg");
  EXPECT_EQ(half.back().codec, "png");
  // The sizes are checked against each other and not as fixed numbers: half the full size is twice
  // a quarter of it, in both directions.
  EXPECT_EQ(half.back().width, 2 * quarter.back().width);
  EXPECT_EQ(half.back().height, 2 * quarter.back().height);
  ASSERT_EQ(Flatten({"--no-preview"}).status, 0);
  EXPECT_EQ(VideoStreams(out_).size(), 2u);
}

// A round trip: one run saves its choices, then a second run given just the settings file must
// produce the same kind of preview.
TEST_F(FlattenCommand, SavedSettingsComeBack) {
  const std::string settings = dir_ / "half-png.settings";
  ASSERT_EQ(Flatten({"--half", "--preview-codec", "png", "--save-settings", settings}).status, 0);
  const std::vector<Stream> expected = VideoStreams(out_);
  // Without this, the first run's movie would still be there to be probed if the second wrote
  // nothing.
  fs::remove(out_);
  const std::string bytes = ReadAll(settings);
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_NE(bytes.find("VRWe"), std::string::npos);
  ASSERT_EQ(Flatten({"--settings", settings}).status, 0);
  const std::vector<Stream> again = VideoStreams(out_);
  ASSERT_EQ(again.size(), expected.size());
  // The codec and size were not given on this run's command line, so they can only have come from
  // the file.
  EXPECT_EQ(again.back().codec, "png");
  EXPECT_EQ(again.back().width, expected.back().width);
  // An option still changes what the file says.
  ASSERT_EQ(Flatten({"--settings", settings, "--no-preview"}).status, 0);
  EXPECT_EQ(VideoStreams(out_).size(), 2u);
}

TEST_F(FlattenCommand, ADamagedSettingsFileIsRefusedByName) {
  const std::string settings = dir_ / "bad.settings";
  std::ofstream(settings) << "not an atom container";
  // Listed after the bad settings file is written, so that file counts as expected.
  const auto before = Listing(dir_);
  const RunResult r = Flatten({"--settings", settings});
  // Status 1 is a run that failed on what it was given to read. The tests here expect 2 for
  // arguments refused as a usage error and 130 for a cancelled run.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.settings"), std::string::npos) << r.err;
  ExpectNothingWritten(before);
}

TEST_F(FlattenCommand, AnImportedPreviewImageKeepsItsOwnSize) {
  const std::string image = dir_ / "preview.png";
  // ffmpeg's testsrc generates the picture, so the test needs no image file of its own. Its
  // 300x200 is what the preview track must show below.
  ASSERT_EQ(testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                  "testsrc=size=300x200", "-frames:v", "1", image})
                .status,
            0);
  const RunResult r = Flatten({"--preview-image", image});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Stream> streams = VideoStreams(out_);
  ASSERT_EQ(streams.size(), 3u);
  EXPECT_EQ(streams.back().width, 300);
  EXPECT_EQ(streams.back().height, 200);
}

TEST_F(FlattenCommand, APreviewImageTheFilterHidesIsRefused) {
  const std::string notes = dir_ / "notes.txt";
  std::ofstream(notes) << "text";
  const auto before = Listing(dir_);
  const RunResult r = Flatten({"--preview-image", notes});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("notes.txt"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
  ExpectNothingWritten(before);
}

// On a terminal (here a pseudo-terminal made by script(1)), settings that
// import the preview ask for the file there, refuse what the filter hides
// and ask again, and the progress bar is drawn.
TEST_F(FlattenCommand, OnATerminalThePreviewImageIsAskedForAndTheBarDrawn) {
  // Skipping returns from the test, so a machine without script(1) reports it as skipped and not
  // as failed.
  if (testing_support::Run({"script", "--version"}).status != 0) GTEST_SKIP() << "no script(1)";
  const std::string image = dir_ / "preview.png";
  ASSERT_EQ(testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                  "testsrc=size=100x50", "-frames:v", "1", image})
                .status,
            0);
  const std::string notes = dir_ / "notes.txt";
  std::ofstream(notes) << "text";
  const std::string settings = dir_ / "import.settings";
  // The settings saved here ask for an imported preview. The run on the terminal is given them
  // without --preview-image, which is what makes it ask for a file.
  ASSERT_EQ(Flatten({"--preview-image", image, "--save-settings", settings}).status, 0);
  fs::remove(out_);
  {
    // The inner scope closes the stream, so both answers are on disk before the shell redirects
    // the file into script. The first answer is to be refused and the second accepted.
    std::ofstream answers(dir_ / "answers");
    answers << notes << "\n" << image << "\n";
  }
  // The answers reach the pseudo-terminal through script's own input.
  const std::string command = std::string("'") + VREXPORT_BIN + "' flatten '" + source_ + "' '" +
                              out_ + "' --settings '" + settings + "'";
  // The shell receives the command as $0 and the answers file as $1, so neither needs quoting
  // again inside the script line. The -e option makes script return the command's own exit status;
  // without it the check for 0 would say nothing about vrexport.
  const RunResult r = testing_support::Run(
      {"sh", "-c", "script -qec \"$0\" /dev/null < \"$1\"", command, dir_ / "answers"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // A pseudo-terminal carries standard output and standard error together, so messages and the bar
  // are both looked for in the captured output.
  EXPECT_NE(r.out.find("notes.txt: not one of the files"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("] 100%"), std::string::npos) << r.out;
  const std::vector<Stream> streams = VideoStreams(out_);
  ASSERT_EQ(streams.size(), 3u);
  EXPECT_EQ(streams.back().width, 100);
  EXPECT_EQ(streams.back().height, 50);
}

TEST_F(FlattenCommand, WithoutATerminalImportingSettingsNeedAPreviewImage) {
  const std::string image = dir_ / "preview.png";
  ASSERT_EQ(testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                  "testsrc=size=100x50", "-frames:v", "1", image})
                .status,
            0);
  const std::string settings = dir_ / "import.settings";
  ASSERT_EQ(Flatten({"--preview-image", image, "--save-settings", settings}).status, 0);
  // The setup run's movie has to go before the folder is listed, or the check for no output would
  // fail on it.
  fs::remove(out_);
  const auto before = Listing(dir_);
  const RunResult r = Flatten({"--settings", settings});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--preview-image"), std::string::npos) << r.err;
  ExpectNothingWritten(before);
  // The same settings work once the option asks for a rendered preview, so it was the lack of an
  // image that stopped the run above.
  EXPECT_EQ(Flatten({"--settings", settings, "--render-preview"}).status, 0);
}

TEST_F(FlattenCommand, CancellingThroughTheProgressProcedureLeavesNothing) {
  // One listing serves all the rounds, since each cancelled run must leave the folder exactly as
  // it found it.
  const auto before = Listing(dir_);
  for (const char* n : {"1", "2", "5"}) {
    const RunResult r = Flatten({"--cancel-after", n});
    // 130 is the shell's convention for a program ended by Ctrl-C: 128 plus 2, the number of
    // SIGINT.
    EXPECT_EQ(r.status, 130) << n << ": " << r.err;
    EXPECT_NE(r.err.find("flat.mov"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cancelled"), std::string::npos) << r.err;
    ExpectNothingWritten(before);
  }
}

TEST_F(FlattenCommand, AFailingWriteLeavesNothingAndNamesTheReason) {
  const auto before = Listing(dir_);
  for (const char* n : {"1", "2", "3", "8", "20"}) {
    // The variable names a kind of operation and which one in order is to fail: "write:3" fails
    // the third write. The numbers reach from the very first write to later ones, when part of the
    // output may already exist.
    const RunResult r = Flatten({}, {std::string("LUMORA_FAULT=write:") + n});
    EXPECT_EQ(r.status, 1) << n;
    EXPECT_NE(r.err.find("flat.mov"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.find("kDiskFullErr") != std::string::npos ||
                r.err.find("kIOErr") != std::string::npos)
        << r.err;
    ExpectNothingWritten(before);
  }
}

TEST_F(FlattenCommand, AFailedExportKeepsAFileThatWasThereBefore) {
  // The unnamed stream closes at the end of the statement, so the old content is on disk before
  // the export starts.
  std::ofstream(out_) << "an older flattened movie";
  const RunResult r = Flatten({}, {"LUMORA_FAULT=write:3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadAll(out_), "an older flattened movie");
  // The same export without the fault does replace the old file, so it was kept above because of
  // the failure and not because existing outputs are refused.
  ASSERT_EQ(Flatten({}).status, 0);
  EXPECT_EQ(ReadAll(out_).substr(4, 4), "moov");
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> make;  // vrexport make arguments after OUT, or empty for a text file
  const char* reason;
};
// GoogleTest finds this by the argument's type, so it must stay in the same namespace as the
// struct. Without it a parameter would be printed as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusedMovie : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedMovie, NothingIsWrittenAndTheMessageNamesTheFile) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  const std::string in = dir / "source.mov";
  if (c.make.empty()) {
    std::ofstream(in) << "not a movie";
  } else {
    // The first entry is the kind of movie and goes before the path, the others after it: {"tour"}
    // becomes "make tour" followed by the path.
    std::vector<std::string> args = {"make", c.make[0], in};
    args.insert(args.end(), c.make.begin() + 1, c.make.end());
    ASSERT_EQ(RunVrexport(args).status, 0);
  }
  const std::string bytes = ReadAll(in);
  const RunResult r = RunVrexport({"flatten", in, dir / "flat.mov"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("source.mov"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  // The source must be the sole file left, which rules out both an output and a temporary file.
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"source.mov"});
  EXPECT_EQ(ReadAll(in), bytes);
}

INSTANTIATE_TEST_SUITE_P(Movies, RefusedMovie,
                         ::testing::Values(RefusedCase{"Tour", {"tour"}, "single-node"},
                                           RefusedCase{"NotAMovie", {}, "movie file"}),
                         [](const auto& info) { return info.param.name; });

TEST(FlattenArguments, OutMayNotBeIn) {
  TempDir dir;
  const std::string in = dir / "pano.mov";
  ASSERT_EQ(RunVrexport({"make", "pano", in}).status, 0);
  const std::string bytes = ReadAll(in);
  // The second spelling has a "." folder in it, so it differs as text but leads to the same file;
  // comparing the two strings alone would let it through.
  for (const std::string& out : {in, (dir.path() / "." / "pano.mov").string()}) {
    const RunResult r = RunVrexport({"flatten", in, out});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("source"), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadAll(in), bytes);
  // The trailing slash makes the output name a folder.
  const RunResult folder = RunVrexport({"flatten", in, dir.path().string() + "/"});
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find("folder"), std::string::npos) << folder.err;
}

TEST(FlattenArguments, BadArgumentsAreUsageErrors) {
  // The test creates none of these movies, so status 2 instead of 1 also shows that the arguments
  // are refused before the source is read. The quality 1025 is one above the 1024 another test
  // uses with success, and the last case would save the settings over the source.
  const std::vector<std::vector<std::string>> cases = {
      {"flatten"},
      {"flatten", "a.mov"},
      {"flatten", "a.mov", "b.mov", "--bogus"},
      {"flatten", "a.mov", "b.mov", "--preview-quality", "1025"},
      {"flatten", "a.mov", "b.mov", "--preview-quality", "high"},
      {"flatten", "a.mov", "b.mov", "--preview-codec", "toolong"},
      {"flatten", "a.mov", "b.mov", "--preview-codec", "zzzz"},
      {"flatten", "a.mov", "b.mov", "--preview-image", "x.png", "--no-preview"},
      {"flatten", "a.mov", "b.mov", "--cancel-after", "0"},
      {"flatten", "a.mov", "b.mov", "--save-settings", "a.mov"},
  };
  for (const auto& args : cases) {
    const RunResult r = RunVrexport(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err, "") << args.back();
  }
}

// Every option the help names is one the command takes.
TEST_F(FlattenCommand, TheHelpNamesOnlyOptionsThatWork) {
  const RunResult help = RunVrexport({"help", "flatten"});
  ASSERT_EQ(help.status, 0);
  const std::string settings = dir_ / "saved.settings";
  ASSERT_EQ(Flatten({"--save-settings", settings}).status, 0);
  const std::string image = dir_ / "preview.bmp";
  ASSERT_EQ(testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                  "testsrc=size=64x48", "-frames:v", "1", image})
                .status,
            0);
  // Options missing from this map are run without a value. A new option that takes one needs an
  // entry here, or its run fails when the help lists it. Saving goes to a second file so that the
  // settings read by --settings stay as they were.
  const std::map<std::string, std::vector<std::string>> arguments = {
      {"--preview-image", {image}},
      {"--preview-codec", {"png"}},
      {"--preview-quality", {"512"}},
      {"--settings", {settings}},
      {"--save-settings", {dir_ / "again.settings"}},
      {"--cancel-after", {"1"}}};
  std::istringstream lines(help.out);
  int options = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  --", 0) != 0) continue;
    // Takes the text from column 2 up to the next space. In "  --half  ..." that space is at 8, so
    // 8 - 2 = 6 characters give "--half". If no space follows, the rest of the line is taken.
    const std::string option = line.substr(2, line.find(' ', 2) - 2);
    std::vector<std::string> extra = {option};
    if (auto it = arguments.find(option); it != arguments.end())
      extra.insert(extra.end(), it->second.begin(), it->second.end());
    const RunResult r = Flatten(extra);
    EXPECT_EQ(r.status, option == "--cancel-after" ? 130 : 0) << option << ": " << r.err;
    ++options;
  }
  // If the help changed its layout and no line matched, the loop would check nothing and pass;
  // this lower bound catches that.
  EXPECT_GE(options, 14);
}

}  // namespace

// Every operation of a kind failing in turn, through the platform's fault
// hook: each run either comes out byte for byte as without the fault (the
// failure was one the code may get over) or fails with a message naming the
// source, leaving no output and the source as it was.
struct FaultCase {
  const char* kind;
  int count;  // runs 1 .. count; beyond it the export does not reach so many
};
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.kind;
}

// The parameter is a kind of operation and a number of runs, so "open" with 3 runs the export with
// open:1, open:2 and open:3.
class FaultSweep : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultSweep, EveryFailureLeavesNothingBehind) {
  TempDir dir;
  const std::string in = dir / "pano.mov";
  const std::string out = dir / "flat.mov";
  ASSERT_EQ(RunVrexport({"make", "pano", in, "--hotspots", "2", "--text-track"}).status, 0);
  const std::string source = ReadAll(in);
  // The comparison below relies on two runs over the same source giving identical bytes, so
  // anything that varies from run to run in the output would break this test.
  ASSERT_EQ(RunVrexport({"flatten", in, dir / "reference.mov", "--quiet"}).status, 0);
  const std::string reference = ReadAll(dir / "reference.mov");
  const auto before = Listing(dir);
  int failures = 0;
  for (int n = 1; n <= GetParam().count; ++n) {
    const std::string fault =
        std::string("LUMORA_FAULT=") + GetParam().kind + ":" + std::to_string(n);
    const RunResult r = RunVrexport({"flatten", in, out, "--quiet"}, {fault});
    if (r.status == 0) {
      EXPECT_EQ(ReadAll(out), reference) << fault;
      // The output of a run that got over its fault is removed, so that the listing check below
      // holds for both outcomes and the next run starts with no output.
      fs::remove(out);
    } else {
      ++failures;
      // Requiring exactly 1 also catches a crash, which would end with another status.
      EXPECT_EQ(r.status, 1) << fault << ": " << r.err;
      EXPECT_NE(r.err.find("pano.mov"), std::string::npos) << fault << ": " << r.err;
      // One newline means one line of message: a failure must not be reported twice on its way up.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << fault << ": " << r.err;
    }
    EXPECT_EQ(Listing(dir), before) << fault;
    EXPECT_EQ(ReadAll(in), source) << fault;
  }
  // If the fault setting had no effect, every run would match the reference and pass, so at least
  // one must have failed.
  EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultSweep,
                         ::testing::Values(FaultCase{"write", 30}, FaultCase{"alloc", 160},
                                           FaultCase{"codec", 15}, FaultCase{"open", 3},
                                           FaultCase{"create", 3}),
                         [](const auto& info) { return std::string(info.param.kind); });

// Objects get no preview, so a preview image is never asked for: even a file
// the filter would hide does not stop the export.
TEST(FlattenObject, NeverAsksForAPreviewImage) {
  TempDir dir;
  const std::string in = dir / "object.mov";
  ASSERT_EQ(RunVrexport({"make", "object", in, "--columns", "6", "--rows", "2"}).status, 0);
  const std::string notes = dir / "notes.txt";
  std::ofstream(notes) << "text";
  const RunResult r = RunVrexport({"flatten", in, dir / "flat.mov", "--preview-image", notes});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAll(dir / "flat.mov").substr(4, 4), "moov");
  // Equal counts show that no preview track was added to the object movie's own tracks.
  EXPECT_EQ(VideoStreams(dir / "flat.mov").size(), VideoStreams(in).size());
}
