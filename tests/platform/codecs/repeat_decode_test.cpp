// Decompressing the same data again gives the same pixels: nothing of one
// image (decoder state, scaler state, the destination's old pixels) leaks
// into the next.
#include <gtest/gtest.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <vector>

#include "codec_fixtures.h"
#include "core/ops.h"

namespace ops = lumora::platform::ops;
using lumora::FourCharCode;
using namespace codec_tests;

namespace {

// The codec must be exactly four characters, padded with spaces, because the test reads it as an
// array of five with the terminator.
struct RepeatCase {
  const char* codec;
  std::int16_t mode;
};

class RepeatedDecompression : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatedDecompression, GivesTheSamePixelsEveryTime) {
  const RepeatCase& c = GetParam();
  const lumora::OSType type = FourCharCode(reinterpret_cast<const char(&)[5]>(*c.codec));
  TestImage image(64, 48);
  image.Paint();
  std::int32_t bound = 0;
  // The bound is asked for with the same image, accuracy and codec as the compression below, so
  // the buffer is sized for that very call.
  ASSERT_EQ(ops::MaxCompressedSizeFor(image.handle(), nullptr, 0, 0x300, type, nullptr, &bound),
            lumora::kNoErr);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(bound));
  OwnedHandle desc(ops::NewHandleBlock(0));
  ASSERT_EQ(
      ops::CompressImageInto(image.handle(), nullptr, 0, 0x300, type, nullptr, nullptr, 0, 0,
                             nullptr, nullptr, desc.h, reinterpret_cast<lumora::Ptr>(data.data())),
      lumora::kNoErr);
  std::vector<std::vector<std::uint8_t>> drawn;
  for (int round = 0; round < 3; ++round) {
    // Each round draws into a new image, while the compressed data and its description are shared
    // by all three.
    TestImage target(64, 48);
    ASSERT_EQ(ops::DecompressImageInto(reinterpret_cast<lumora::Ptr>(data.data()), desc.h,
                                       target.handle(), nullptr, nullptr, c.mode, nullptr),
              lumora::kNoErr);
    // Whole rows are kept, so padding bytes, if there are any, are compared too.
    drawn.emplace_back(target.pixels(), target.pixels() + target.rowBytes() * 48);
  }
  EXPECT_EQ(drawn[1], drawn[0]);
  EXPECT_EQ(drawn[2], drawn[0]);
  // Lossless codecs give back the very pixels.
  if (type == FourCharCode("png ") || type == FourCharCode("raw ")) {
    // The drawn copy has the target's row length. The image's can stand in for it because both
    // were made 64 x 48 in the same way.
    EXPECT_EQ(
        MaxDifference(drawn[0].data(), image.rowBytes(), image.pixels(), image.rowBytes(), 64, 48),
        0);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, RepeatedDecompression,
                         ::testing::Values(RepeatCase{"png ", 0}, RepeatCase{"png ", 0x40},
                                           RepeatCase{"raw ", 0}, RepeatCase{"jpeg", 0x40},
                                           RepeatCase{"rle ", 0}),
                         [](const auto& info) {
                           // Test names may not contain spaces, so "png " is cut to "png". "jpeg"
                           // has none: find gives npos and substr keeps it whole. The mode suffix
                           // keeps the two png cases apart, as gtest needs unique names.
                           std::string name(info.param.codec);
                           name = name.substr(0, name.find(' '));
                           return name + (info.param.mode ? "Dither" : "Copy");
                         });

}  // namespace
