/*
 * Makes small images with ffmpeg, opens them as importer components and checks sizes, pixels and
 * result codes. A path becomes a FileSpec through SpecOf, OpenImporterForFile picks the component,
 * and later requests go through Importer::Call by selector. Drawing goes to the destination set on
 * the importer, or to the current port if none was set. The format tests hold the drawn pixels
 * against ffmpeg's own scaling of the same file, so they need ffmpeg on the machine.
 */
#include <gtest/gtest.h>
#include <lumora/graphics_import.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "components/registry.h"
#include "core/faults.h"
#include "core/ops.h"
#include "files/file_table.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace lumora::platform::test {
namespace {

namespace ops = lumora::platform::ops;
using components::CallInstance;
using testing_support::TempDir;

// These must agree with the "96x64" in the testsrc argument below, since the natural bounds are
// checked against them.
constexpr int kWidth = 96, kHeight = 64;

// A path that gives no spec records a failure but does not stop the test; the caller goes on with
// an empty FileSpec. The file need not exist, as the missing.png case shows.
FileSpec SpecOf(const std::string& path) {
  auto spec = files::SpecForPath(path);
  EXPECT_TRUE(spec.has_value()) << path;
  return spec.value_or(FileSpec{});
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ffmpeg's own decode of the file, scaled to w x h ARGB with the same filter.
std::vector<std::uint8_t> FfmpegScaled(const TempDir& dir, const std::string& file, int w, int h,
                                       const char* flags) {
  // Each call in the same TempDir writes over this one file, so the bytes are read back before
  // returning. If ffmpeg fails, only a non-fatal failure is recorded, and the caller has to check
  // the size of what it gets.
  const std::string raw = dir / "reference.argb";
  auto r = testing_support::Run(
      {"ffmpeg", "-v", "error", "-y", "-i", file, "-vf",
       "scale=" + std::to_string(w) + ":" + std::to_string(h) + ":flags=" + flags, "-pix_fmt",
       "argb", "-f", "rawvideo", raw});
  EXPECT_EQ(r.status, 0) << r.err;
  return ReadAll(raw);
}

// An open importer, closed at the end.
struct Importer {
  ComponentInstance ci = nullptr;
  // Runs also when an ASSERT leaves the test early. A failed open that leaves ci null closes
  // nothing.
  ~Importer() {
    if (ci) ops::CloseComponentInstance(ci);
  }
  ComponentResult Call(std::int16_t selector, std::initializer_list<Word> params) {
    return CallInstance(ci, selector, params);
  }
};

struct FormatCase {
  const char* file;
  std::vector<std::string> encoderArgs;
  double meanTolerance;  // mean absolute difference per colour byte from ffmpeg
};

class ImportFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ImportFormats, ReportsNaturalSizeAndDrawsScaledLikeFfmpeg) {
  const FormatCase& c = GetParam();
  TempDir dir;
  const std::string file = dir / c.file;
  std::vector<std::string> make = {
      "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=96x64", "-frames:v", "1"};
  // ffmpeg applies options to the file that follows them, so the encoder arguments go after the
  // input and before the output name.
  make.insert(make.end(), c.encoderArgs.begin(), c.encoderArgs.end());
  make.push_back(file);
  auto made = testing_support::Run(make);
  ASSERT_EQ(made.status, 0) << made.err;

  const FileSpec spec = SpecOf(file);
  Importer imp;
  ASSERT_EQ(ops::OpenImporterForFile(&spec, &imp.ci), kNoErr);
  Rect natural{};
  ASSERT_EQ(imp.Call(kGetImageNaturalBoundsSelect, {ToWord(&natural)}), kNoErr);
  EXPECT_EQ(natural.top, 0);
  EXPECT_EQ(natural.left, 0);
  EXPECT_EQ(natural.bottom, kHeight);
  EXPECT_EQ(natural.right, kWidth);

  // Draw at 60 x 40 into an image whose pixels start at (10, 5), bicubic.
  GWorldPtr world = nullptr;
  const Rect imageRect{0, 0, 50, 80};
  ASSERT_EQ(ops::NewOffscreenImage(&world, 32, &imageRect, nullptr, nullptr, 0), kNoErr);
  // Rect lists top, left, bottom, right: rows 5 to 44 and columns 10 to 69, which is 40 high and
  // 60 wide, the size asked of ffmpeg below.
  const Rect into{5, 10, 45, 70};
  ASSERT_EQ(imp.Call(kSetImporterDestinationSelect, {ToWord(world), ToWord<GDHandle>(nullptr)}),
            kNoErr);
  ASSERT_EQ(imp.Call(kSetImporterBoundsRectSelect, {ToWord(&into)}), kNoErr);
  // The source is set to the whole picture, so the 96 x 64 image is scaled down to 60 x 40 with
  // nothing cut off.
  ASSERT_EQ(imp.Call(kSetImporterSourceRectSelect, {ToWord(&natural)}), kNoErr);
  ASSERT_EQ(imp.Call(kSetImporterQualitySelect, {ToWord<std::uint32_t>(0x300)}), kNoErr);
  ASSERT_EQ(imp.Call(kDrawImportedImageSelect, {}), kNoErr);

  const std::vector<std::uint8_t> reference = FfmpegScaled(dir, file, 60, 40, "bicubic");
  // Stops here if ffmpeg gave too little: the loop below indexes all 9600 bytes without a check of
  // its own.
  ASSERT_EQ(reference.size(), 60u * 40u * 4u);
  const PixMap& pm = **ops::GetOffscreenPixelMap(world);
  double total = 0;
  int worst = 0;
  // k starts at 1 to pass over the alpha byte, which comes first in ARGB, so only red, green and
  // blue are compared.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      for (int k = 1; k < 4; ++k) {
        // The drawn picture starts at row 5, column 10, so reference pixel (0, 0) is matched with
        // the bytes at 5 * RowBytesOf(pm) + 40. Rows are stepped by RowBytesOf, as they may be
        // longer than 80 * 4 bytes. The cast gives 0 to 255 whatever the signedness of the stored
        // byte.
        const int ours =
            static_cast<std::uint8_t>(pm.baseAddr[(y + 5) * RowBytesOf(pm) + (x + 10) * 4 + k]);
        const int theirs = reference[(y * 60 + x) * 4 + k];
        total += std::abs(ours - theirs);
        worst = std::max(worst, std::abs(ours - theirs));
      }
  // Averaged over 60 * 40 * 3 = 7200 colour bytes, so a tolerance of 0.5 allows a total difference
  // of 3600. The worst single byte is only printed, never tested.
  const double mean = total / (60.0 * 40 * 3);
  EXPECT_LE(mean, c.meanTolerance) << "worst " << worst;
  // Pixels outside the bounds rectangle are untouched (still zero).
  EXPECT_EQ(pm.baseAddr[4 * RowBytesOf(pm) + 9 * 4 + 1], 0);
  // Bottom and right are exclusive, so row 45, column 70 is the first pixel diagonally past the
  // drawn area, just as row 4, column 9 is the last one before it.
  EXPECT_EQ(pm.baseAddr[45 * RowBytesOf(pm) + 70 * 4 + 1], 0);
  ops::DisposeOffscreen(world);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImportFormats,
                         ::testing::Values(FormatCase{"x.png", {}, 0.5},
                                           FormatCase{"x.bmp", {}, 0.5},
                                           FormatCase{"x.tif", {}, 0.5},
                                           FormatCase{"x.gif", {}, 0.5},
                                           FormatCase{"x.jpg", {"-q:v", "2"}, 0.5},
                                           // Other pixel layouts of the same formats.
                                           FormatCase{"gray.png", {"-pix_fmt", "gray"}, 0.5},
                                           FormatCase{"alpha.png", {"-pix_fmt", "rgba"}, 0.5},
                                           FormatCase{"pal8.bmp", {"-pix_fmt", "pal8"}, 0.5},
                                           FormatCase{"lzw.tif", {"-compression_algo", "lzw"}, 0.5},
                                           FormatCase{"yuv444.jpg", {"-pix_fmt", "yuvj444p"}, 0.5}),
                         [](const auto& info) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so "x.png" becomes "x_png". Each file name needs a dot, or find
                           // returns npos and the index runs out of range, and the names must
                           // differ from one another.
                           std::string name = info.param.file;
                           name[name.find('.')] = '_';
                           return name;
                         });

class ImporterErrors : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the path is handed out.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  TempDir dir_;
};

TEST_F(ImporterErrors, FilesNoImporterReadsAreRefused) {
  // Both contents are stored under a .png name, so the extension alone must not be enough to get
  // an importer.
  for (const char* bytes : {"plain text, not an image", ""}) {
    const FileSpec spec = SpecOf(Write("notes.png", bytes));
    // Starts out non-null, so the null check below proves that a refused open clears the result.
    ComponentInstance ci = reinterpret_cast<ComponentInstance>(1);
    EXPECT_EQ(ops::OpenImporterForFile(&spec, &ci), kNoImporterErr);
    EXPECT_EQ(ci, nullptr);
  }
  // A file that is not there gets its own code, apart from the one for a file that no importer
  // reads.
  const FileSpec missing = SpecOf(dir_ / "missing.png");
  ComponentInstance ci = nullptr;
  EXPECT_EQ(ops::OpenImporterForFile(&missing, &ci), kFileNotFoundErr);
  EXPECT_EQ(ops::OpenImporterForFile(nullptr, &ci), kParamErr);
}

TEST_F(ImporterErrors, DamagedImageAndEmptyRectanglesGiveClearCodes) {
  // A PNG signature followed by garbage opens (by its signature) but does not decode.
  const FileSpec bad = SpecOf(Write("bad.png", std::string("\x89PNG\r\n\x1A\n", 8) + "garbage!"));
  Importer broken;
  ASSERT_EQ(ops::OpenImporterForFile(&bad, &broken.ci), kNoErr);
  Rect r{};
  // The open above succeeded, so damage shows up only at the first request that needs the picture.
  // The draw reports the same code, not a missing destination.
  EXPECT_EQ(broken.Call(kGetImageNaturalBoundsSelect, {ToWord(&r)}), kCodecBadDataErr);
  EXPECT_EQ(broken.Call(kDrawImportedImageSelect, {}), kCodecBadDataErr);

  const std::string file = dir_ / "ok.png";
  ASSERT_EQ(testing_support::Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc=size=32x16", "-frames:v", "1", file})
                .status,
            0);
  const FileSpec good = SpecOf(file);
  Importer imp;
  ASSERT_EQ(ops::OpenImporterForFile(&good, &imp.ci), kNoErr);
  // The first has top equal to bottom, so it is 6 wide but 0 high. The second reaches row 17 of an
  // image with 16 rows, one too many.
  const Rect empty{4, 4, 4, 10}, outside{0, 0, 17, 32};
  EXPECT_EQ(imp.Call(kSetImporterBoundsRectSelect, {ToWord(&empty)}), kEmptyRectErr);
  EXPECT_EQ(imp.Call(kSetImporterSourceRectSelect, {ToWord(&empty)}), kEmptyRectErr);
  EXPECT_EQ(imp.Call(kSetImporterSourceRectSelect, {ToWord(&outside)}), kParamErr);
  EXPECT_EQ(imp.Call(kSetImporterQualitySelect, {ToWord<std::uint32_t>(0x401)}), kParamErr);
  // A selector the importer does not know has its own code, so a caller can tell it from a known
  // request with bad parameters.
  EXPECT_EQ(imp.Call(0x0777, {}), kBadComponentSelector);
  // A disposed destination is refused, not drawn into.
  GWorldPtr world = nullptr;
  const Rect b{0, 0, 16, 32};
  ASSERT_EQ(ops::NewOffscreenImage(&world, 32, &b, nullptr, nullptr, 0), kNoErr);
  ASSERT_EQ(imp.Call(kSetImporterDestinationSelect, {ToWord(world), ToWord<GDHandle>(nullptr)}),
            kNoErr);
  ops::DisposeOffscreen(world);
  EXPECT_EQ(imp.Call(kDrawImportedImageSelect, {}), kParamErr);
}

TEST(ImporterDrawing, SourceRectangleSelectsThePartDrawnAndEightBitPortsGetTableColours) {
  TempDir dir;
  // Left half red, right half blue.
  const std::string file = dir / "halves.bmp";
  ASSERT_EQ(testing_support::Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "color=red:size=16x8,pad=32:8:0:0:blue", "-frames:v", "1", file})
                .status,
            0);
  const FileSpec spec = SpecOf(file);
  Importer imp;
  ASSERT_EQ(ops::OpenImporterForFile(&spec, &imp.ci), kNoErr);
  GWorldPtr world = nullptr;
  const Rect bounds{0, 0, 8, 8};
  // Depth 8 with no colour table passed in: pixels are stored as indexes, so drawing has to map
  // each colour to a table entry.
  ASSERT_EQ(ops::NewOffscreenImage(&world, 8, &bounds, nullptr, nullptr, 0), kNoErr);
  GWorldPtr saved = nullptr;
  GDHandle savedDevice = nullptr;
  // The port and device are kept so that they can be put back before the image is disposed;
  // otherwise the current port would be left pointing at a disposed image.
  ops::GetCurrentGWorld(&saved, &savedDevice);
  ops::SetCurrentGWorld(world, nullptr);  // drawn into the current port by default
  // Columns 16 to 31 are the blue half. They are squeezed from 16 to 8 columns, and any red in the
  // result would mean that the source rectangle was ignored.
  const Rect rightHalf{0, 16, 8, 32};
  ASSERT_EQ(imp.Call(kSetImporterSourceRectSelect, {ToWord(&rightHalf)}), kNoErr);
  ASSERT_EQ(imp.Call(kSetImporterBoundsRectSelect, {ToWord(&bounds)}), kNoErr);
  ASSERT_EQ(imp.Call(kDrawImportedImageSelect, {}), kNoErr);
  RGBColor c{};
  // Reads from the current port, so it has to come before the saved port is restored. Red must be
  // exactly 0 and blue exactly 0xFFFF, with no rounding allowed.
  ops::GetPixelColor(4, 4, &c);
  EXPECT_EQ(c.red, 0);
  EXPECT_EQ(c.blue, 0xFFFF);
  ops::SetCurrentGWorld(saved, savedDevice);
  ops::DisposeOffscreen(world);
}

TEST(ImporterDrawing, AFailedDecodeIsTriedAgain) {
  TempDir dir;
  const std::string file = dir / "one.gif";
  ASSERT_EQ(testing_support::Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc=size=16x16", "-frames:v", "1", file})
                .status,
            0);
  const FileSpec spec = SpecOf(file);
  Importer imp;
  ASSERT_EQ(ops::OpenImporterForFile(&spec, &imp.ci), kNoErr);
  Rect natural{};
  // The armed fault hits the first bounds request only. The same request then succeeds on the same
  // importer, so a failed decode must not be remembered as its lasting answer.
  ArmFault(FaultKind::kCodec, 1);
  EXPECT_EQ(imp.Call(kGetImageNaturalBoundsSelect, {ToWord(&natural)}), kCodecErr);
  EXPECT_EQ(imp.Call(kGetImageNaturalBoundsSelect, {ToWord(&natural)}), kNoErr);
  EXPECT_EQ(natural.right, 16);
}

TEST(ImporterRegistry, EachFormatIsRegisteredByTypeAndByExtension) {
  struct Expect {
    OSType subtype;
    std::uint32_t flags;
  };
  // Subtypes are four characters long, so shorter extensions are padded with a blank. "tiff" fills
  // all four and needs an entry beside "tif ".
  const Expect expected[] = {
      {kJpegFileType, 0},
      {kPngFileType, 0},
      {kBmpFileType, 0},
      {kTiffFileType, 0},
      {kGifFileType, 0},
      {FourCharCode("jpg "), kImporterIdentifiesByExtension},
      {FourCharCode("png "), kImporterIdentifiesByExtension},
      {FourCharCode("bmp "), kImporterIdentifiesByExtension},
      {FourCharCode("tif "), kImporterIdentifiesByExtension},
      {FourCharCode("tiff"), kImporterIdentifiesByExtension},
      {FourCharCode("gif "), kImporterIdentifiesByExtension},
  };
  for (const Expect& e : expected) {
    // The last field is the mask of flags to compare. With the extension flag in it, a flags value
    // of 0 matches only a component without that flag, so an entry by extension cannot stand in
    // for a missing entry by type.
    const ComponentDescription want{kGraphicsImporterType, e.subtype, 0, e.flags,
                                    kImporterIdentifiesByExtension};
    EXPECT_NE(ops::FindComponentMatching(nullptr, &want), nullptr) << std::hex << e.subtype;
  }
}

}  // namespace
}  // namespace lumora::platform::test
