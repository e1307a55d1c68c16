// The standard image compression component through component calls, as the
// plug-in reaches it: info records, saved state, settings container, text,
// scripted dialogs and compression sequences.
#include "compression/standard_compression.h"

#include <gtest/gtest.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "components/registry.h"
#include "core/faults.h"
#include "core/ops.h"

namespace ops = lumora::platform::ops;
using lumora::FourCharCode;
using lumora::ToWord;
using lumora::Word;

namespace {

// A 32-bit ARGB pixel map with a pattern that moves with `frame`.
class Picture {
 public:
  // Rows are packed without padding, w * 4 bytes each. The map points into the pixel buffer and
  // ptr_ points at the map, so an object must stay where it was built: the pointers in a copy
  // would still lead to the original.
  Picture(int w, int h) : w_(w), h_(h), pixels_(std::size_t(w) * h * 4) {
    map_.baseAddr = reinterpret_cast<lumora::Ptr>(pixels_.data());
    // The row length shares its 16 bits with the flag, so w * 4 must stay clear of the flag bit.
    map_.rowBytes = std::uint16_t(lumora::kPixMapRowBytesFlag | (w * 4));
    // The rectangle is given as top, left, bottom, right, so the height comes before the width.
    map_.bounds = lumora::Rect{0, 0, std::int16_t(h), std::int16_t(w)};
    map_.pixelType = 16;
    map_.pixelSize = 32;
  }
  // Overwrites the same buffer for each frame, so a handle passed earlier shows the new picture
  // without being fetched again.
  void Paint(int frame) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        std::uint8_t* p = &pixels_[(std::size_t(y) * w_ + x) * 4];
        p[0] = 0xFF;
        p[1] = std::uint8_t(x * 255 / w_);
        // Ranges from 8 to 248, so the cast to a byte never wraps. The wave shifts by 5 pixels per
        // frame, which gives difference frames something to code.
        p[2] = std::uint8_t(128 + 120 * std::sin((x + y + 5 * frame) / 9.0));
        // Squares of 16 pixels that move 3 pixels per frame, with hard edges beside the smooth
        // wave.
        p[3] = std::uint8_t(((x + 3 * frame) / 16 + y / 16) % 2 ? 220 : 30);
      }
  }
  // A handle is a pointer to a pointer, so this returns the address of the member. It is valid
  // only while the Picture lives.
  lumora::PixMapHandle handle() { return &ptr_; }

 private:
  int w_, h_;
  std::vector<std::uint8_t> pixels_;
  lumora::PixMap map_{};
  lumora::PixMap* ptr_ = &map_;
};

class StandardCompression : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lumora::platform::compression::StandardCompressionRegistered());
    ci_ = ops::OpenDefaultComponentOf(lumora::kStandardCompressionType,
                                      lumora::kStandardCompressionSubType);
    ASSERT_NE(ci_, nullptr);
    // The scripted answer is set without naming an instance, so one left by an earlier test would
    // reach this one. It is cleared here and again in TearDown.
    ops::SetScriptedCompressionDialogAnswer(lumora::kScriptedDialogNone, nullptr);
  }
  void TearDown() override {
    // SetUp may have stopped before an instance was opened, in which case there is nothing to
    // close.
    if (ci_) {
      EXPECT_EQ(ops::CloseComponentInstance(ci_), 0);
    }
    ops::SetScriptedCompressionDialogAnswer(lumora::kScriptedDialogNone, nullptr);
  }
  // Goes through the component dispatcher as the plug-in does, so the selector and the number of
  // parameters are tested along with the function. A null instance means the fixture's own.
  lumora::ComponentResult Call(std::int16_t selector, std::initializer_list<Word> params,
                               lumora::ComponentInstance ci = nullptr) {
    return lumora::platform::components::CallInstance(ci ? ci : ci_, selector, params);
  }
  template <class T>
  lumora::ComponentResult Set(lumora::OSType info, const T& value,
                              lumora::ComponentInstance ci = nullptr) {
    // The component receives only an address, so T must be exactly the record that belongs to the
    // info type. For a handle, this is the address of the handle variable.
    return Call(lumora::kSetCompressionInfoSelect, {ToWord(info), ToWord(&value)}, ci);
  }
  template <class T>
  T Get(lumora::OSType info, lumora::ComponentInstance ci = nullptr) {
    // Starts from zeros, so if the call fails the test goes on with a defined value after the
    // failure is recorded.
    T value{};
    EXPECT_EQ(Call(lumora::kGetCompressionInfoSelect, {ToWord(info), ToWord(&value)}, ci), 0);
    return value;
  }
  std::string Text() {
    lumora::Handle h = nullptr;
    EXPECT_EQ(Call(lumora::kGetCompressionSettingsTextSelect, {ToWord(&h)}), 0);
    // The text ends with the block and not with a zero, so its length comes from the handle. The
    // handle belongs to the caller and is disposed here after the copy.
    std::string s(*h, std::size_t(ops::GetHandleBlockSize(h)));
    ops::DisposeHandleBlock(h);
    return s;
  }
  lumora::ComponentInstance ci_ = nullptr;
};

// Qualities are on a scale where 0x400 is lossless, so 0x300 is 768 / 1024 = 75%, the figure the
// text test expects.
const lumora::SpatialSettings kSpatial{FourCharCode("SVQ1"), 0, 16, 0x300};
const lumora::TemporalSettings kTemporal{0x200, 15 << 16, 100};
// 92160 bytes per second is 90 * 1024, which the settings text shows as 90 KBytes/s.
const lumora::DataRateSettings kRate{92160, 83, 0x100, 0x100};

// Compares raw bytes over a given length. Callers pass the size of the record, 14 for spatial, 12
// for temporal and 16 for data rate settings, so nothing beyond the record's fields is compared.
bool Same(const void* a, const void* b, std::size_t n) {
  return std::memcmp(a, b, n) == 0;
}

TEST_F(StandardCompression, InfoRecordsComeBackAsSet) {
  ASSERT_EQ(Set(lumora::kPreferenceFlagsInfo, std::uint32_t{0x24}), 0);
  ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, kSpatial), 0);
  ASSERT_EQ(Set(lumora::kTemporalSettingsInfo, kTemporal), 0);
  ASSERT_EQ(Set(lumora::kDataRateSettingsInfo, kRate), 0);
  EXPECT_EQ(Get<std::uint32_t>(lumora::kPreferenceFlagsInfo), 0x24u);
  auto s = Get<lumora::SpatialSettings>(lumora::kSpatialSettingsInfo);
  auto t = Get<lumora::TemporalSettings>(lumora::kTemporalSettingsInfo);
  auto r = Get<lumora::DataRateSettings>(lumora::kDataRateSettingsInfo);
  EXPECT_TRUE(Same(&s, &kSpatial, 14));
  EXPECT_TRUE(Same(&t, &kTemporal, 12));
  EXPECT_TRUE(Same(&r, &kRate, 16));
  // An info type the component does not know must be refused and not answered with leftover data.
  int unknown = 0;
  EXPECT_EQ(
      Call(lumora::kGetCompressionInfoSelect, {ToWord(FourCharCode("zzzz")), ToWord(&unknown)}),
      lumora::kParamErr);
}

TEST_F(StandardCompression, SavedStateRestoresEverySetting) {
  ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, kSpatial), 0);
  ASSERT_EQ(Set(lumora::kTemporalSettingsInfo, kTemporal), 0);
  ASSERT_EQ(Set(lumora::kDataRateSettingsInfo, kRate), 0);
  const char codecBytes[] = "codec private";
  // sizeof counts the terminating zero, so the block has 14 bytes and can be compared as a C
  // string later.
  lumora::Handle cdec = ops::NewHandleBlock(sizeof codecBytes);
  std::memcpy(*cdec, codecBytes, sizeof codecBytes);
  ASSERT_EQ(Set(lumora::kCodecSettingsInfo, cdec), 0);
  // Disposed before the state is read, so the check at the end also proves that the component made
  // its own copy.
  ops::DisposeHandleBlock(cdec);

  auto state = Get<lumora::Handle>(lumora::kSettingsStateInfo);
  ASSERT_NE(state, nullptr);
  // A second instance starts without the values set above, so whatever it returns must have come
  // from the saved state.
  const lumora::ComponentInstance other = ops::OpenDefaultComponentOf(
      lumora::kStandardCompressionType, lumora::kStandardCompressionSubType);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(Set(lumora::kSettingsStateInfo, state, other), 0);
  ops::DisposeHandleBlock(state);  // the caller's
  auto s = Get<lumora::SpatialSettings>(lumora::kSpatialSettingsInfo, other);
  auto t = Get<lumora::TemporalSettings>(lumora::kTemporalSettingsInfo, other);
  auto r = Get<lumora::DataRateSettings>(lumora::kDataRateSettingsInfo, other);
  EXPECT_TRUE(Same(&s, &kSpatial, 14));
  EXPECT_TRUE(Same(&t, &kTemporal, 12));
  EXPECT_TRUE(Same(&r, &kRate, 16));
  auto codec = Get<lumora::Handle>(lumora::kCodecSettingsInfo, other);
  ASSERT_EQ(ops::GetHandleBlockSize(codec), lumora::BlockSize(sizeof codecBytes));
  EXPECT_STREQ(*codec, codecBytes);
  ops::DisposeHandleBlock(codec);
  ops::CloseComponentInstance(other);

  // Ten bytes of 7 are no valid state. They must be refused with a code and not be interpreted.
  lumora::Handle junk = ops::NewHandleBlock(10);
  std::memset(*junk, 7, 10);
  EXPECT_EQ(Set(lumora::kSettingsStateInfo, junk), lumora::kParamErr);
  ops::DisposeHandleBlock(junk);
}

TEST_F(StandardCompression, SettingTheDataRateChangesOnlyTheDataRate) {
  ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, kSpatial), 0);
  ASSERT_EQ(Set(lumora::kTemporalSettingsInfo, kTemporal), 0);
  // The other fields differ from kRate as well, and none of them may spill over into the spatial
  // or temporal record.
  const lumora::DataRateSettings rate{5000, 40, 0, 0};
  ASSERT_EQ(Set(lumora::kDataRateSettingsInfo, rate), 0);
  auto s = Get<lumora::SpatialSettings>(lumora::kSpatialSettingsInfo);
  auto t = Get<lumora::TemporalSettings>(lumora::kTemporalSettingsInfo);
  EXPECT_TRUE(Same(&s, &kSpatial, 14));
  EXPECT_TRUE(Same(&t, &kTemporal, 12));
  EXPECT_EQ(Get<lumora::DataRateSettings>(lumora::kDataRateSettingsInfo).dataRate, 5000u);
}

TEST_F(StandardCompression, SettingsContainerHasAVideRootAndRestoresTheSettings) {
  ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, kSpatial), 0);
  ASSERT_EQ(Set(lumora::kTemporalSettingsInfo, kTemporal), 0);
  ASSERT_EQ(Set(lumora::kDataRateSettingsInfo, kRate), 0);
  lumora::AtomContainer c = nullptr;
  ASSERT_EQ(Call(lumora::kGetCompressionSettingsContainerSelect, {ToWord(&c)}), 0);
  // Looks for the atom by type and id directly under the root. The call gives 0 when there is no
  // such atom, which the next check relies on.
  const lumora::AtomRef vide =
      ops::FindChildAtom(c, lumora::kParentIsContainer, FourCharCode("vide"), 1, 0);
  ASSERT_NE(vide, 0);
  // The records inside are big-endian: the codec type reads in order.
  const lumora::AtomRef sptl = ops::FindChildAtom(c, vide, FourCharCode("sptl"), 1, 0);
  std::int32_t size = 0;
  lumora::Ptr data = nullptr;
  ASSERT_EQ(ops::GetAtomDataPointer(c, sptl, &size, &data), 0);
  // The stored record has the same 14 bytes that Same compares, though its numbers are in
  // big-endian order.
  ASSERT_EQ(size, 14);
  EXPECT_EQ(std::string(data, 4), "SVQ1");

  const lumora::ComponentInstance other = ops::OpenDefaultComponentOf(
      lumora::kStandardCompressionType, lumora::kStandardCompressionSubType);
  // Loads the container into a second instance, so the comparison shows that writing and reading
  // undo each other, byte order included.
  ASSERT_EQ(Call(lumora::kSetCompressionSettingsFromContainerSelect, {ToWord(c)}, other), 0);
  auto s = Get<lumora::SpatialSettings>(lumora::kSpatialSettingsInfo, other);
  auto t = Get<lumora::TemporalSettings>(lumora::kTemporalSettingsInfo, other);
  auto r = Get<lumora::DataRateSettings>(lumora::kDataRateSettingsInfo, other);
  EXPECT_TRUE(Same(&s, &kSpatial, 14));
  EXPECT_TRUE(Same(&t, &kTemporal, 12));
  EXPECT_TRUE(Same(&r, &kRate, 16));
  ops::CloseComponentInstance(other);

  // A damaged record is refused and changes nothing.
  ASSERT_EQ(ops::SetAtomData(c, sptl, 3, "abc"), 0);
  // Read after the atom was cut to 3 bytes but before the call, to compare the state on both sides
  // of the refusal.
  const lumora::SpatialSettings before = Get<lumora::SpatialSettings>(lumora::kSpatialSettingsInfo);
  EXPECT_EQ(Call(lumora::kSetCompressionSettingsFromContainerSelect, {ToWord(c)}),
            lumora::kParamErr);
  auto after = Get<lumora::SpatialSettings>(lumora::kSpatialSettingsInfo);
  EXPECT_TRUE(Same(&before, &after, 14));
  ops::DisposeAtomContainer(c);

  // A container without a 'vide' atom holds no settings, which is an error and not a request for
  // defaults.
  lumora::AtomContainer empty = nullptr;
  ASSERT_EQ(ops::NewAtomContainer(&empty), 0);
  EXPECT_EQ(Call(lumora::kSetCompressionSettingsFromContainerSelect, {ToWord(empty)}),
            lumora::kParamErr);
  ops::DisposeAtomContainer(empty);
}

TEST_F(StandardCompression, DefaultsForMotionAndStills) {
  // The second parameter chooses between motion (1) and stills (0). Motion must come with a usable
  // temporal quality and key frame rate.
  ASSERT_EQ(Call(lumora::kChooseDefaultSettingsSelect, {0, 1}), 0);
  auto s = Get<lumora::SpatialSettings>(lumora::kSpatialSettingsInfo);
  auto t = Get<lumora::TemporalSettings>(lumora::kTemporalSettingsInfo);
  EXPECT_EQ(s.codecType, FourCharCode("SVQ1"));
  EXPECT_GT(t.temporalQuality, 0u);
  EXPECT_GT(t.keyFrameRate, 0);
  ASSERT_EQ(Call(lumora::kChooseDefaultSettingsSelect, {0, 0}), 0);
  EXPECT_EQ(Get<lumora::SpatialSettings>(lumora::kSpatialSettingsInfo).codecType,
            FourCharCode("jpeg"));
}

TEST_F(StandardCompression, TextNamesCodecQualityKeyFramesAndDataRate) {
  // 0x200 of 0x400 gives the 50% in the text. Neither key frames nor a data rate are mentioned, as
  // none have been set yet.
  const lumora::SpatialSettings jpeg{FourCharCode("jpeg"), 0, 0, 0x200};
  ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, jpeg), 0);
  EXPECT_EQ(Text(), "Photo - JPEG, Normal quality (50%)");
  ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, kSpatial), 0);
  ASSERT_EQ(Set(lumora::kTemporalSettingsInfo, kTemporal), 0);
  ASSERT_EQ(Set(lumora::kDataRateSettingsInfo, kRate), 0);
  EXPECT_EQ(
      Text(),
      "Sorenson Video, High quality (75%), key frame every 100 frames, data rate 90 KBytes/s");
  const lumora::SpatialSettings raw{FourCharCode("raw "), 0, 0, 0x100};
  ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, raw), 0);
  // The codec "raw " does not lose anything, so the text says 100% although the quality was set to
  // 0x100. The 31 characters compared end just before the key frame part, which is still set from
  // above.
  EXPECT_EQ(Text().substr(0, 31), "None, Lossless quality (100%), ");
  // A codec without a known name is shown by its four characters in quotes.
  const lumora::SpatialSettings unknown{FourCharCode("abcd"), 0, 0, 0x400};
  ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, unknown), 0);
  EXPECT_EQ(Text().substr(0, 27), "'abcd', Lossless quality (1");
}

TEST_F(StandardCompression, DialogsAnswerFromTheScriptOrFailWithoutOne) {
  // Without a script the result depends on whether standard input is a terminal, so the expected
  // code is chosen at run time and the test passes both in a shell and in an automated run.
  const lumora::ComponentResult expectedWithout =
      isatty(0) ? lumora::kInteractiveDialogUnavailableErr : lumora::kNoEventSourceErr;
  EXPECT_EQ(Call(lumora::kRequestImageSettingsSelect, {}), expectedWithout);
  EXPECT_EQ(Call(lumora::kRunCompressionDialogSelect, {}), expectedWithout);

  ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, kSpatial), 0);
  ASSERT_EQ(ops::SetScriptedCompressionDialogAnswer(lumora::kScriptedDialogCancel, nullptr), 0);
  // The two dialogs report a cancel differently: the image settings request returns 1, while the
  // compression dialog returns an error code.
  EXPECT_EQ(Call(lumora::kRequestImageSettingsSelect, {}), 1);
  EXPECT_EQ(Call(lumora::kRunCompressionDialogSelect, {}), lumora::kUserCanceledErr);
  // Cancelling must leave the settings as they were before the dialog.
  EXPECT_EQ(Get<lumora::SpatialSettings>(lumora::kSpatialSettingsInfo).codecType,
            FourCharCode("SVQ1"));

  // Confirmed with settings from another instance's container.
  const lumora::ComponentInstance other = ops::OpenDefaultComponentOf(
      lumora::kStandardCompressionType, lumora::kStandardCompressionSubType);
  // Differs from kSpatial in codec, so the fixture's instance can only get "png " from the
  // confirmed dialog.
  const lumora::SpatialSettings png{FourCharCode("png "), 0, 32, 0x400};
  ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, png, other), 0);
  lumora::AtomContainer c = nullptr;
  ASSERT_EQ(Call(lumora::kGetCompressionSettingsContainerSelect, {ToWord(&c)}, other), 0);
  ops::CloseComponentInstance(other);
  ASSERT_EQ(ops::SetScriptedCompressionDialogAnswer(lumora::kScriptedDialogConfirm, c), 0);
  ops::DisposeAtomContainer(c);  // the script keeps its own copy
  EXPECT_EQ(Call(lumora::kRequestImageSettingsSelect, {}), 0);
  EXPECT_EQ(Get<lumora::SpatialSettings>(lumora::kSpatialSettingsInfo).codecType,
            FourCharCode("png "));
  // Puts the old codec back so that the second dialog has something to change. The script is not
  // set again: one answer serves repeated dialogs.
  ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, kSpatial), 0);
  EXPECT_EQ(Call(lumora::kRunCompressionDialogSelect, {}), 0);
  EXPECT_EQ(Get<lumora::SpatialSettings>(lumora::kSpatialSettingsInfo).codecType,
            FourCharCode("png "));

  // 7 is none of the known kinds of answer and must be refused.
  EXPECT_EQ(ops::SetScriptedCompressionDialogAnswer(7, nullptr), lumora::kParamErr);
}

TEST_F(StandardCompression, TestImagePictureIsKeptOrCleared) {
  lumora::Handle picture = ops::NewHandleBlock(24);
  std::memset(*picture, 0, 24);
  const lumora::Rect r{0, 0, 10, 10};
  EXPECT_EQ(Call(lumora::kSetTestImagePictureSelect, {ToWord(picture), ToWord(&r), 7}), 0);
  ops::DisposeHandleBlock(picture);  // the component holds its own copy
  // Null for both picture and rectangle is the request to clear the test image and must succeed.
  EXPECT_EQ(Call(lumora::kSetTestImagePictureSelect, {0, 0, 7}), 0);
}

// One codec and key frame rate with the pattern that must follow. In notSync, 0 marks a key frame
// and 1 a frame that depends on earlier ones.
struct SequenceCase {
  const char* type;
  std::int32_t keyFrameRate;
  std::vector<int> notSync;  // expected flags of six frames
};

// The base class is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in the Test base a second time.
class CompressionSequence : public StandardCompression,
                            public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(CompressionSequence, FirstFrameIsKeyAndTheKeyFrameRateHolds) {
  const SequenceCase& p = GetParam();
  // FourCharCode accepts only an array of five characters, but the case stores a pointer. The cast
  // is valid because each type is a literal of four characters and a zero.
  const lumora::SpatialSettings s{FourCharCode(reinterpret_cast<const char(&)[5]>(*p.type)), 0, 0,
                                  0x200};
  ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, s), 0);
  const lumora::TemporalSettings t{0x200, 0, p.keyFrameRate};
  ASSERT_EQ(Set(lumora::kTemporalSettingsInfo, t), 0);
  Picture picture(160, 96);
  picture.Paint(0);
  lumora::ImageDescriptionHandle desc = nullptr;
  ASSERT_EQ(
      Call(lumora::kBeginCompressionSequenceSelect, {ToWord(picture.handle()), 0, ToWord(&desc)}),
      0);
  ASSERT_NE(desc, nullptr);
  // The description comes back as a handle to plain bytes and must already name the codec before
  // any frame is compressed.
  EXPECT_EQ(reinterpret_cast<lumora::ImageDescription*>(*desc)->cType, s.codecType);
  lumora::Handle first = nullptr;
  for (int i = 0; i < 6; ++i) {
    picture.Paint(i);
    lumora::Handle data = nullptr;
    std::int32_t size = 0;
    // Starts at -1 so that a call that left it unset would look like a difference frame and fail
    // wherever a key frame is expected.
    std::int16_t notSync = -1;
    ASSERT_EQ(Call(lumora::kCompressSequenceFrameSelect,
                   {ToWord(picture.handle()), 0, ToWord(&data), ToWord(&size), ToWord(&notSync)}),
              0);
    EXPECT_GT(size, 0);
    EXPECT_EQ(ops::GetHandleBlockSize(data), size);
    // Only zero or non-zero matters, so the component may use any non-zero value as its flag.
    EXPECT_EQ(notSync != 0, p.notSync[i] != 0) << p.type << " frame " << i;
    if (!first) first = data;
    // The component reuses one handle for all frames. A caller must therefore not dispose it and
    // must copy the data before asking for the next frame.
    EXPECT_EQ(data, first) << "the data handle stays the instance's";
  }
  EXPECT_EQ(Call(lumora::kEndCompressionSequenceSelect, {}), 0);
}

// A rate of 2 puts keys at frames 0, 2 and 4, a rate of 3 at frames 0 and 3, and a rate of 1 makes
// every frame a key. JPEG frames stand alone, so all of them are keys whatever the rate.
INSTANTIATE_TEST_SUITE_P(Types, CompressionSequence,
                         ::testing::Values(SequenceCase{"SVQ1", 2, {0, 1, 0, 1, 0, 1}},
                                           SequenceCase{"SVQ1", 1, {0, 0, 0, 0, 0, 0}},
                                           SequenceCase{"avc1", 3, {0, 1, 1, 0, 1, 1}},
                                           SequenceCase{"jpeg", 3, {0, 0, 0, 0, 0, 0}}),
                         [](const auto& info) {
                           // The codec alone would give two cases the same name, as "SVQ1" appears
                           // twice. With the rate added they become SVQ1_key2 and SVQ1_key1.
                           return std::string(info.param.type, 4) + "_key" +
                                  std::to_string(info.param.keyFrameRate);
                         });

TEST_F(StandardCompression, SequenceMeetsTheDataRate) {
  const lumora::SpatialSettings s{FourCharCode("jpeg"), 0, 0, 0x300};
  // 20000 bytes per second at 100 ms per frame leaves 2000 bytes for each frame.
  const lumora::DataRateSettings rate{20000, 100, 0, 0};
  ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, s), 0);
  ASSERT_EQ(Set(lumora::kDataRateSettingsInfo, rate), 0);
  Picture picture(256, 128);
  picture.Paint(0);
  lumora::ImageDescriptionHandle desc = nullptr;
  ASSERT_EQ(
      Call(lumora::kBeginCompressionSequenceSelect, {ToWord(picture.handle()), 0, ToWord(&desc)}),
      0);
  double total = 0;
  for (int i = 0; i < 30; ++i) {
    picture.Paint(i);
    lumora::Handle data = nullptr;
    std::int32_t size = 0;
    std::int16_t notSync = 0;
    ASSERT_EQ(Call(lumora::kCompressSequenceFrameSelect,
                   {ToWord(picture.handle()), 0, ToWord(&data), ToWord(&size), ToWord(&notSync)}),
              0);
    total += size;
  }
  // 30 frames of 100 ms last 3 seconds, so total / 3 is the rate in bytes per second. It may miss
  // the target by 20%, since single frames vary in size.
  EXPECT_NEAR(total / 3.0, 20000, 4000);
  EXPECT_EQ(Call(lumora::kEndCompressionSequenceSelect, {}), 0);
}

TEST_F(StandardCompression, ContainerAmongOtherSettingsIsFoundByItsVideAtom) {
  // A component's settings hold our atoms beside its own ('bsiz', 'tsiz').
  ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, kSpatial), 0);
  lumora::AtomContainer ours = nullptr;
  ASSERT_EQ(Call(lumora::kGetCompressionSettingsContainerSelect, {ToWord(&ours)}), 0);
  lumora::AtomContainer all = nullptr;
  ASSERT_EQ(ops::NewAtomContainer(&all), 0);
  // The number 3 in big-endian order, standing in for a setting the compression component knows
  // nothing about.
  const std::uint8_t block[4] = {0, 0, 0, 3};
  ASSERT_EQ(ops::InsertChildAtom(all, lumora::kParentIsContainer, FourCharCode("bsiz"), 1, 0, 4,
                                 block, nullptr),
            0);
  ASSERT_EQ(ops::InsertAtomChildren(all, lumora::kParentIsContainer, ours), 0);
  // The inserted atoms have to be copies, since their source goes away before the combined
  // container is read.
  ops::DisposeAtomContainer(ours);
  const lumora::ComponentInstance other = ops::OpenDefaultComponentOf(
      lumora::kStandardCompressionType, lumora::kStandardCompressionSubType);
  // The foreign 'bsiz' atom comes first, so reading succeeds only if the component searches for
  // 'vide' by type and skips what it does not know.
  EXPECT_EQ(Call(lumora::kSetCompressionSettingsFromContainerSelect, {ToWord(all)}, other), 0);
  auto s = Get<lumora::SpatialSettings>(lumora::kSpatialSettingsInfo, other);
  EXPECT_TRUE(Same(&s, &kSpatial, 14));
  ops::CloseComponentInstance(other);
  ops::DisposeAtomContainer(all);
}

TEST_F(StandardCompression, CodecFailuresInASequenceGiveTheCodecError) {
  const lumora::SpatialSettings s{FourCharCode("jpeg"), 0, 0, 0x200};
  ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, s), 0);
  Picture picture(64, 32);
  picture.Paint(0);
  lumora::ImageDescriptionHandle desc = nullptr;
  ASSERT_EQ(
      Call(lumora::kBeginCompressionSequenceSelect, {ToWord(picture.handle()), 0, ToWord(&desc)}),
      0);
  // Armed after the sequence has begun, so the count covers only the frames: the first passes and
  // the second fails.
  lumora::platform::ArmFault(lumora::platform::FaultKind::kCodec, 2);
  lumora::Handle data = nullptr;
  std::int32_t size = 0;
  std::int16_t notSync = 0;
  // The list holds addresses of the variables above, so the same parameters serve all three calls
  // and each call overwrites the results of the one before.
  const std::initializer_list<Word> frame = {ToWord(picture.handle()), 0, ToWord(&data),
                                             ToWord(&size), ToWord(&notSync)};
  EXPECT_EQ(Call(lumora::kCompressSequenceFrameSelect, frame), 0);
  EXPECT_EQ(Call(lumora::kCompressSequenceFrameSelect, frame), lumora::kCodecErr);
  EXPECT_EQ(Call(lumora::kCompressSequenceFrameSelect, frame), 0);  // the sequence goes on
  // Disarms the fault, which belongs to no instance and could otherwise reach later tests.
  lumora::platform::ArmFault(lumora::platform::FaultKind::kCodec, 0);
  EXPECT_EQ(Call(lumora::kEndCompressionSequenceSelect, {}), 0);
}

TEST_F(StandardCompression, BadRequestsGetClearCodes) {
  // The selector is known but needs two parameters. Too few must be noticed before the missing one
  // is used as an address.
  EXPECT_EQ(Call(lumora::kGetCompressionInfoSelect, {1}),
            lumora::kBadComponentSelector);  // too few
  EXPECT_EQ(Call(0x55, {}), lumora::kBadComponentSelector);
  // Asking whether a selector is supported gives 1 or 0 and never an error, even for the unknown
  // 0x55 refused above.
  EXPECT_EQ(Call(lumora::kComponentCanDoSelect, {ToWord(lumora::kCompressSequenceFrameSelect)}), 1);
  EXPECT_EQ(Call(lumora::kComponentCanDoSelect, {0x55}), 0);
  Picture picture(32, 32);
  lumora::Handle data = nullptr;
  std::int32_t size = 0;
  std::int16_t notSync = 0;
  EXPECT_EQ(Call(lumora::kCompressSequenceFrameSelect,
                 {ToWord(picture.handle()), 0, ToWord(&data), ToWord(&size), ToWord(&notSync)}),
            lumora::kParamErr);  // no sequence begun
  const lumora::SpatialSettings unknown{FourCharCode("zzzz"), 0, 0, 0x200};
  // Setting an unknown codec succeeds, because the record is only stored. The codec is looked up
  // when a sequence begins, and that is where the error appears.
  ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, unknown), 0);
  lumora::ImageDescriptionHandle desc = nullptr;
  EXPECT_EQ(
      Call(lumora::kBeginCompressionSequenceSelect, {ToWord(picture.handle()), 0, ToWord(&desc)}),
      lumora::kNoCodecErr);
  // A failed begin must not hand out a description, as the caller would have no reason to dispose
  // it.
  EXPECT_EQ(desc, nullptr);
}

}  // namespace
