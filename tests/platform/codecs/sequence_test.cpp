// Compression sequences: key frames where the key frame rate puts them,
// difference frames that ffmpeg decodes to the pixels our decompression
// sequence draws, a data rate met within 20%, and quality that orders sizes.
#include <gtest/gtest.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <cctype>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "codec_fixtures.h"
#include "core/ops.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
using lumora::OSType;
using namespace codec_tests;

namespace {

// The picture size used unless a test passes its own. The same two constants size the movie
// decoding, the off-screen image and the source picture in the comparison test, so they have to
// stay in step there.
constexpr int kWidth = 512;
constexpr int kHeight = 256;

// Packs the first four characters with the first in the top byte, so "jpeg" becomes 0x6A706567.
// The string must hold four characters, spaces included: "rle " is a type, "rle" is not. Going
// through uint8_t keeps a character above 0x7F from sign-extending over its neighbours.
OSType TypeOf(const char* s) {
  return (OSType(std::uint8_t(s[0])) << 24) | (OSType(std::uint8_t(s[1])) << 16) |
         (OSType(std::uint8_t(s[2])) << 8) | OSType(std::uint8_t(s[3]));
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so "rle " has to
// become "rle". Names within one suite must also stay distinct after this.
std::string Alnum(const char* s) {
  std::string n;
  for (; *s; ++s)
    if (std::isalnum(static_cast<unsigned char>(*s))) n += *s;
  return n;
}

// Tests change only the settings they are about. Going by the data rate test, frameDuration is in
// milliseconds and dataRate in bytes per second.
struct SequenceOptions {
  std::uint32_t spatial = 0x200;
  std::uint32_t temporal = 0x200;
  std::int32_t keyFrameRate = 0;
  std::uint32_t dataRate = 0;
  std::uint32_t frameDuration = 0;
};

// One coded sequence: samples and sync run in parallel, one entry per frame in coding order, and
// sync is true for a key frame.
struct Coded {
  std::vector<std::uint8_t> description;
  std::vector<std::vector<std::uint8_t>> samples;
  std::vector<bool> sync;
};

// Compresses `frames` frames of the moving test picture; false when this
// libavcodec cannot encode the type.
bool CompressFrames(const char* type, int frames, const SequenceOptions& o, Coded* out,
                    int width = kWidth, int height = kHeight) {
  TestImage image(width, height);
  image.Paint(0);
  lumora::Word seq = 0;
  lumora::ImageDescriptionHandle desc = nullptr;
  // Everything but the picture, the type and the options is left null or 0. On success desc
  // receives the description that is copied out once the frames are done.
  const lumora::OSErr err = ops::BeginImageCompressionSequence(
      &seq, image.handle(), nullptr, TypeOf(type), nullptr, 0, o.spatial, o.temporal,
      o.keyFrameRate, o.dataRate, o.frameDuration, &desc);
  // Only a missing codec returns false quietly, which most callers turn into a skip. Any other
  // error is first recorded as a failure, and GoogleTest still reports the test as failed if its
  // caller then skips.
  if (err == lumora::kNoCodecErr) return false;
  EXPECT_EQ(err, 0);
  if (err) return false;
  for (int i = 0; i < frames; ++i) {
    // The same map is repainted for each frame, so the moving picture reaches the encoder through
    // one unchanged handle.
    image.Paint(i);
    lumora::Ptr data = nullptr;
    std::int32_t size = 0;
    // Starts at a value other than 0, so a call that never sets it counts as a difference frame
    // and cannot pass for a key frame.
    std::int16_t notSync = -1;
    EXPECT_EQ(
        ops::CompressImageSequenceFrame(seq, image.handle(), nullptr, 0, &data, &size, &notSync),
        0);
    // The bytes are copied before the next frame is compressed, so the samples don't depend on how
    // long the sequence keeps its buffer.
    out->samples.emplace_back(data, data + size);
    out->sync.push_back(notSync == 0);
  }
  // Taken while the sequence is still open, so nothing rests on what ending it does to the handle
  // it gave out.
  out->description = DescriptionBytes(desc);
  EXPECT_EQ(ops::EndImageCompressionSequence(seq), 0);
  return true;
}

// An off-screen image that a decompression sequence draws into.
struct Offscreen {
  lumora::GWorldPtr world = nullptr;
  lumora::PixMapHandle pm = nullptr;
  Offscreen(int width, int height) {
    // A Rect lists top, left, bottom, right, which is why height comes before width.
    const lumora::Rect r{0, 0, std::int16_t(height), std::int16_t(width)};
    EXPECT_EQ(ops::NewOffscreenImage(&world, 32, &r, nullptr, nullptr, 0), 0);
    pm = ops::GetOffscreenPixelMap(world);
  }
  // Only the world is disposed of; pm was obtained from it and is not released separately.
  ~Offscreen() { ops::DisposeOffscreen(world); }
  // Goes through the handle at each call instead of keeping a pointer to the pixels.
  const std::uint8_t* pixels() const { return reinterpret_cast<std::uint8_t*>((*pm)->baseAddr); }
  int rowBytes() const { return lumora::RowBytesOf(**pm); }
};

class SequenceTypes : public ::testing::TestWithParam<const char*> {};

TEST_P(SequenceTypes, KeyFrameRateAndDifferenceFramesThatFfmpegDecodesAlike) {
  const char* type = GetParam();
  SequenceOptions o;
  // With a rate of 3, the seven frames have keys at 0, 3 and 6: two full groups and the start of a
  // third, so the return from difference frames to a key frame is covered twice.
  o.keyFrameRate = 3;
  Coded coded;
  if (!CompressFrames(type, 7, o, &coded)) GTEST_SKIP() << "no encoder for " << type;
  // Fatal, because the loop below indexes sync up to 6.
  ASSERT_EQ(coded.sync.size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(coded.sync[i], i % 3 == 0) << type << " frame " << i;

  // Our decompression sequence, frame by frame, against ffmpeg's decoding.
  OwnedHandle description(coded.description);
  Offscreen screen(kWidth, kHeight);
  lumora::Word seq = 0;
  ASSERT_EQ(ops::BeginDecompressionSequence(&seq, description.h, screen.world, nullptr, nullptr,
                                            lumora::kDitherCopyMode, nullptr, 0, 0x300, nullptr),
            0);
  testing_support::TempDir dir;
  // The sync flags go into the movie with the samples, so ffmpeg gets the same description, bytes
  // and key frame marks that our sequence is tested with.
  WriteMovie(dir / "seq.mov", coded.description, coded.samples, coded.sync);
  const auto frames = FfmpegDecodeArgb(dir / "seq.mov", kWidth, kHeight);
  ASSERT_EQ(frames.size(), coded.samples.size());
  TestImage source(kWidth, kHeight);
  // Samples must be fed in order and into the same screen: a difference frame changes what the
  // frames before it left there, so one wrong frame would also spoil those after it up to the next
  // key frame.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    auto& s = coded.samples[i];
    ASSERT_EQ(ops::DecompressSequenceFrameData(seq, reinterpret_cast<lumora::Ptr>(s.data()),
                                               std::int32_t(s.size()), 0),
              0);
    // Both sides must match to the bit. ffmpeg's rows are packed at 4 bytes a pixel, while the
    // screen has its own row length.
    EXPECT_EQ(MaxDifference(frames[i].data(), kWidth * 4, screen.pixels(), screen.rowBytes(),
                            kWidth, kHeight),
              0)
        << type << " frame " << i;
    source.Paint(int(i));
    // Agreement alone would also hold if both decoders drew the same wrong picture, so the result
    // must resemble the painted frame too.
    EXPECT_GT(Psnr(source.pixels(), source.rowBytes(), screen.pixels(), screen.rowBytes(), kWidth,
                   kHeight),
              22)
        << type << " frame " << i;
  }
  EXPECT_EQ(ops::EndDecompressionSequence(seq), 0);
}

INSTANTIATE_TEST_SUITE_P(TemporalTypes, SequenceTypes,
                         ::testing::Values("SVQ1", "cvid", "rle ", "avc1", "mp4v"),
                         [](const auto& info) { return Alnum(info.param); });

class EveryEncodedType : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryEncodedType, KeyFrameRateOneMakesEveryFrameAKeyFrame) {
  SequenceOptions o;
  o.keyFrameRate = 1;
  Coded coded;
  if (!CompressFrames(GetParam(), 5, o, &coded)) GTEST_SKIP() << "no encoder";
  for (std::size_t i = 0; i < coded.sync.size(); ++i) EXPECT_TRUE(coded.sync[i]) << "frame " << i;
}

TEST_P(EveryEncodedType, TemporalQualityZeroMakesEveryFrameAKeyFrame) {
  SequenceOptions o;
  o.temporal = 0;
  // A rate of 10 alone would allow frames 1 to 3 to be difference frames, so only the temporal
  // quality of 0 can make them keys.
  o.keyFrameRate = 10;
  Coded coded;
  if (!CompressFrames(GetParam(), 4, o, &coded)) GTEST_SKIP() << "no encoder";
  for (std::size_t i = 0; i < coded.sync.size(); ++i) EXPECT_TRUE(coded.sync[i]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Types, EveryEncodedType,
                         ::testing::Values("jpeg", "SVQ1", "cvid", "rle ", "rpza", "smc ", "raw ",
                                           "png ", "avc1", "mp4v"),
                         [](const auto& info) { return Alnum(info.param); });

// A data rate is met within 20% over 30 frames of a moving picture, also by
// codecs whose libavcodec encoder has no rate control of its own.
class DataRate : public ::testing::TestWithParam<const char*> {};

// At 10 frames per second, 20000 bytes per second leaves 2000 bytes a frame on average. The 30
// frames may total 48000 to 72000 bytes, and the sum evens out large key frames against small
// difference frames.
TEST_P(DataRate, ThirtyFramesMeetTheRateWithinTwentyPercent) {
  SequenceOptions o;
  o.spatial = 0x300;
  o.keyFrameRate = 10;
  o.frameDuration = 100;  // 10 frames per second
  o.dataRate = 20000;     // bytes per second
  Coded coded;
  if (!CompressFrames(GetParam(), 30, o, &coded, 256, 128)) GTEST_SKIP() << "no encoder";
  std::size_t total = 0;
  for (const auto& s : coded.samples) total += s.size();
  const double rate = double(total) / 3.0;  // 30 frames of 100 ms
  // Puts the measured rate in the test report, also when the test passes.
  RecordProperty("bytes_per_second", int(rate));
  EXPECT_NEAR(rate, o.dataRate, o.dataRate * 0.2) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(RateControlled, DataRate,
                         ::testing::Values("jpeg", "SVQ1", "cvid", "mp4v", "avc1"),
                         [](const auto& info) { return Alnum(info.param); });

TEST(Quality, JpegAtLowQualityIsSmallerThanAtHigh) {
  std::size_t sizes[2] = {};
  const std::uint32_t qualities[2] = {0x100, 0x300};
  for (int i = 0; i < 2; ++i) {
    SequenceOptions o;
    o.spatial = qualities[i];
    Coded coded;
    ASSERT_TRUE(CompressFrames("jpeg", 1, o, &coded));
    sizes[i] = coded.samples[0].size();
  }
  EXPECT_LT(sizes[0], sizes[1]);
}

// With a rate of 4 and four frames, frame 0 is the one key frame and frames 1 to 3 are difference
// frames. Both runs share the spatial quality and the first picture, so the key sizes must be
// equal while the summed difference frames grow with the temporal quality.
TEST(Quality, TemporalQualitySetsTheDifferenceFramesOnly) {
  for (const char* type : {"SVQ1", "mp4v", "cvid"}) {
    std::size_t key[2] = {}, delta[2] = {};
    const std::uint32_t temporal[2] = {0x100, 0x380};
    for (int i = 0; i < 2; ++i) {
      SequenceOptions o;
      o.temporal = temporal[i];
      o.keyFrameRate = 4;
      Coded coded;
      ASSERT_TRUE(CompressFrames(type, 4, o, &coded, 256, 128));
      key[i] = coded.samples[0].size();
      for (int f = 1; f < 4; ++f) delta[i] += coded.samples[f].size();
    }
    EXPECT_EQ(key[0], key[1]) << type << ": key frames follow the spatial quality";
    EXPECT_LT(delta[0], delta[1]) << type;
  }
}

TEST(Quality, SizesFallAsQualityFallsForQualityControlledTypes) {
  for (const char* type : {"jpeg", "SVQ1", "cvid", "rpza", "mp4v", "avc1"}) {
    std::size_t last = 0;
    // Runs from the highest quality down, comparing each size with the one before. The first has
    // nothing to compare with, as last is still 0. Equal sizes pass, since two settings may lead
    // to the same coding.
    for (std::uint32_t q : {0x3FFu, 0x300u, 0x200u, 0x100u, 0x000u}) {
      SequenceOptions o;
      o.spatial = q;
      Coded coded;
      // Leaves only the quality loop: a type without an encoder is passed over and the next one is
      // still tested.
      if (!CompressFrames(type, 1, o, &coded)) break;
      const std::size_t size = coded.samples[0].size();
      if (last) {
        EXPECT_LE(size, last) << type << " at quality " << q;
      }
      last = size;
    }
  }
}

}  // namespace
