// Bad input gives a clear code and never a crash: corrupt data, descriptions
// whose sizes lie, unknown codec types, empty rectangles, dead sequences and
// the codec fault hook.
#include <gtest/gtest.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <cstring>
#include <functional>
#include <vector>

#include "codec_fixtures.h"
#include "core/faults.h"
#include "core/ops.h"

namespace ops = lumora::platform::ops;
using lumora::FourCharCode;
using namespace codec_tests;

namespace {

// Holds a description and its data as plain bytes, so a test can damage either one and hand both
// back through Draw. Compress leaves the data exactly as long as the description's dataSize says.
struct Compressed {
  std::vector<std::uint8_t> description;
  std::vector<std::uint8_t> data;
};

// Asks for the largest possible size, compresses into a buffer of that size, then cuts the buffer
// to what the encoder reported. The checks are EXPECTs, so a failed call is recorded but the
// helper still runs on to its return.
Compressed Compress(TestImage& image, lumora::OSType type) {
  Compressed c;
  OwnedHandle desc(ops::NewHandleBlock(0));
  std::int32_t bound = 0;
  EXPECT_EQ(ops::MaxCompressedSizeFor(image.handle(), nullptr, 0, 0x200, type, nullptr, &bound), 0);
  // CompressImageInto gets a bare pointer with no length, so the buffer has to be at full bound
  // size before the call.
  c.data.resize(static_cast<std::size_t>(bound));
  EXPECT_EQ(ops::CompressImageInto(image.handle(), nullptr, 0, 0x200, type, nullptr, nullptr, 0, 0,
                                   nullptr, nullptr, desc.h,
                                   reinterpret_cast<lumora::Ptr>(c.data.data())),
            0);
  // The bytes are copied out here because desc frees its block when this function returns.
  c.description = DescriptionBytes(desc.h);
  c.data.resize(std::size_t(reinterpret_cast<lumora::ImageDescription*>(*desc.h)->dataSize));
  return c;
}

// A view into the vector's own bytes, not a copy. Growing the vector can move them, so call this
// again after an insert instead of keeping the reference.
lumora::ImageDescription& Head(std::vector<std::uint8_t>& d) {
  return *reinterpret_cast<lumora::ImageDescription*>(d.data());
}

// Copies the description into a new handle exactly as long as the vector, so an edit that resizes
// the vector also changes the handle's size. The data goes in without a length, so dataSize must
// not claim more bytes than the vector holds.
lumora::OSErr Draw(std::vector<std::uint8_t>& description, std::vector<std::uint8_t>& data,
                   TestImage& target) {
  OwnedHandle desc(description);
  return ops::DecompressImageInto(reinterpret_cast<lumora::Ptr>(data.data()), desc.h,
                                  target.handle(), nullptr, nullptr, 0, nullptr);
}

class CorruptData : public ::testing::TestWithParam<const char*> {};

TEST_P(CorruptData, GarbageIsRefusedAsCorrupt) {
  const char* t = GetParam();
  // The cast views the string as four letters and a terminator, the array FourCharCode takes. Each
  // type must therefore be exactly four characters long, which is why "png " keeps its space.
  const lumora::OSType type = FourCharCode(reinterpret_cast<const char(&)[5]>(*t));
  TestImage image(64, 48), target(64, 48);
  image.Paint();
  Compressed c = Compress(image, type);
  // The garbage is as long as the real data, so the description stays truthful and only the
  // content is bad.
  std::vector<std::uint8_t> garbage(c.data.size(), 0xA7);
  // Breaks up the constant fill at every seventh byte: index 0 becomes 0, index 7 becomes 217, and
  // index 14 becomes 178 (434 cut to eight bits).
  for (std::size_t i = 0; i < garbage.size(); i += 7) garbage[i] = std::uint8_t(i * 31);
  EXPECT_EQ(Draw(c.description, garbage, target), lumora::kCodecBadDataErr) << t;
}

INSTANTIATE_TEST_SUITE_P(Types, CorruptData, ::testing::Values("jpeg", "png ", "avc1", "mp4v"),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the last
                           // character, a space in "png ", gives way to an x. The first three
                           // letters must differ between types: "png " becomes pngx and "avc1"
                           // becomes avcx.
                           return std::string(info.param, 4).substr(0, 3) + "x";
                         });

TEST(CorruptData, TruncatedOrGarbledDataOfEveryTypeGivesACodeOrAnImage) {
  // Some formats (run lengths, palettes of blocks) can read any bytes as some
  // image; none may crash or report anything but success or corrupt data.
  for (const char* t : {"jpeg", "SVQ1", "cvid", "rle ", "rpza", "smc ", "png ", "avc1", "mp4v"}) {
    const lumora::OSType type = FourCharCode(reinterpret_cast<const char(&)[5]>(*t));
    TestImage image(64, 48), target(64, 48);
    image.Paint();
    Compressed c = Compress(image, type);
    // Tries a single byte and a third of the data. Both cuts are taken from the whole of c.data,
    // which stays unchanged.
    for (std::size_t keep : {std::size_t(1), c.data.size() / 3}) {
      std::vector<std::uint8_t> cut(c.data.begin(), c.data.begin() + std::ptrdiff_t(keep));
      // The description admits the shorter length, so the decoder is not led past the end of the
      // cut and has to notice by itself that the image is incomplete.
      Head(c.description).dataSize = std::int32_t(cut.size());
      const lumora::OSErr err = Draw(c.description, cut, target);
      EXPECT_TRUE(err == 0 || err == lumora::kCodecBadDataErr)
          << t << " kept " << keep << ": " << err;
    }
    std::vector<std::uint8_t> flipped = c.data;
    // Bytes 0 to 3 stay as they were; bytes 4, 9, 14 and so on get four of their bits flipped.
    for (std::size_t i = 4; i < flipped.size(); i += 5) flipped[i] ^= 0x5A;
    // The loop above left dataSize at a third of the length, so it is set back to the full length
    // here.
    Head(c.description).dataSize = std::int32_t(flipped.size());
    const lumora::OSErr err = Draw(c.description, flipped, target);
    EXPECT_TRUE(err == 0 || err == lumora::kCodecBadDataErr) << t << ": " << err;
  }
}

// The fixed seed makes a failing round repeatable. The generator runs on from one type to the
// next, so adding or reordering types changes the damage done in the types after them.
TEST(CorruptData, RandomDamageToDescriptionsAndDataNeverCrashes) {
  // A bounded, seeded sweep: each round damages a few bytes of the head, the
  // extension atoms or the data of a real image and draws it.
  std::uint32_t seed = 12345;
  // The unsigned arithmetic wraps at 32 bits, so the sequence is the same on every run.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (const char* t : {"jpeg", "avc1", "mp4v", "smc ", "rle "}) {
    const lumora::OSType type = FourCharCode(reinterpret_cast<const char(&)[5]>(*t));
    TestImage image(48, 32), target(48, 32);
    image.Paint();
    // Each round starts from a copy of this undamaged image, so damage does not pile up from round
    // to round.
    const Compressed good = Compress(image, type);
    int refused = 0;
    for (int round = 0; round < 150; ++round) {
      Compressed c = good;
      const int edits = 1 + int(next() % 4);
      for (int e = 0; e < edits; ++e) {
        std::vector<std::uint8_t>& bytes = (next() % 2) ? c.description : c.data;
        if (bytes.empty()) continue;
        // The new byte may equal the old one, or land where a picture survives it, so a round that
        // draws without error is a valid outcome.
        bytes[next() % bytes.size()] = std::uint8_t(next());
      }
      // DecompressImageInto takes the data's length from the description, so
      // the data must really be as long as it says.
      const std::int32_t claimed = Head(c.description).dataSize;
      // Only a claim longer than the data is pulled back. Negative, zero and too short claims go
      // through as they are, for the decoder to judge.
      if (claimed > 0 && std::size_t(claimed) > c.data.size())
        Head(c.description).dataSize = std::int32_t(c.data.size());
      const lumora::OSErr err = Draw(c.description, c.data, target);
      if (err) ++refused;
      // Damage can hit any field, so any error will do as long as FindResultInfo knows it.
      EXPECT_TRUE(err == 0 || lumora::FindResultInfo(err))
          << t << " round " << round << ": " << err;
    }
    // If not one round were refused, the sweep would not have reached the checks it is meant to
    // exercise.
    EXPECT_GT(refused, 0) << t;
  }
}

// One way of damaging a description and the exact code it must give. The name also becomes the
// test's name, so it must be unique and made of letters, digits and underscores. The edit gets the
// whole vector, so it can change the length as well as the fields.
struct LyingDescription {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> edit;
  lumora::OSErr expected;
};

class LyingSizes : public ::testing::TestWithParam<LyingDescription> {};

TEST_P(LyingSizes, AreRefusedWithACode) {
  // The target is twice the image each way, so the width of 128 that one case claims still fits
  // inside it.
  TestImage image(64, 48), target(128, 96);
  image.Paint();
  Compressed jpeg = Compress(image, FourCharCode("jpeg"));
  GetParam().edit(jpeg.description);
  EXPECT_EQ(Draw(jpeg.description, jpeg.data, target), GetParam().expected);
}

// Each edit starts from the description of a fresh 64 by 48 JPEG. The size cases set idSize
// against the real handle length, either 40 bytes beyond it or at 40, below the 86-byte head;
// truncated_head shortens the handle itself.
std::vector<LyingDescription> LyingCases() {
  using D = std::vector<std::uint8_t>;
  return {
      {"wider_than_the_data", [](D& d) { Head(d).width = 128; }, lumora::kBadImageDescriptionErr},
      {"zero_height", [](D& d) { Head(d).height = 0; }, lumora::kBadImageDescriptionErr},
      {"negative_width", [](D& d) { Head(d).width = -64; }, lumora::kBadImageDescriptionErr},
      {"huge", [](D& d) { Head(d).width = Head(d).height = 30000; },
       lumora::kBadImageDescriptionErr},
      {"size_beyond_handle", [](D& d) { Head(d).idSize = std::int32_t(d.size() + 40); },
       lumora::kBadImageDescriptionErr},
      {"size_below_head", [](D& d) { Head(d).idSize = 40; }, lumora::kBadImageDescriptionErr},
      {"negative_data_size", [](D& d) { Head(d).dataSize = -5; }, lumora::kBadImageDescriptionErr},
      {"no_data", [](D& d) { Head(d).dataSize = 0; }, lumora::kCodecDataTooSmallErr},
      {"extension_overruns",
       [](D& d) {
         // The atom's big-endian size says 4096 bytes, but only 12 are there.
         const std::uint8_t atom[12] = {0, 0, 0x10, 0, 'a', 'v', 'c', 'C', 1, 2, 3, 4};
         d.insert(d.end(), atom, atom + 12);
         // idSize is raised to match the longer vector, so the atom's own size is the only lie
         // left. Head is called after the insert because the bytes may have moved.
         Head(d).idSize = std::int32_t(d.size());
       },
       lumora::kBadImageDescriptionErr},
      {"truncated_head", [](D& d) { d.resize(60); }, lumora::kBadImageDescriptionErr},
      {"unknown_type", [](D& d) { Head(d).cType = FourCharCode("zzzz"); }, lumora::kNoCodecErr},
  };
}

INSTANTIATE_TEST_SUITE_P(Descriptions, LyingSizes, ::testing::ValuesIn(LyingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LyingSizes, UncompressedDataShorterThanTheImageIsTooSmall) {
  TestImage image(64, 48), target(64, 48);
  image.Paint();
  Compressed raw = Compress(image, FourCharCode("raw "));
  // A row is 64 * 4 = 256 bytes, so the image needs 12288 and the description now claims 12032.
  // The buffer itself keeps its length.
  Head(raw.description).dataSize = 64 * 4 * 47;  // one row short
  EXPECT_EQ(Draw(raw.description, raw.data, target), lumora::kCodecDataTooSmallErr);
}

TEST(UnknownCodec, EveryEntryRefusesIt) {
  TestImage image(32, 32);
  image.Paint();
  const lumora::OSType unknown = FourCharCode("zzzz");
  // Starts at 7 so that the check for zero below proves the failing call wrote to it.
  std::int32_t size = 7;
  EXPECT_EQ(ops::MaxCompressedSizeFor(image.handle(), nullptr, 0, 0x200, unknown, nullptr, &size),
            lumora::kNoCodecErr);
  EXPECT_EQ(size, 0);
  OwnedHandle desc(ops::NewHandleBlock(0));
  std::vector<char> data(1 << 16);
  EXPECT_EQ(ops::CompressImageInto(image.handle(), nullptr, 0, 0x200, unknown, nullptr, nullptr, 0,
                                   0, nullptr, nullptr, desc.h, data.data()),
            lumora::kNoCodecErr);
  // Starts at 1 for the same reason: a refused begin must set the word to 0.
  lumora::Word seq = 1;
  lumora::ImageDescriptionHandle out = nullptr;
  EXPECT_EQ(ops::BeginImageCompressionSequence(&seq, image.handle(), nullptr, unknown, nullptr, 0,
                                               0x200, 0x200, 10, 0, 0, &out),
            lumora::kNoCodecErr);
  EXPECT_EQ(seq, 0u);
  // Decoding only: SVQ3 has no encoder anywhere.
  EXPECT_EQ(ops::MaxCompressedSizeFor(image.handle(), nullptr, 0, 0x200, FourCharCode("SVQ3"),
                                      nullptr, &size),
            lumora::kNoCodecErr);
}

TEST(EmptyRectangles, AreRefusedEverywhere) {
  TestImage image(32, 32), target(32, 32);
  image.Paint();
  // The order is top, left, bottom, right, so this one is 10 wide and has no height.
  const lumora::Rect empty{10, 10, 10, 20};
  // Reaches 8 pixels past the 32 by 32 image. It is not empty, yet it gets the same code as an
  // empty one.
  const lumora::Rect outside{0, 0, 40, 40};
  std::int32_t size = 0;
  EXPECT_EQ(ops::MaxCompressedSizeFor(image.handle(), &empty, 0, 0x200, FourCharCode("jpeg"),
                                      nullptr, &size),
            lumora::kEmptyRectErr);
  EXPECT_EQ(ops::MaxCompressedSizeFor(image.handle(), &outside, 0, 0x200, FourCharCode("jpeg"),
                                      nullptr, &size),
            lumora::kEmptyRectErr);
  OwnedHandle desc(ops::NewHandleBlock(0));
  std::vector<char> data(1 << 16);
  EXPECT_EQ(ops::CompressImageInto(image.handle(), &empty, 0, 0x200, FourCharCode("jpeg"), nullptr,
                                   nullptr, 0, 0, nullptr, nullptr, desc.h, data.data()),
            lumora::kEmptyRectErr);
  Compressed jpeg = Compress(image, FourCharCode("jpeg"));
  OwnedHandle d(jpeg.description);
  // The empty rectangle goes into one rectangle argument here and into the other in the next call,
  // so both are checked.
  EXPECT_EQ(ops::DecompressImageInto(reinterpret_cast<lumora::Ptr>(jpeg.data.data()), d.h,
                                     target.handle(), nullptr, &empty, 0, nullptr),
            lumora::kEmptyRectErr);
  EXPECT_EQ(ops::DecompressImageInto(reinterpret_cast<lumora::Ptr>(jpeg.data.data()), d.h,
                                     target.handle(), &empty, nullptr, 0, nullptr),
            lumora::kEmptyRectErr);
  // A matrix that shrinks the image to nothing.
  lumora::MatrixRecord m{};
  // One is 0x10000 in these entries, so a value of 1 scales by 1/65536 and 32 pixels shrink to
  // about 0.0005.
  m.matrix[0][0] = m.matrix[1][1] = 1;
  m.matrix[2][2] = 1 << 30;
  lumora::Word seq = 0;
  EXPECT_EQ(ops::BeginDecompressionSequence(&seq, d.h, nullptr, nullptr, &m, 0, nullptr, 0, 0x200,
                                            nullptr),
            lumora::kEmptyRectErr);
  EXPECT_EQ(ops::BeginDecompressionSequence(&seq, d.h, nullptr, &empty, nullptr, 0, nullptr, 0,
                                            0x200, nullptr),
            lumora::kEmptyRectErr);
}

TEST(Sequences, DeadOrForeignWordsAreRefused) {
  // The pointers passed below are real and the length is 1, which leaves the sequence word as the
  // thing to refuse.
  char byte = 0;
  EXPECT_EQ(ops::DecompressSequenceFrameData(12345, &byte, 1, 0), lumora::kParamErr);
  EXPECT_EQ(ops::EndDecompressionSequence(12345), lumora::kParamErr);
  // Zero is the exception: ending it succeeds, while ending the unknown word 12345 is an error.
  EXPECT_EQ(ops::EndDecompressionSequence(0), 0);
  lumora::Ptr out = nullptr;
  std::int32_t size = 0;
  EXPECT_EQ(ops::CompressImageSequenceFrame(12345, nullptr, nullptr, 0, &out, &size, nullptr),
            lumora::kParamErr);
  EXPECT_EQ(ops::EndImageCompressionSequence(12345), lumora::kParamErr);
  EXPECT_EQ(ops::TranscodeFrameData(12345, &byte, 1, &out, &size), lumora::kParamErr);
  EXPECT_EQ(ops::EndTranscodeSequence(12345), lumora::kParamErr);
}

TEST(Sequences, RotationIsRefusedRatherThanDrawnWrongly) {
  TestImage image(32, 32);
  image.Paint();
  OwnedHandle desc(ops::NewHandleBlock(0));
  // The description comes straight from the pixel map, with no codec involved, so the matrix is
  // what gets refused.
  ASSERT_EQ(ops::DescribePixelMapImage(image.handle(), desc.h), 0);
  lumora::MatrixRecord m{};
  // With nothing on the diagonal and one and minus one beside it, the matrix is a quarter turn.
  m.matrix[0][1] = 1 << 16;
  m.matrix[1][0] = -(1 << 16);
  m.matrix[2][2] = 1 << 30;
  lumora::Word seq = 0;
  EXPECT_EQ(ops::BeginDecompressionSequence(&seq, desc.h, nullptr, nullptr, &m, 0, nullptr, 0,
                                            0x200, nullptr),
            lumora::kCodecUnimplementedErr);
}

TEST(FaultHook, CodecCallsFailWithTheCodecError) {
  TestImage image(32, 32), target(32, 32);
  image.Paint();
  Compressed jpeg = Compress(image, FourCharCode("jpeg"));
  // Armed only after Compress has run, since the fault strikes the next codec call and would
  // otherwise hit the compression.
  lumora::platform::ArmFault(lumora::platform::FaultKind::kCodec, 1);
  EXPECT_EQ(Draw(jpeg.description, jpeg.data, target), lumora::kCodecErr);
  EXPECT_EQ(Draw(jpeg.description, jpeg.data, target), 0);  // only that one call
  // The first Draw used up the earlier fault, so the compressing side needs its own.
  lumora::platform::ArmFault(lumora::platform::FaultKind::kCodec, 1);
  OwnedHandle desc(ops::NewHandleBlock(0));
  std::vector<char> data(1 << 16);
  EXPECT_EQ(ops::CompressImageInto(image.handle(), nullptr, 0, 0x200, FourCharCode("jpeg"), nullptr,
                                   nullptr, 0, 0, nullptr, nullptr, desc.h, data.data()),
            lumora::kCodecErr);
  // The armed count lives outside this test, so it goes back to 0 before other tests run.
  lumora::platform::ArmFault(lumora::platform::FaultKind::kCodec, 0);
}

}  // namespace
