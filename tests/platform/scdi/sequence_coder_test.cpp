// Sequences restarted at keys and frames coded again on later sequences, as
// interframe blocks code them: the same frame in the same place comes out
// byte for byte the same, a sequence that replays frames coded before codes
// its new frame exactly as a sequence coding them all afresh would, frames
// answered from what was kept reach an encoder only when a new frame needs
// them (one standing where they end, else one given them again), and a data
// rate is met over the frames coded once.
#include "compression/sequence_coder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/encoder.h"
#include "codecs/pixels.h"

namespace {

using lumora::FourCharCode;
using lumora::platform::codecs::EncoderSettings;
using lumora::platform::codecs::OwnedPicture;
using lumora::platform::compression::SequenceCoder;
using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 160, kHeight = 120;

// View v of a textured scene seen a few pixels further along for each view.
OwnedPicture View(int v) {
  OwnedPicture p;
  EXPECT_TRUE(p.Allocate(kWidth, kHeight, AV_PIX_FMT_ARGB));
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* px = p.picture.data[0] + y * p.picture.linesize[0] + x * 4;
      const int sx = x + 5 * v;
      px[0] = 0xFF;
      px[1] = std::uint8_t(128 + 100 * std::sin(sx / 9.0) * std::cos(y / 13.0));
      px[2] = std::uint8_t((sx * 7 + y * 3) % 256);
      px[3] = std::uint8_t(((sx / 10 + y / 10) % 2) ? 200 : 40);
    }
  return p;
}

EncoderSettings Settings(const char* codec, std::uint32_t dataRate) {
  EncoderSettings s;
  s.codecType = FourCharCode(reinterpret_cast<const char(&)[5]>(*codec));
  s.spatialQuality = 0x200;
  s.temporalQuality = 0x200;
  s.keyFrameRate = 100;
  s.dataRate = dataRate;
  s.frameDuration = 100;
  s.minSpatialQuality = s.minTemporalQuality = 0x100;
  return s;
}

// Codes views as one sequence; the bytes of each frame.
std::vector<Bytes> Chain(SequenceCoder& coder, const EncoderSettings& s,
                         const std::vector<int>& views) {
  std::vector<Bytes> out;
  EXPECT_EQ(coder.Begin(s, kWidth, kHeight), 0);
  for (int v : views) {
    Bytes bytes;
    bool key = false;
    EXPECT_EQ(coder.Code(View(v).picture, &bytes, &key), 0);
    if (out.empty()) {
      EXPECT_TRUE(key) << "view " << v;
    }
    out.push_back(bytes);
  }
  coder.End();
  return out;
}

class Replays : public ::testing::TestWithParam<const char*> {};

TEST_P(Replays, CodeTheNewFrameAsAFreshSequenceWould) {
  const EncoderSettings s = Settings(GetParam(), 0);
  SequenceCoder blocks;
  const auto first = Chain(blocks, s, {2, 1});
  Chain(blocks, s, {7, 6, 8});  // another block between
  const auto again = Chain(blocks, s, {2, 1, 0});
  SequenceCoder fresh;
  const auto alone = Chain(fresh, s, {2, 1, 0});
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[0], first[0]) << "the key";
  EXPECT_EQ(again[1], first[1]) << "the difference frame against it";
  EXPECT_EQ(again[2], alone[2]) << "the new frame after the replayed ones";
  EXPECT_NE(again[2], again[1]);
}

TEST(Replays, CodeDifferenceFrames) {
  SequenceCoder coder;
  const EncoderSettings s = Settings("SVQ1", 0);
  ASSERT_EQ(coder.Begin(s, kWidth, kHeight), 0);
  for (int v : {2, 1, 0}) {
    Bytes bytes;
    bool key = true;
    ASSERT_EQ(coder.Code(View(v).picture, &bytes, &key), 0);
    EXPECT_EQ(key, v == 2) << "view " << v;
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, Replays, ::testing::Values("SVQ1", "cvid", "jpeg"));

// Frames coded on the caller's thread after each chain, with encoders built
// ahead on worker threads and without.
struct EncodeCountCase {
  bool buildingAhead;
  std::vector<long> encodedAfter;
};

class RepeatedFrames : public ::testing::TestWithParam<EncodeCountCase> {
 protected:
  void SetUp() override { SequenceCoder::SetBuildingAhead(GetParam().buildingAhead); }
  void TearDown() override { SequenceCoder::SetBuildingAhead(true); }
};

TEST_P(RepeatedFrames, ReachAnEncoderOnlyWhenANewFrameFollows) {
  const EncoderSettings s = Settings("SVQ1", 0);
  SequenceCoder coder;
  const std::vector<std::vector<int>> chains = {
      {2, 1},     // both new
      {2, 1},     // nothing new: answered from what was kept
      {2, 1, 0},  // goes on from where the first chain's encoder stands
      {2, 3},     // from the key: built ahead when the first chain moved on from it
      {3, 1},     // the same view after another frame is another frame
  };
  std::vector<long> encoded;
  for (const auto& c : chains) {
    Chain(coder, s, c);
    encoded.push_back(coder.EncodedFrames());
  }
  EXPECT_EQ(encoded, GetParam().encodedAfter);
  EXPECT_EQ(coder.RepeatedFrames(), 2 + 2 + 1);
  if (!GetParam().buildingAhead) {
    EXPECT_EQ(coder.BuiltFrames(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, RepeatedFrames,
                         ::testing::Values(EncodeCountCase{false, {2, 2, 3, 5, 7}},
                                           EncodeCountCase{true, {2, 2, 3, 4, 6}}),
                         [](const auto& info) {
                           return info.param.buildingAhead ? "BuiltAhead" : "OnTheCallersThread";
                         });

// The chains of a 5-view row in blocks of 5, as the Object Compressor walks
// them: every key first, then each view from its block's key toward it.
std::vector<std::vector<int>> RowChains(int blocks) {
  std::vector<std::vector<int>> chains;
  for (int block = 0; block < blocks; ++block) chains.push_back({5 * block + 2});
  for (int block = 0; block < blocks; ++block) {
    const int k = 5 * block + 2;
    for (const auto& c : std::vector<std::vector<int>>{
             {k, k - 1, k - 2}, {k, k - 1}, {k, k + 1}, {k, k + 1, k + 2}})
      chains.push_back(c);
  }
  return chains;
}

TEST(BuildingAhead, GivesTheSameBytesAndCodesEachNewFrameOnceOnTheCallersThread) {
  const EncoderSettings s = Settings("SVQ1", 20000);  // the data rate picks each quantizer
  const auto chains = RowChains(6);
  std::vector<std::vector<Bytes>> coded[2];
  long encoded[2] = {0, 0}, built[2] = {0, 0};
  for (int ahead = 0; ahead < 2; ++ahead) {
    SequenceCoder::SetBuildingAhead(ahead == 1);
    SequenceCoder coder;
    for (const auto& c : chains) coded[ahead].push_back(Chain(coder, s, c));
    encoded[ahead] = coder.EncodedFrames();
    built[ahead] = coder.BuiltFrames();
  }
  SequenceCoder::SetBuildingAhead(true);
  ASSERT_EQ(coded[1].size(), coded[0].size());
  for (std::size_t c = 0; c < chains.size(); ++c)
    for (std::size_t f = 0; f < chains[c].size(); ++f)
      EXPECT_EQ(coded[1][c][f], coded[0][c][f]) << "chain " << c << " frame " << f;
  EXPECT_EQ(encoded[1], 30) << "the 30 views, each once";
  EXPECT_GT(encoded[0], 30) << "without workers the chains are coded again from their keys";
  EXPECT_GT(built[1], 0);
}

TEST(RepeatedFrames, NewSettingsStartAfresh) {
  SequenceCoder coder;
  const auto normal = Chain(coder, Settings("SVQ1", 0), {2, 1});
  EncoderSettings finer = Settings("SVQ1", 0);
  finer.spatialQuality = finer.temporalQuality = 0x300;
  const auto fine = Chain(coder, finer, {2, 1});
  EXPECT_EQ(coder.EncodedFrames(), 2);
  EXPECT_GT(fine[0].size(), normal[0].size());
}

TEST(DataRate, IsMetOverTheFramesCodedOnce) {
  const EncoderSettings s = Settings("SVQ1", 20000);  // 2000 bytes per 100 ms frame
  SequenceCoder coder;
  const auto chains = RowChains(6);
  std::vector<bool> stored(40, false);
  double total = 0;
  int frames = 0;
  for (const auto& c : chains) {
    const auto coded = Chain(coder, s, c);
    for (std::size_t i = 0; i < c.size(); ++i)
      if (!stored[std::size_t(c[i])]) {
        stored[std::size_t(c[i])] = true;
        total += double(coded[i].size());
        ++frames;
      }
  }
  EXPECT_EQ(frames, 30);
  EXPECT_NEAR(total / frames, 2000, 2000 * 0.15);
}

}  // namespace
