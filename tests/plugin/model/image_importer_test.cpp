// ImageImporter with the platform's graphics importers: files no importer
// reads, drawing a picture into the current port against ffmpeg's decode,
// and a failing step that stops the drawing.
#include "model/image_importer.h"

#include <gtest/gtest.h>
#include <lumora/component_call.h>
#include <lumora/graphics_import.h>
#include <lumora/imaging_types.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/binding.h"
#include "host/host_ops.h"
#include "host/result_code.h"
#include "model_support.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace host = vrx::host;
using lumora::Rect;
using lumora::ToWord;
using model_test::ReadAll;
using model_test::SpecFor;
using vrx::ResultCode;
using vrx::model::ImageImporter;

namespace {

// Gives 0 when the call ran to its end, so one comparison covers both success and a particular
// failure.
std::int32_t Thrown(const std::function<void()>& call) {
  try {
    call();
  } catch (const ResultCode& e) {
    return e.code;
  }
  return 0;
}

// Asks the importer directly, to see what state Draw left it in.
lumora::ComponentResult Ask(lumora::ComponentInstance importer, std::int16_t selector,
                            lumora::Word param) {
  // The request carries one parameter word, and paramSize has to match that. For the getters used
  // below the word is the address of the variable that receives the answer.
  lumora::ComponentRequest<1> request{};
  request.head.what = selector;
  request.head.paramSize = sizeof(lumora::Word);
  request.params[0] = param;
  return host::CallComponentSlot(&request.head, importer);
}

// A 32 x 24 off-screen image made current for the test, the old port restored after.
class ImporterDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_ / "picture.png";
    auto made = testing_support::Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi",
                                      "-i", "testsrc=size=32x24", "-frames:v", "1", file_});
    ASSERT_EQ(made.status, 0) << made.err;
    // The old port and device are saved before the switch, so that TearDown can put them back.
    host::GetCurrentGWorld(&savedPort_, &savedDevice_);
    // 40 rows by 48 columns, larger than the 24 by 32 picture, which leaves a margin where stray
    // drawing would show.
    const Rect bounds{0, 0, 40, 48};
    ASSERT_EQ(host::NewOffscreenImage(&world_, 32, &bounds, nullptr, nullptr, 0), 0);
    host::SetCurrentGWorld(world_, nullptr);
  }
  void TearDown() override {
    // The old port comes back first, so the image being disposed of is no longer the current port.
    host::SetCurrentGWorld(savedPort_, savedDevice_);
    if (world_) host::DisposeOffscreen(world_);
  }
  // Pixels take 4 bytes, with alpha at k = 0 and the colours at 1 to 3. Rows are RowBytesOf apart,
  // which may be more than 48 x 4, so the row offset must not be worked out from the width.
  std::uint8_t Pixel(int x, int y, int k) const {
    const lumora::PixMap& pm = **host::GetOffscreenPixelMap(world_);
    return std::uint8_t(pm.baseAddr[y * lumora::RowBytesOf(pm) + x * 4 + k]);
  }
  // Looks at the colour bytes and skips alpha. It relies on a new off-screen image starting with
  // its colours at zero.
  bool Blank() const {
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 48; ++x)
        for (int k = 1; k < 4; ++k)
          if (Pixel(x, y, k) != 0) return false;
    return true;
  }

  testing_support::TempDir dir_;
  std::string file_;
  lumora::GWorldPtr world_ = nullptr;
  lumora::GWorldPtr savedPort_ = nullptr;
  lumora::GDHandle savedDevice_ = nullptr;
};

TEST(ImageImporter, FilesNoImporterReadsFailInTheConstructor) {
  testing_support::TempDir dir;
  // The name ends in .png but the contents are plain text, so the file exists and still finds no
  // importer.
  model_test::WriteAll(dir / "notes.png", {'t', 'e', 'x', 't'});
  struct Case {
    std::string name;
    std::int32_t result;
  };
  for (const Case& c :
       {Case{"notes.png", lumora::kNoImporterErr}, Case{"missing.png", lumora::kFileNotFoundErr}}) {
    const lumora::FileSpec spec = SpecFor(dir / c.name);
    // The exception has to come from the constructor, as the lambda does nothing else with the
    // object.
    EXPECT_EQ(Thrown([&] { ImageImporter importer(spec); }), c.result) << c.name;
  }
}

TEST_F(ImporterDrawing, DrawsThePictureIntoTheCurrentPort) {
  ImageImporter importer(SpecFor(file_));
  EXPECT_EQ(importer.imageSpec.name[0], std::string("picture.png").size());
  Rect natural{};
  importer.GetNaturalBounds(natural);
  EXPECT_EQ(natural.top, 0);
  EXPECT_EQ(natural.left, 0);
  EXPECT_EQ(natural.bottom, 24);
  EXPECT_EQ(natural.right, 32);

  const Rect into{6, 10, 30, 42};  // the natural size, moved
  importer.Draw(natural, into, 0x400);

  const std::string raw = dir_ / "reference.argb";
  auto r = testing_support::Run(
      {"ffmpeg", "-v", "error", "-y", "-i", file_, "-pix_fmt", "argb", "-f", "rawvideo", raw});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::uint8_t> reference = ReadAll(raw);
  // 3072 bytes, which also keeps the index computed in the loop below inside the buffer.
  ASSERT_EQ(reference.size(), 32u * 24u * 4u);
  // Sums the differences over 32 x 24 x 3 = 2304 colour bytes and allows an average of 1, so small
  // rounding differences between two decoders pass. Reference pixel (0, 0) lies at (10, 6) in the
  // image, hence the offsets; equal sizes mean no scaling, so pixels can be compared one to one.
  double total = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x)
      for (int k = 1; k < 4; ++k)
        total += std::abs(int(Pixel(x + 10, y + 6, k)) - int(reference[(y * 32 + x) * 4 + k]));
  EXPECT_LE(total / (32 * 24 * 3), 1.0);
  // The right and bottom edges are exclusive: columns 10 to 41 and rows 6 to 29 are drawn, so 9,
  // 42 and row 30 are the nearest pixels outside.
  EXPECT_EQ(Pixel(9, 6, 1), 0) << "nothing drawn left of the rectangle";
  EXPECT_EQ(Pixel(42, 29, 1), 0) << "nothing drawn right of it";
  EXPECT_EQ(Pixel(10, 30, 2), 0) << "nothing drawn below it";
}

TEST_F(ImporterDrawing, AFailingStepStopsTheDrawing) {
  ImageImporter importer(SpecFor(file_));
  std::uint32_t quality = 0;
  // Read before the drawing, to be compared with the value after it.
  ASSERT_EQ(Ask(importer.importer, lumora::kGetImporterQualitySelect, ToWord(&quality)), 0);
  // If the importer already had the quality that Draw is given below, an unchanged value would
  // prove nothing.
  ASSERT_NE(quality, 0x123u);

  // The source rectangle reaches past the picture: its step fails.
  const Rect into{0, 0, 24, 32};
  // 48 rows by 64 columns, twice the picture in both directions.
  const Rect tooLarge{0, 0, 48, 64};
  EXPECT_NE(Thrown([&] { importer.Draw(tooLarge, into, 0x123); }), 0);
  Rect bounds{};
  ASSERT_EQ(Ask(importer.importer, lumora::kGetImporterBoundsRectSelect, ToWord(&bounds)), 0);
  EXPECT_EQ(bounds.bottom, 24) << "the steps before it ran";
  EXPECT_EQ(bounds.right, 32);
  std::uint32_t after = 0;
  ASSERT_EQ(Ask(importer.importer, lumora::kGetImporterQualitySelect, ToWord(&after)), 0);
  // Draw sets the quality after the source rectangle, so the old value shows that it stopped at
  // the failing step.
  EXPECT_EQ(after, quality) << "the quality step did not run";
  EXPECT_TRUE(Blank()) << "nothing was drawn";

  // An empty destination fails in the host too, and draws nothing.
  Rect natural{};
  // The same importer is used again, so a failed Draw must not keep it from answering.
  importer.GetNaturalBounds(natural);
  // Top equals bottom and left equals right, so the rectangle has no area.
  const Rect empty{5, 5, 5, 5};
  EXPECT_EQ(Thrown([&] { importer.Draw(natural, empty, 0x400); }), lumora::kEmptyRectErr);
  EXPECT_TRUE(Blank());
}

}  // namespace
