// A compressed image drawn with DecompressImageInto while a picture is being
// recorded ends up in the picture: stored as bytes and read back, the picture
// draws the same pixels again.
#include <gtest/gtest.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <vector>

#include "codec_fixtures.h"
#include "core/ops.h"

namespace ops = lumora::platform::ops;
using namespace codec_tests;

namespace {

TEST(PictureRecording, HoldsTheCompressedImageAndDrawsItAgain) {
  TestImage source(120, 80);
  source.Paint(2);
  OwnedHandle desc(ops::NewHandleBlock(0));
  // 262144 bytes leave ample room for the result: the raw ARGB pixels of 120 x 80 take only 38400.
  std::vector<char> data(1 << 18);
  ASSERT_EQ(ops::CompressImageInto(source.handle(), nullptr, 0, 0x300, lumora::FourCharCode("jpeg"),
                                   nullptr, nullptr, 0, 0, nullptr, nullptr, desc.h, data.data()),
            0);
  // The edges run top, left, bottom, right, so this is 120 wide and 80 high like the source.
  const lumora::Rect frame{0, 0, 80, 120};
  lumora::GWorldPtr first = nullptr, second = nullptr;
  ASSERT_EQ(ops::NewOffscreenImage(&first, 32, &frame, nullptr, nullptr, 0), 0);
  ASSERT_EQ(ops::NewOffscreenImage(&second, 32, &frame, nullptr, nullptr, 0), 0);
  lumora::PixMapHandle firstMap = ops::GetOffscreenPixelMap(first);

  // Recording has to be open before the draw. The same call also puts pixels into the first map,
  // which later serves as the reference for the replay.
  ASSERT_EQ(ops::OpenPictureRecording(&frame), 0);
  ASSERT_EQ(ops::DecompressImageInto(data.data(), desc.h, firstMap, nullptr, &frame,
                                     lumora::kDitherCopyMode, nullptr),
            0);
  lumora::PicHandle picture = ops::ClosePictureRecording();
  ASSERT_NE(picture, nullptr);

  // Through bytes, as a file would keep them.
  const std::vector<char> bytes(*picture, *picture + ops::GetHandleBlockSize(picture));
  // The bytes are already copied out, so the replay below works from a new handle and cannot lean
  // on the recorded one.
  ops::DisposePictureData(picture);
  OwnedHandle copy(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  // DrawPictureIn is given no target and draws in the current port, so the second world is made
  // current for it and the old port put back after. The draw uses EXPECT, not ASSERT, so that a
  // failure still reaches the restoring call.
  lumora::GWorldPtr savedPort = nullptr;
  lumora::GDHandle savedDevice = nullptr;
  ops::GetCurrentGWorld(&savedPort, &savedDevice);
  ops::SetCurrentGWorld(second, nullptr);
  EXPECT_EQ(ops::DrawPictureIn(copy.h, &frame), 0);
  ops::SetCurrentGWorld(savedPort, savedDevice);

  lumora::PixMapHandle secondMap = ops::GetOffscreenPixelMap(second);
  EXPECT_EQ(MaxDifference(reinterpret_cast<std::uint8_t*>((*firstMap)->baseAddr),
                          lumora::RowBytesOf(**firstMap),
                          reinterpret_cast<std::uint8_t*>((*secondMap)->baseAddr),
                          lumora::RowBytesOf(**secondMap), 120, 80),
            0);
  // Equal maps alone could both be blank. Comparing with the source rules that out, with a PSNR
  // bound because JPEG is lossy.
  EXPECT_GT(Psnr(source.pixels(), source.rowBytes(),
                 reinterpret_cast<std::uint8_t*>((*secondMap)->baseAddr),
                 lumora::RowBytesOf(**secondMap), 120, 80),
            27);
  ops::DisposeOffscreen(first);
  ops::DisposeOffscreen(second);
}

}  // namespace
