// Image descriptions as the compressors write them, the list of installed
// codec types, and the 'raw ' <-> 'WRAW' transcoder.
#include <gtest/gtest.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "codec_fixtures.h"
#include "core/ops.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
using lumora::FourCharCode;
using namespace codec_tests;

namespace {

// Atoms behind the head are big-endian, while the head's own fields are in host order; bytes 00 00
// 00 56 give 86. The casts come before the shifts so that a high first byte does not reach an
// int's sign bit.
std::uint32_t BE32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         p[3];
}

// Hands back a copy of the bytes, since the handle is disposed on return. The 1 MiB buffer is
// ample for a 96 x 64 picture, which is 24,576 bytes uncompressed at 32 bits.
std::vector<std::uint8_t> StillDescription(TestImage& image, const char* type) {
  OwnedHandle desc(ops::NewHandleBlock(0));
  std::vector<char> data(1 << 20);
  EXPECT_EQ(ops::CompressImageInto(image.handle(), nullptr, 0, 0x200,
                                   FourCharCode(reinterpret_cast<const char(&)[5]>(*type)), nullptr,
                                   nullptr, 0, 0, nullptr, nullptr, desc.h, data.data()),
            0);
  // idSize has to cover the whole handle, atoms behind the head included.
  EXPECT_EQ(ops::GetHandleBlockSize(desc.h),
            reinterpret_cast<lumora::ImageDescription*>(*desc.h)->idSize);
  return DescriptionBytes(desc.h);
}

TEST(Descriptions, HeadFieldsOfAStill) {
  TestImage image(96, 64);
  image.Paint();
  std::vector<std::uint8_t> d = StillDescription(image, "jpeg");
  // 86 bytes is the bare head; jpeg adds no atoms behind it. The assertion also keeps the cast
  // below from reading past the end.
  ASSERT_EQ(d.size(), 86u);
  const auto& h = *reinterpret_cast<const lumora::ImageDescription*>(d.data());
  EXPECT_EQ(h.idSize, 86);
  EXPECT_EQ(h.width, 96);
  EXPECT_EQ(h.height, 64);
  EXPECT_EQ(h.depth, 24);
  EXPECT_EQ(h.clutID, -1);
  EXPECT_EQ(h.spatialQuality, 0x200u);
  // 16.16 fixed point, so 72 dots per inch is 72 << 16 = 4,718,592.
  EXPECT_EQ(h.hRes, 72 << 16);
  // A Pascal string: the first byte holds the length, here 12, and the text follows without
  // needing a closing zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.name + 1), h.name[0]), "Photo - JPEG");
  // Pins the data size to byte 44 independently of the struct, so a change in its packing shows up
  // here.
  std::uint32_t atByte44;
  std::memcpy(&atByte44, d.data() + 44, 4);
  EXPECT_EQ(atByte44, std::uint32_t(h.dataSize));
}

TEST(Descriptions, DecoderConfigurationFollowsTheHeadAsAnAtom) {
  TestImage image(96, 64);
  image.Paint();
  for (auto [type, atom] : {std::pair{"avc1", "avcC"}, std::pair{"mp4v", "esds"}}) {
    std::vector<std::uint8_t> d = StillDescription(image, type);
    // An atom begins with a 4-byte size and a 4-byte type, so more than 8 bytes behind the head
    // means that it has a payload.
    ASSERT_GT(d.size(), 86u + 8) << type;
    // The size counts the atom's own header; when it equals the rest of the description, nothing
    // follows the atom.
    EXPECT_EQ(BE32(d.data() + 86), d.size() - 86) << type;
    EXPECT_EQ(BE32(d.data() + 90), FourCharCode(reinterpret_cast<const char(&)[5]>(*atom))) << type;
  }
}

TEST(Descriptions, DescribePixelMapImageCoversTheMapsOwnRows) {
  TestImage image(40, 30, 24);
  OwnedHandle desc(ops::NewHandleBlock(0));
  ASSERT_EQ(ops::DescribePixelMapImage(image.handle(), desc.h), 0);
  const auto& h = *reinterpret_cast<const lumora::ImageDescription*>(*desc.h);
  EXPECT_EQ(h.cType, FourCharCode("raw "));
  EXPECT_EQ(h.depth, 32);
  EXPECT_EQ(h.width, 40);
  EXPECT_EQ(h.height, 30);
  // The row padding counts: 184 bytes a row, times 30 rows, is 5,520.
  EXPECT_EQ(h.dataSize, (40 * 4 + 24) * 30);
  EXPECT_EQ(ops::DescribePixelMapImage(nullptr, desc.h), lumora::kParamErr);
}

TEST(Descriptions, MaxCompressedSizeIsExactForUncompressedImages) {
  TestImage image(40, 30);
  std::int32_t size = 0;
  // Depth 0 takes the map's own 32 bits. For 40 x 30 pixels the sizes are 4,800, 4,800, 3,600 and
  // 2,400 bytes, with no row padding.
  for (auto [depth, bytes] :
       {std::pair{0, 4}, std::pair{32, 4}, std::pair{24, 3}, std::pair{16, 2}}) {
    ASSERT_EQ(ops::MaxCompressedSizeFor(image.handle(), nullptr, std::int16_t(depth), 0x200,
                                        FourCharCode("raw "), nullptr, &size),
              0);
    EXPECT_EQ(size, 40 * 30 * bytes) << depth;
  }
  // Rect runs top, left, bottom, right, so this part is 20 wide and 10 high. For jpeg the answer
  // is a bound, checked just to be no less than 800 bytes.
  const lumora::Rect part{0, 0, 10, 20};
  ASSERT_EQ(ops::MaxCompressedSizeFor(image.handle(), &part, 0, 0x200, FourCharCode("jpeg"),
                                      nullptr, &size),
            0);
  EXPECT_GE(size, 20 * 10 * 4);
}

TEST(CodecList, NamesEveryTypeAndWhatItCanDo) {
  lumora::Ptr block = nullptr;
  ASSERT_EQ(ops::ListInstalledCodecs(&block, 1), 0);
  const auto* list = reinterpret_cast<const lumora::CodecNameList*>(block);
  std::map<lumora::OSType, std::pair<std::string, std::uint32_t>> seen;
  for (int i = 0; i < list->count; ++i) {
    const lumora::CodecNameSpec& e = list->list[i];
    EXPECT_NE(e.codec, 0u);
    // Copies the name, so the map does not depend on the block; a later entry of the same type
    // replaces an earlier one.
    seen[e.cType] = {std::string(reinterpret_cast<const char*>(e.typeName + 1), e.typeName[0]),
                     e.flags};
  }
  const std::map<std::string, std::string> names = {{"jpeg", "Photo - JPEG"},
                                                    {"SVQ1", "Sorenson Video"},
                                                    {"cvid", "Cinepak"},
                                                    {"rle ", "Animation"},
                                                    {"rpza", "Video"},
                                                    {"smc ", "Graphics"},
                                                    {"raw ", "None"},
                                                    {"png ", "PNG"},
                                                    {"avc1", "H.264"},
                                                    {"mp4v", "MPEG-4 Video"},
                                                    {"SVQ3", "Sorenson Video 3"}};
  for (const auto& [type, name] : names) {
    const auto it = seen.find(FourCharCode(reinterpret_cast<const char(&)[5]>(*type.c_str())));
    ASSERT_NE(it, seen.end()) << type;
    EXPECT_EQ(it->second.first, name);
    EXPECT_TRUE(it->second.second & lumora::kCodecCanDecompress) << type;
  }
  // operator[] would add an unlisted type with flags 0 and let this pass; the loop above has
  // already asserted that SVQ3 is listed.
  EXPECT_FALSE(seen[FourCharCode("SVQ3")].second & lumora::kCodecCanCompress);
  EXPECT_TRUE(seen[FourCharCode("jpeg")].second & lumora::kCodecCanCompress);
  EXPECT_EQ(ops::DisposeInstalledCodecList(block), 0);
  EXPECT_EQ(ops::DisposeInstalledCodecList(nullptr), 0);
}

class Transcode : public ::testing::TestWithParam<int> {};

TEST_P(Transcode, RawToWindowsRawIsAWindowsBitmapThatFfmpegReadsAlike) {
  const int depth = GetParam();
  constexpr int kW = 47, kH = 20;  // odd: Windows rows are padded to 4 bytes
  TestImage image(kW, kH);
  image.Paint();
  OwnedHandle raw(ops::NewHandleBlock(0));
  std::vector<char> data(1 << 16);
  ASSERT_EQ(ops::CompressImageInto(image.handle(), nullptr, std::int16_t(depth), 0x200,
                                   FourCharCode("raw "), nullptr, nullptr, 0, 0, nullptr, nullptr,
                                   raw.h, data.data()),
            0);
  const std::int32_t size = reinterpret_cast<lumora::ImageDescription*>(*raw.h)->dataSize;
  const int n = depth / 8;
  // The raw rows are packed: at depth 24 that is 47 x 3 x 20 = 2,820 bytes.
  ASSERT_EQ(size, kW * n * kH);
  // Depth 16 drops colour bits, so the painted image cannot serve as the reference.
  TestImage direct(kW, kH);  // what the 'raw ' image itself draws
  ASSERT_EQ(
      ops::DecompressImageInto(data.data(), raw.h, direct.handle(), nullptr, nullptr, 0, nullptr),
      0);

  lumora::ImageDescriptionHandle wraw = nullptr;
  lumora::Word seq = 0;
  ASSERT_EQ(ops::BeginTranscodeSequence(raw.h, FourCharCode("WRAW"), &wraw, &seq), 0);
  OwnedHandle wrawOwner(wraw);
  EXPECT_EQ(reinterpret_cast<lumora::ImageDescription*>(*wraw)->cType, FourCharCode("WRAW"));
  lumora::Ptr out = nullptr;
  std::int32_t outSize = 0;
  ASSERT_EQ(ops::TranscodeFrameData(seq, data.data(), size, &out, &outSize), 0);
  // Rounds up to a multiple of 4: 94 becomes 96 at depth 16, 141 becomes 144 at depth 24, and 188
  // stays at depth 32.
  const int windowsRow = (kW * n + 3) / 4 * 4;
  ASSERT_EQ(outSize, windowsRow * kH);
  // The last row first, each pixel's bytes reversed.
  const auto* lastRow = reinterpret_cast<const std::uint8_t*>(data.data()) + (kH - 1) * kW * n;
  const auto* firstOut = reinterpret_cast<const std::uint8_t*>(out);
  // At depth 24 the bytes 0, 1, 2 come out as 2, 1, 0. This looks at one pixel; the picture
  // comparisons below cover the rest.
  for (int k = 0; k < n; ++k) EXPECT_EQ(firstOut[k], lastRow[n - 1 - k]) << k;

  TestImage decoded(kW, kH);
  ASSERT_EQ(ops::DecompressImageInto(out, wraw, decoded.handle(), nullptr, nullptr, 0, nullptr), 0);
  EXPECT_EQ(MaxDifference(direct.pixels(), direct.rowBytes(), decoded.pixels(), decoded.rowBytes(),
                          kW, kH),
            0);
  testing_support::TempDir dir;
  WriteMovie(dir / "wraw.mov", DescriptionBytes(wraw),
             {std::vector<std::uint8_t>(out, out + outSize)});
  const auto frames = FfmpegDecodeArgb(dir / "wraw.mov", kW, kH);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(MaxDifference(frames[0].data(), kW * 4, decoded.pixels(), decoded.rowBytes(), kW, kH),
            0);

  // The frame is handed back after its last use and before its sequence ends.
  EXPECT_EQ(ops::DisposeTranscodedFrame(seq, out), 0);
  EXPECT_EQ(ops::DisposeTranscodedFrame(seq, out), lumora::kParamErr);  // not twice
  EXPECT_EQ(ops::EndTranscodeSequence(seq), 0);
  lumora::ImageDescriptionHandle none = nullptr;
  EXPECT_EQ(ops::BeginTranscodeSequence(raw.h, FourCharCode("jpeg"), &none, &seq),
            lumora::kCodecUnimplementedErr);
}

INSTANTIATE_TEST_SUITE_P(Depths, Transcode, ::testing::Values(32, 24, 16));

}  // namespace
