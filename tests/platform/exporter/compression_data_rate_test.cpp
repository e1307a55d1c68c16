// The data rate through the standard image compression component as a
// component that compresses frames itself drives it: codecs whose libavcodec
// encoder has no rate control of its own ('SVQ1', 'jpeg') still meet the rate,
// over one sequence and over sequences restarted every few frames on the same
// instance (as interframe blocks restart at each chain's key frame).
#include <gtest/gtest.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <cmath>
#include <string>
#include <vector>

#include "components/registry.h"
#include "compression/standard_compression.h"
#include "core/ops.h"

namespace ops = lumora::platform::ops;
using lumora::FourCharCode;
using lumora::ToWord;
using lumora::Word;

namespace {

// A 32-bit ARGB pixel map whose pattern moves with the frame number.
class Picture {
 public:
  Picture(int w, int h) : w_(w), h_(h), pixels_(std::size_t(w) * h * 4) {
    map_.baseAddr = reinterpret_cast<lumora::Ptr>(pixels_.data());
    map_.rowBytes = std::uint16_t(lumora::kPixMapRowBytesFlag | (w * 4));
    map_.bounds = lumora::Rect{0, 0, std::int16_t(h), std::int16_t(w)};
    map_.pixelType = 16;
    map_.pixelSize = 32;
  }
  void Paint(int frame) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        std::uint8_t* p = &pixels_[(std::size_t(y) * w_ + x) * 4];
        p[0] = 0xFF;
        p[1] = std::uint8_t(x * 255 / w_ + 7 * frame);
        p[2] = std::uint8_t(128 + 120 * std::sin((x * 1.3 + y + 6 * frame) / 7.0));
        p[3] = std::uint8_t(((x + 4 * frame) / 12 + y / 12) % 2 ? 230 : 20);
      }
  }
  lumora::PixMapHandle handle() { return &ptr_; }

 private:
  int w_, h_;
  std::vector<std::uint8_t> pixels_;
  lumora::PixMap map_{};
  lumora::PixMap* ptr_ = &map_;
};

struct RateCase {
  const char* codec;
  int restartEvery;  // 0: one sequence
  std::uint32_t minQuality;
};

class CompressionDataRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(CompressionDataRate, FramesMeetTheRateWithinTwentyPercent) {
  const RateCase& c = GetParam();
  ASSERT_TRUE(lumora::platform::compression::StandardCompressionRegistered());
  lumora::ComponentInstance ci = ops::OpenDefaultComponentOf(lumora::kStandardCompressionType,
                                                             lumora::kStandardCompressionSubType);
  ASSERT_NE(ci, nullptr);
  auto call = [&](std::int16_t selector, std::initializer_list<Word> params) {
    return lumora::platform::components::CallInstance(ci, selector, params);
  };
  const char(&code)[5] = reinterpret_cast<const char(&)[5]>(*c.codec);
  // 10 frames per second in the temporal settings, which decide how long a
  // frame lasts, over a frame duration of 40 ms left in the data rate settings.
  const lumora::SpatialSettings spatial{FourCharCode(code), 0, 16, 0x200};
  const lumora::TemporalSettings temporal{0x200, 10 << 16, 100};
  const lumora::DataRateSettings rate{40000, 40, c.minQuality, c.minQuality};
  ASSERT_EQ(call(lumora::kSetCompressionInfoSelect,
                 {ToWord(lumora::kSpatialSettingsInfo), ToWord(&spatial)}),
            0);
  ASSERT_EQ(call(lumora::kSetCompressionInfoSelect,
                 {ToWord(lumora::kTemporalSettingsInfo), ToWord(&temporal)}),
            0);
  ASSERT_EQ(call(lumora::kSetCompressionInfoSelect,
                 {ToWord(lumora::kDataRateSettingsInfo), ToWord(&rate)}),
            0);
  Picture picture(256, 128);
  constexpr int kFrames = 60;
  double total = 0;
  for (int i = 0; i < kFrames; ++i) {
    picture.Paint(i);
    if (i == 0 || (c.restartEvery > 0 && i % c.restartEvery == 0)) {
      call(lumora::kEndCompressionSequenceSelect, {});
      lumora::ImageDescriptionHandle desc = nullptr;
      ASSERT_EQ(call(lumora::kBeginCompressionSequenceSelect,
                     {ToWord(picture.handle()), 0, ToWord(&desc)}),
                0);
    }
    lumora::Handle data = nullptr;
    std::int32_t size = 0;
    std::int16_t notSync = 0;
    ASSERT_EQ(call(lumora::kCompressSequenceFrameSelect,
                   {ToWord(picture.handle()), 0, ToWord(&data), ToWord(&size), ToWord(&notSync)}),
              0);
    total += size;
  }
  call(lumora::kEndCompressionSequenceSelect, {});
  ops::CloseComponentInstance(ci);
  const double bytesPerSecond = total / (kFrames / 10.0);
  RecordProperty("bytes_per_second", int(bytesPerSecond));
  EXPECT_NEAR(bytesPerSecond, rate.dataRate, rate.dataRate * 0.2) << c.codec;
}

INSTANTIATE_TEST_SUITE_P(Codecs, CompressionDataRate,
                         ::testing::Values(RateCase{"SVQ1", 0, 0x100}, RateCase{"SVQ1", 3, 0x100},
                                           RateCase{"jpeg", 0, 0}, RateCase{"jpeg", 3, 0}),
                         [](const auto& info) {
                           return std::string(info.param.codec) +
                                  (info.param.restartEvery ? "_restarted" : "_one_sequence");
                         });

// Interframe blocks store a view the first time it is coded and code it again
// on later chains from the same key, relying on getting the same bytes,
// whatever the rate control learnt from the sequences between.
TEST(RestartedSequence, CodesTheSameFramesAlikeWhateverCameBetween) {
  lumora::ComponentInstance ci = ops::OpenDefaultComponentOf(lumora::kStandardCompressionType,
                                                             lumora::kStandardCompressionSubType);
  ASSERT_NE(ci, nullptr);
  auto call = [&](std::int16_t selector, std::initializer_list<Word> params) {
    return lumora::platform::components::CallInstance(ci, selector, params);
  };
  const lumora::SpatialSettings spatial{FourCharCode("SVQ1"), 0, 16, 0x200};
  const lumora::TemporalSettings temporal{0x200, 10 << 16, 100};
  const lumora::DataRateSettings rate{20000, 83, 0x100, 0x100};
  for (const auto& [type, value] :
       {std::pair<lumora::OSType, const void*>{lumora::kSpatialSettingsInfo, &spatial},
        {lumora::kTemporalSettingsInfo, &temporal},
        {lumora::kDataRateSettingsInfo, &rate}})
    ASSERT_EQ(call(lumora::kSetCompressionInfoSelect, {ToWord(type), ToWord(value)}), 0);
  Picture picture(256, 128);
  // Codes frames `views` as one sequence and gives back each frame's bytes.
  auto chain = [&](const std::vector<int>& views) {
    std::vector<std::vector<char>> coded;
    call(lumora::kEndCompressionSequenceSelect, {});
    picture.Paint(views.front());
    lumora::ImageDescriptionHandle desc = nullptr;
    EXPECT_EQ(
        call(lumora::kBeginCompressionSequenceSelect, {ToWord(picture.handle()), 0, ToWord(&desc)}),
        0);
    for (int v : views) {
      picture.Paint(v);
      lumora::Handle data = nullptr;
      std::int32_t size = 0;
      std::int16_t notSync = 0;
      EXPECT_EQ(call(lumora::kCompressSequenceFrameSelect,
                     {ToWord(picture.handle()), 0, ToWord(&data), ToWord(&size), ToWord(&notSync)}),
                0);
      coded.emplace_back(*data, *data + size);
    }
    return coded;
  };
  const auto first = chain({2, 1});
  chain({4, 3, 5});  // another block's chain in between
  const auto again = chain({2, 1, 0});
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[0], first[0]) << "the key";
  EXPECT_EQ(again[1], first[1]) << "the difference frame against it";
  call(lumora::kEndCompressionSequenceSelect, {});
  ops::CloseComponentInstance(ci);
}

}  // namespace
