// Every codec type we encode: a 512 x 256 image compressed and decompressed
// comes back within the stated PSNR floor (exactly for lossless types), and
// ffmpeg decodes the same samples, stored in a movie, to the same pixels.
#include <gtest/gtest.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec_fixtures.h"
#include "core/ops.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
using lumora::FourCharCode;
using namespace codec_tests;

namespace {

// Both sides are multiples of 16, so codecs that work in 16 x 16 macroblocks have no partly filled
// blocks at the edges.
constexpr int kWidth = 512;
constexpr int kHeight = 256;

struct CodecCase {
  // Exactly four characters before the closing zero, blanks included as in "rle ", because the
  // code below views the string as a char array of five.
  const char* type;
  std::uint32_t quality;
  double psnrFloor;  // dB over red, green and blue; ignored when exact
  bool exact;
};

// gtest takes letters, digits and underscores in a case name, so blanks are dropped and the
// quality is printed in decimal: "rle " at 0x200 becomes rle_q512. Type and quality together must
// stay unique, or gtest rejects the suite.
std::string Name(const CodecCase& c) {
  std::string n;
  for (const char* p = c.type; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
  return n + "_q" + std::to_string(c.quality);
}

// Compresses the image as one still; false (with the test skipped) when
// this libavcodec has no encoder for the type.
bool CompressStill(TestImage& image, const CodecCase& c, lumora::ImageDescriptionHandle desc,
                   std::vector<std::uint8_t>* data) {
  std::int32_t bound = 0;
  const lumora::OSType type = FourCharCode(reinterpret_cast<const char(&)[5]>(*c.type));
  const lumora::OSErr sizeErr =
      ops::MaxCompressedSizeFor(image.handle(), nullptr, 0, c.quality, type, nullptr, &bound);
  // The caller does the skipping, as GTEST_SKIP leaves just the function it stands in.
  if (sizeErr == lumora::kNoCodecErr) return false;
  EXPECT_EQ(sizeErr, 0);
  // The compressor gets a bare pointer without a length, so the buffer must have the full bound
  // before the call.
  data->assign(std::size_t(bound), 0);
  EXPECT_EQ(
      ops::CompressImageInto(image.handle(), nullptr, 0, c.quality, type, nullptr, nullptr, 0, 0,
                             nullptr, nullptr, desc, reinterpret_cast<lumora::Ptr>(data->data())),
      0);
  const auto* head = reinterpret_cast<const lumora::ImageDescription*>(*desc);
  EXPECT_EQ(head->cType, type);
  EXPECT_EQ(head->width, kWidth);
  EXPECT_EQ(head->height, kHeight);
  EXPECT_GT(head->dataSize, 0);
  EXPECT_LE(head->dataSize, bound);
  // Cuts the unused tail off, so that the movie's sample ends where the compressed data does.
  data->resize(std::size_t(head->dataSize));
  return true;
}

class CodecRoundTrip : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CodecRoundTrip, StillComesBackAndFfmpegAgrees) {
  const CodecCase& c = GetParam();
  TestImage source(kWidth, kHeight);
  source.Paint();
  OwnedHandle desc(ops::NewHandleBlock(0));
  std::vector<std::uint8_t> data;
  if (!CompressStill(source, c, desc.h, &data)) GTEST_SKIP() << "no encoder for " << c.type;

  TestImage decoded(kWidth, kHeight);
  decoded.Clear(0x00000000);
  ASSERT_EQ(
      ops::DecompressImageInto(reinterpret_cast<lumora::Ptr>(data.data()), desc.h, decoded.handle(),
                               nullptr, nullptr, lumora::kSrcCopyMode, nullptr),
      0);
  const double psnr = Psnr(source.pixels(), source.rowBytes(), decoded.pixels(), decoded.rowBytes(),
                           kWidth, kHeight);
  // Psnr leaves alpha out but MaxDifference counts it, so an exact type must also bring the alpha
  // bytes back.
  if (c.exact) {
    EXPECT_EQ(MaxDifference(source.pixels(), source.rowBytes(), decoded.pixels(),
                            decoded.rowBytes(), kWidth, kHeight),
              0);
  } else {
    EXPECT_GE(psnr, c.psnrFloor) << c.type << " at quality " << c.quality;
  }

  testing_support::TempDir dir;
  const std::string movie = dir / "still.mov";
  WriteMovie(movie, DescriptionBytes(desc.h), {data});
  const auto frames = FfmpegDecodeArgb(movie, kWidth, kHeight);
  ASSERT_EQ(frames.size(), 1u);
  // Compares with our decoded picture, not the source, so the coding loss drops out and even a
  // lossy type must match to the byte.
  EXPECT_EQ(MaxDifference(frames[0].data(), kWidth * 4, decoded.pixels(), decoded.rowBytes(),
                          kWidth, kHeight),
            0)
      << "ffmpeg decodes " << c.type << " to other pixels";
}

// A floor of 31 dB allows a root mean square error of about 255 / 10^(31/20) = 7.2 per colour
// byte. For avc1, 0x200 may lose detail but 0x400 must be exact; png must be exact at both
// qualities.
INSTANTIATE_TEST_SUITE_P(
    EncodedTypes, CodecRoundTrip,
    ::testing::Values(CodecCase{"jpeg", 0x200, 31, false}, CodecCase{"jpeg", 0x3FF, 35.5, false},
                      CodecCase{"SVQ1", 0x200, 26, false}, CodecCase{"cvid", 0x200, 28, false},
                      CodecCase{"rle ", 0x200, 0, true}, CodecCase{"rpza", 0x200, 32, false},
                      CodecCase{"smc ", 0x200, 23, false}, CodecCase{"raw ", 0x200, 0, true},
                      CodecCase{"png ", 0x000, 0, true}, CodecCase{"png ", 0x400, 0, true},
                      CodecCase{"avc1", 0x200, 34, false}, CodecCase{"avc1", 0x400, 0, true},
                      CodecCase{"mp4v", 0x200, 29, false}),
    [](const auto& info) { return Name(info.param); });

}  // namespace
