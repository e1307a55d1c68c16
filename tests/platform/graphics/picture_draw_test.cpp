/*
 * Draws recorded pictures and compares the pixels with those of decompressing the same image
 * directly. A scene is painted into an offscreen image, compressed, and decompressed while a
 * recording is open, which yields a picture handle; that handle goes through a file or into a
 * second recording before it is drawn. Drawing goes to the CurrentOffscreen made last, so the
 * order in which these objects are constructed matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "graphics_fixture.h"
#include "support/temp_dir.h"

namespace lumora::platform::test {
namespace {

// 48 rows of 64 pixels: the order is top, left, bottom, right.
constexpr Rect kFrame{0, 0, 48, 64};

// Paints four coloured quarters and a frame so that scaling and placement show.
void PaintScene() {
  const struct {
    Rect r;
    RGBColor c;
  } quarters[] = {
      {{0, 0, 24, 32}, {0xFFFF, 0, 0}},
      {{0, 32, 24, 64}, {0, 0xFFFF, 0}},
      {{24, 0, 48, 32}, {0, 0, 0xFFFF}},
      {{24, 32, 48, 64}, {0xFFFF, 0xFFFF, 0}},
  };
  for (const auto& q : quarters) {
    // EraseRectangle fills with the background colour, so each quarter is painted by changing that
    // colour first.
    ops::SetBackgroundColor(&q.c);
    ops::EraseRectangle(&q.r);
  }
  const RGBColor black{0, 0, 0};
  ops::SetForegroundColor(&black);
  // The outline starts 8 pixels in, so a sample near a corner, such as (4, 4), reads the plain
  // colour of its quarter.
  const Rect inner{8, 8, 40, 56};
  ops::FrameRectangle(&inner);
}

// Owns the description handle and frees it when it goes out of scope. Pass it by pointer, as the
// tests do: a copy would free the same handle twice.
struct Compressed {
  Handle description = nullptr;
  std::vector<char> data;
  ~Compressed() {
    if (description) ops::DisposeHandleBlock(description);
  }
};

// Fills out with the compressed image and its description. The assertions here only leave this
// function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
void Compress(GWorldPtr world, OSType codec, Compressed* out) {
  PixMapHandle pm = ops::GetOffscreenPixelMap(world);
  std::int32_t max = 0;
  ASSERT_EQ(ops::MaxCompressedSizeFor(pm, &kFrame, 0, 0x300, codec, nullptr, &max), kNoErr);
  // The buffer is sized for the worst case before compressing and is not shrunk afterwards, so
  // data.size() is not the length of the compressed image.
  out->data.resize(static_cast<std::size_t>(max));
  out->description = ops::NewHandleBlock(86);
  ASSERT_EQ(ops::CompressImageInto(pm, &kFrame, 0, 0x300, codec, nullptr, nullptr, 0, 0, nullptr,
                                   nullptr, out->description, out->data.data()),
            kNoErr);
}

// Copies the whole pixel area, row bytes times height, so the result stays valid after the image
// is gone. For kFrame that is 256 x 48 = 12288 bytes.
std::vector<std::uint8_t> PixelsOf(const CurrentOffscreen& image) {
  const PixMap& pm = image.pixMap();
  const auto* base = reinterpret_cast<const std::uint8_t*>(pm.baseAddr);
  return {base, base + RowBytesOf(pm) * (pm.bounds.bottom - pm.bounds.top)};
}

class PictureDrawing : public ::testing::TestWithParam<OSType> {};

TEST_P(PictureDrawing, StoredAndReadBackPictureDrawsTheSamePixels) {
  Compressed compressed;
  {
    CurrentOffscreen scene(32, kFrame);
    PaintScene();
    ASSERT_NO_FATAL_FAILURE(Compress(scene.world(), GetParam(), &compressed));
  }
  // Draw the image once while recording: these pixels are the reference.
  CurrentOffscreen original(32, kFrame);
  ASSERT_EQ(ops::OpenPictureRecording(&kFrame), kNoErr);
  // The result is kept and checked only after the recording is closed. Asserting here would leave
  // it open on a failure, and later tests could not start one of their own.
  const OSErr drawn = ops::DecompressImageInto(compressed.data.data(), compressed.description,
                                               ops::GetOffscreenPixelMap(original.world()), nullptr,
                                               &kFrame, 0x40, nullptr);
  PicHandle picture = ops::ClosePictureRecording();
  ASSERT_EQ(drawn, kNoErr);
  ASSERT_NE(picture, nullptr) << ops::LastDrawingError();
  // The scene came through the codec (a red quarter at the top left).
  EXPECT_GT(original.Pixel(4, 4).r, 0xE0);
  // Limits rather than exact values, because JPEG does not give back exactly the colours that went
  // in.
  EXPECT_LT(original.Pixel(4, 4).g, 0x20);

  // Store the picture in a file and read it back.
  testing_support::TempDir dir;
  const std::string file = dir / "scene.pict";
  std::ofstream(file, std::ios::binary)
      .write(*picture, static_cast<std::streamsize>(ops::GetHandleBlockSize(picture)));
  ops::DisposePictureData(picture);
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  // The handle is made exactly as large as the file, because a picture whose length differs from
  // the size in its head is refused.
  PicHandle readBack = ops::NewHandleBlock(static_cast<BlockSize>(bytes.size()));
  ops::CopyBytes(bytes.data(), *readBack, static_cast<BlockSize>(bytes.size()));

  {
    CurrentOffscreen again(32, kFrame);
    ASSERT_EQ(ops::DrawPictureIn(readBack, &kFrame), kNoErr);
    EXPECT_EQ(PixelsOf(again), PixelsOf(original));
  }
  {
    // Scaled to half into the middle of a larger image: the same pixels as
    // decompressing straight into that rectangle.
    const Rect half{10, 20, 34, 52};
    CurrentOffscreen scaled(32, kFrame);
    // Must run before direct is constructed, since that makes another image the current one.
    ASSERT_EQ(ops::DrawPictureIn(readBack, &half), kNoErr);
    CurrentOffscreen direct(32, kFrame);
    ASSERT_EQ(ops::DecompressImageInto(compressed.data.data(), compressed.description,
                                       ops::GetOffscreenPixelMap(direct.world()), nullptr, &half,
                                       0x40, nullptr),
              kNoErr);
    EXPECT_EQ(PixelsOf(scaled), PixelsOf(direct));
    // Column 19, row 9 is one pixel left of and above the rectangle's corner at column 20, row 10.
    EXPECT_EQ(scaled.Pixel(19, 9), (Argb{0, 0, 0, 0}));  // outside: untouched
  }
  {
    // A damaged copy draws nothing and says why; so does an empty rectangle.
    CurrentOffscreen untouched(32, kFrame);
    ops::SetHandleBlockSize(readBack, ops::GetHandleBlockSize(readBack) - 5);
    EXPECT_EQ(ops::DrawPictureIn(readBack, &kFrame), kBadPictureErr);
    const Rect empty{5, 5, 5, 30};
    // The picture is still damaged here, yet the rectangle is what gets reported, so the empty
    // rectangle takes precedence.
    EXPECT_EQ(ops::DrawPictureIn(readBack, &empty), kEmptyRectErr);
    EXPECT_EQ(ops::DrawPictureIn(nullptr, &kFrame), kBadPictureErr);
    EXPECT_EQ(untouched.Pixel(4, 4), (Argb{0, 0, 0, 0}));
  }
  ops::DisposeHandleBlock(readBack);
}

INSTANTIATE_TEST_SUITE_P(Codecs, PictureDrawing,
                         ::testing::Values(FourCharCode("jpeg"), FourCharCode("raw "),
                                           FourCharCode("png ")),
                         [](const auto& info) {
                           std::string name;
                           // Takes the code's characters from the high byte down and drops spaces,
                           // which a test name may not contain: 'raw ' becomes raw.
                           for (int shift = 24; shift >= 0; shift -= 8)
                             if (char c = static_cast<char>(info.param >> shift); c != ' ')
                               name += c;
                           return name;
                         });

// A picture written by another program from the documented layout alone (the
// seed of the picture fuzzer): a 2 x 2 'raw ' image of red, green, blue, white.
TEST(PictureFile, PictureWrittenFromTheLayoutDraws) {
  std::ifstream in(std::string(VREXPORT_SOURCE_DIR) + "/fuzz/corpus/picture_data/raw_2x2.pict",
                   std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  // A file that could not be opened reads as empty and stops here. The 162 bytes are 146 of head,
  // item fields and description, then 2 x 2 pixels of 4 bytes.
  ASSERT_EQ(bytes.size(), 162u);
  PicHandle picture = ops::NewHandleBlock(static_cast<BlockSize>(bytes.size()));
  ops::CopyBytes(bytes.data(), *picture, static_cast<BlockSize>(bytes.size()));
  const Rect frame{0, 0, 2, 2};
  CurrentOffscreen image(32, frame);
  ASSERT_EQ(ops::DrawPictureIn(picture, &frame), kNoErr);
  EXPECT_EQ(image.Pixel(0, 0), (Argb{0xFF, 0xFF, 0, 0}));
  // Pixel takes the column first, so this is the top right pixel, the second one stored.
  EXPECT_EQ(image.Pixel(1, 0), (Argb{0xFF, 0, 0xFF, 0}));
  EXPECT_EQ(image.Pixel(0, 1), (Argb{0xFF, 0, 0, 0xFF}));
  EXPECT_EQ(image.Pixel(1, 1), kWhite);
  ops::DisposePictureData(picture);
}

TEST(NestedPictures, PictureDrawnWhileRecordingIsRecordedAtItsNewPlace) {
  Compressed compressed;
  CurrentOffscreen scene(32, kFrame);
  PaintScene();
  ASSERT_NO_FATAL_FAILURE(Compress(scene.world(), FourCharCode("png "), &compressed));
  ASSERT_EQ(ops::OpenPictureRecording(&kFrame), kNoErr);
  ASSERT_EQ(ops::DecompressImageInto(compressed.data.data(), compressed.description,
                                     ops::GetOffscreenPixelMap(scene.world()), nullptr, &kFrame, 0,
                                     nullptr),
            kNoErr);
  PicHandle inner = ops::ClosePictureRecording();
  ASSERT_NE(inner, nullptr);
  // The place is 64 x 48, the inner picture's own size, so it is moved but not scaled.
  const Rect outerFrame{0, 0, 96, 128}, placed{48, 64, 96, 128};
  ASSERT_EQ(ops::OpenPictureRecording(&outerFrame), kNoErr);
  // The current image is still scene, which ends at column 64 and row 48, so this rectangle lies
  // wholly outside it. The image must be recorded even though none of it can be seen there.
  ASSERT_EQ(ops::DrawPictureIn(inner, &placed), kNoErr);
  PicHandle outer = ops::ClosePictureRecording();
  ASSERT_NE(outer, nullptr);
  // Drawing the outer picture at its own size puts the scene at the bottom right.
  CurrentOffscreen big(32, outerFrame);
  ASSERT_EQ(ops::DrawPictureIn(outer, &outerFrame), kNoErr);
  EXPECT_EQ(big.Pixel(10, 10), (Argb{0, 0, 0, 0}));
  // Less the offset of (64, 48) this is (2, 2) in the scene; the next two checks read (62, 46).
  EXPECT_GT(big.Pixel(66, 50).r, 0xF0);   // the red quarter
  EXPECT_LT(big.Pixel(126, 94).b, 0x10);  // the yellow one
  EXPECT_GT(big.Pixel(126, 94).g, 0xF0);
  ops::DisposePictureData(inner);
  ops::DisposePictureData(outer);
}

}  // namespace
}  // namespace lumora::platform::test
