// The standard image compression component's dialogs on the dialog manager,
// driven by event scripts: what confirming, cancelling and typing leave in
// the component's settings, and how the dialogs look.
#include <gtest/gtest.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "components/registry.h"
#include "compression/dialog_parts.h"
#include "compression/standard_compression.h"
#include "core/ops.h"

namespace {

namespace ops = lumora::platform::ops;
namespace compression = lumora::platform::compression;
using lumora::FourCharCode;
using lumora::ToWord;
using lumora::Word;

// Items of the sequence dialog.
constexpr int kCodec = 4, kQuality = 6, kFrameRate = 8, kKeyFrames = 10, kDataRate = 13;

// Starting values of the settings. kNormal and kTemporalQuality are both 0x200, but one ends up in
// the spatial record and the other in the temporal one.
constexpr lumora::OSType kJpeg = FourCharCode("jpeg");
constexpr std::uint32_t kNormal = 0x200, kTemporalQuality = 0x200, kFrameDuration = 40;
// SetUp stores these three records before each test, so an untouched setting reads back as 'jpeg',
// quality 0x200, frame rate 0, key frame rate 0, data rate 0 and frame duration 40. Tests that
// expect nothing to change compare against these values.
const lumora::SpatialSettings kSpatial{kJpeg, 0, 0, kNormal};
const lumora::TemporalSettings kTemporal{kTemporalQuality, 0, 0};
const lumora::DataRateSettings kRate{0, kFrameDuration, 0, 0};

// Asks for the length first with no buffer, then fetches the text. The buffer has one byte more
// than the length for the terminating zero, and the resize drops that byte again: a transcript of
// 5 characters is read into 6 bytes and returned as 5.
std::string Transcript() {
  const lumora::BlockSize size = ops::GetDialogTranscript(nullptr, 0);
  std::string text(std::size_t(size) + 1, '\0');
  ops::GetDialogTranscript(text.data(), size + 1);
  text.resize(std::size_t(size));
  return text;
}

// A 64 x 48 picture of one dark colour, drawn once through a codec while
// recording.
lumora::PicHandle MakePicture() {
  // The rectangle's order is top, left, bottom, right, so these numbers mean 64 wide and 48 high.
  const lumora::Rect frame{0, 0, 48, 64};
  lumora::GWorldPtr saved = nullptr;
  // Both worlds made below become current in turn, so the caller's port is remembered here and put
  // back before they are disposed of.
  ops::GetCurrentPort(&saved);
  lumora::GWorldPtr scene = nullptr, target = nullptr;
  EXPECT_EQ(ops::NewOffscreenImage(&scene, 32, &frame, nullptr, nullptr, 0), 0);
  EXPECT_EQ(ops::NewOffscreenImage(&target, 32, &frame, nullptr, nullptr, 0), 0);
  ops::SetCurrentGWorld(scene, nullptr);
  const lumora::RGBColor navy{0, 0, 0x8000};
  ops::SetBackgroundColor(&navy);
  ops::EraseRectangle(&frame);
  lumora::PixMapHandle pm = ops::GetOffscreenPixelMap(scene);
  std::int32_t max = 0;
  EXPECT_EQ(ops::MaxCompressedSizeFor(pm, &frame, 0, 0x300, FourCharCode("raw "), nullptr, &max),
            0);
  // At least one byte is allocated, so data.data() points at real storage even if the size query
  // failed; EXPECT_EQ reports such a failure but lets the function run on.
  std::vector<char> data(std::size_t(std::max(max, 1)));
  lumora::Handle description = ops::NewHandleBlock(86);
  EXPECT_EQ(ops::CompressImageInto(pm, &frame, 0, 0x300, FourCharCode("raw "), nullptr, nullptr, 0,
                                   0, nullptr, nullptr, description, data.data()),
            0);
  // The recording is made in the second world. Only the decompression falls between opening and
  // closing the picture, so the erase that painted the scene is not part of it.
  ops::SetCurrentGWorld(target, nullptr);
  EXPECT_EQ(ops::OpenPictureRecording(&frame), 0);
  EXPECT_EQ(ops::DecompressImageInto(data.data(), description, ops::GetOffscreenPixelMap(target),
                                     nullptr, &frame, 0x40, nullptr),
            0);
  lumora::PicHandle picture = ops::ClosePictureRecording();
  // Must come before the two disposals; otherwise the current port would be a world that no longer
  // exists.
  ops::SetCurrentPort(saved);
  ops::DisposeHandleBlock(description);
  ops::DisposeOffscreen(scene);
  ops::DisposeOffscreen(target);
  // The caller owns the returned picture and has to dispose of it.
  return picture;
}

// Opens one instance of the standard compression component per test, with known settings and an
// empty transcript. A test usually passes a script to Run, which plays it through one of the two
// dialogs, and then reads the settings back through Spatial, Temporal and Rate.
class CompressionDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(compression::StandardCompressionRegistered());
    // A scripted answer is used in place of the dialog, so one left set would keep the event
    // scripts from being played at all.
    ops::SetScriptedCompressionDialogAnswer(lumora::kScriptedDialogNone, nullptr);
    ci_ = ops::OpenDefaultComponentOf(lumora::kStandardCompressionType,
                                      lumora::kStandardCompressionSubType);
    ASSERT_NE(ci_, nullptr);
    ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, kSpatial), 0);
    ASSERT_EQ(Set(lumora::kTemporalSettingsInfo, kTemporal), 0);
    ASSERT_EQ(Set(lumora::kDataRateSettingsInfo, kRate), 0);
    // Built for the same codec type that was just stored, so that item numbers looked up here
    // match the codec menu in the dialog.
    ASSERT_EQ(compression::MakeCodecMenu(kJpeg, &codecs_), 0);
    ops::ClearDialogTranscript();
  }
  // Runs even when an ASSERT in SetUp has failed, hence the check of ci_. The event script and the
  // scripted answer are not tied to the instance, so closing it is not enough: both are reset for
  // the tests that follow.
  void TearDown() override {
    ops::SetDialogEventScript(nullptr);
    ops::SetScriptedCompressionDialogAnswer(lumora::kScriptedDialogNone, nullptr);
    if (ci_) {
      EXPECT_EQ(ops::CloseComponentInstance(ci_), 0);
    }
  }

  lumora::ComponentResult Call(std::int16_t selector, std::initializer_list<Word> params = {}) {
    return lumora::platform::components::CallInstance(ci_, selector, params);
  }
  template <class T>
  lumora::ComponentResult Set(lumora::OSType info, const T& value) {
    return Call(lumora::kSetCompressionInfoSelect, {ToWord(info), ToWord(&value)});
  }
  template <class T>
  T Get(lumora::OSType info) {
    // Starts zeroed, so if the call fails the test reports it and goes on with zeros instead of
    // indeterminate memory.
    T value{};
    EXPECT_EQ(Call(lumora::kGetCompressionInfoSelect, {ToWord(info), ToWord(&value)}), 0);
    return value;
  }
  // The selector decides which dialog plays the script: kRunCompressionDialogSelect the sequence
  // dialog, kRequestImageSettingsSelect the still image one. Both return 0 when confirmed, but on
  // Cancel the first returns kUserCanceledErr and the second returns 1.
  lumora::ComponentResult Run(const std::string& script, std::int16_t selector) {
    EXPECT_EQ(ops::SetDialogEventScript(script.c_str()), 0) << script;
    return Call(selector);
  }
  // The records' fields as plain values (the packed records' fields may
  // not be bound to references).
  struct SpatialValues {
    lumora::OSType codecType;
    std::uint32_t spatialQuality;
  };
  struct TemporalValues {
    std::uint32_t temporalQuality;
    lumora::Fixed frameRate;
    std::int32_t keyFrameRate;
  };
  struct RateValues {
    std::uint32_t dataRate, frameDuration;
  };
  SpatialValues Spatial() {
    const auto s = Get<lumora::SpatialSettings>(lumora::kSpatialSettingsInfo);
    return {s.codecType, s.spatialQuality};
  }
  TemporalValues Temporal() {
    const auto t = Get<lumora::TemporalSettings>(lumora::kTemporalSettingsInfo);
    return {t.temporalQuality, t.frameRate, t.keyFrameRate};
  }
  RateValues Rate() {
    const auto r = Get<lumora::DataRateSettings>(lumora::kDataRateSettingsInfo);
    return {r.dataRate, r.frameDuration};
  }
  // The codec menu item of a type other than 'jpeg' that can compress.
  int OtherCodecItem(lumora::OSType* type) {
    for (std::size_t i = 0; i < codecs_.types.size(); ++i)
      if (codecs_.types[i] != kJpeg) {
        *type = codecs_.types[i];
        // Menu items count from 1, so the type at index 0 is item 1. That leaves 0 free to mean
        // that no other codec was found, in which case *type is untouched and callers must stop.
        return int(i + 1);
      }
    return 0;
  }

  lumora::ComponentInstance ci_ = nullptr;
  compression::CodecMenu codecs_;
};

// Derives the expected names from the installed codec list, keeping the list's order, since
// comparing the vectors checks order as well as content.
TEST_F(CompressionDialogs, TheCodecMenuListsTheCompressorsByName) {
  lumora::Ptr list = nullptr;
  ASSERT_EQ(ops::ListInstalledCodecs(&list, 1), 0);
  const auto* names = reinterpret_cast<const lumora::CodecNameList*>(list);
  std::vector<std::string> expected;
  // typeName is a length-prefixed string: byte 0 holds the length and the characters start at byte
  // 1. The names are copied into std::string here because the list is disposed of right
  // afterwards.
  for (int i = 0; i < names->count; ++i)
    if (names->list[i].flags & lumora::kCodecCanCompress)
      expected.emplace_back(reinterpret_cast<const char*>(names->list[i].typeName + 1),
                            names->list[i].typeName[0]);
  ops::DisposeInstalledCodecList(list);
  EXPECT_EQ(codecs_.names, expected);
  EXPECT_GT(codecs_.ItemOf(kJpeg), 0);
  // A type that cannot compress stays selectable: it comes first.
  compression::CodecMenu odd;
  ASSERT_EQ(compression::MakeCodecMenu(FourCharCode("zzzz"), &odd), 0);
  EXPECT_EQ(odd.ItemOf(FourCharCode("zzzz")), 1);
  EXPECT_EQ(odd.names.front(), "'zzzz'");
}

TEST_F(CompressionDialogs, ConfirmingStoresTheChosenCodecAndQuality) {
  lumora::OSType other = 0;
  const int item = OtherCodecItem(&other);
  ASSERT_GT(item, 0);
  // If the other codec is item 2, the script reads "choose 4 2; choose 6 3; click 1". Quality item
  // 3 is expected to store 0x300.
  const std::string script = "choose " + std::to_string(kCodec) + " " + std::to_string(item) +
                             "; choose " + std::to_string(kQuality) + " 3; click 1";
  const lumora::BlockSize blocks = ops::CountLiveBlocks();
  EXPECT_EQ(Run(script, lumora::kRunCompressionDialogSelect), 0);
  EXPECT_EQ(ops::CountLiveBlocks(), blocks);  // the dialog and the codec list are gone
  EXPECT_EQ(Spatial().codecType, other);
  EXPECT_EQ(Spatial().spatialQuality, 0x300u);
  // No events left means that the dialog closed on the last step of the script and not earlier.
  EXPECT_EQ(ops::CountScriptedEventsLeft(), 0);
}

// Each script is played through both dialogs on the same instance, and the quality is checked
// after each run, so a change that slips through is reported with the script that caused it.
TEST_F(CompressionDialogs, CancellingKeepsTheSettings) {
  struct Case {
    const char* script;
    lumora::ComponentResult sequence, still;
  };
  const Case cases[] = {
      {"choose 6 1; click 2", lumora::kUserCanceledErr, 1},
      {"choose 6 6; key escape", lumora::kUserCanceledErr, 1},
      {"choose 6 6; key cmd-.", lumora::kUserCanceledErr, 1},
      // The script ends before an answer: no one answered.
      {"choose 6 6", lumora::kNoEventSourceErr, lumora::kNoEventSourceErr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.script, lumora::kRunCompressionDialogSelect), c.sequence) << c.script;
    EXPECT_EQ(Spatial().spatialQuality, kNormal) << c.script;
    EXPECT_EQ(Run(c.script, lumora::kRequestImageSettingsSelect), c.still) << c.script;
    EXPECT_EQ(Spatial().spatialQuality, kNormal) << c.script;
  }
}

// Each field is clicked before typing so that the text goes to it. 15 is stored in 16.16 fixed
// point as 15 x 65536 = 983040, and 200 KBytes as 200 x 1024 = 204800. The temporal quality and
// frame duration, which the script does not touch, must survive the rewriting of their records.
TEST_F(CompressionDialogs, TypedRatesReachTheTemporalAndDataRateSettings) {
  const std::string script = "click 8; type 15; click 10; type 30; click 13; type 200; key return";
  EXPECT_EQ(Run(script, lumora::kRunCompressionDialogSelect), 0);
  EXPECT_EQ(Temporal().frameRate, 15 << 16);
  EXPECT_EQ(Temporal().keyFrameRate, 30);
  EXPECT_EQ(Temporal().temporalQuality, kTemporalQuality);
  EXPECT_EQ(Rate().dataRate, 200u * 1024);
  EXPECT_EQ(Rate().frameDuration, kFrameDuration);
  EXPECT_EQ(Spatial().codecType, kJpeg);
}

TEST_F(CompressionDialogs, LettersInANumberFieldBeepAndAreDropped) {
  const std::int32_t beeps = ops::CountBeeps();
  // Of the four typed characters the x and the full stop are refused, one beep each, which leaves
  // 12. The beep counter keeps running across tests, so only the difference counts.
  EXPECT_EQ(Run("click 10; type 1x2.; click 1", lumora::kRunCompressionDialogSelect), 0);
  EXPECT_EQ(Temporal().keyFrameRate, 12);
  EXPECT_EQ(ops::CountBeeps() - beeps, 2);
}

// 99999 needs 17 bits, more than the whole part of a 16.16 value can hold. The refused OK must
// leave the typed text in place, because the second script repairs it with two backspaces: 99999
// becomes 999.
TEST_F(CompressionDialogs, AFrameRateOutOfRangeIsNotStored) {
  const std::int32_t beeps = ops::CountBeeps();
  // OK with 99999 frames per second beeps and keeps the dialog open;
  // Cancel then leaves everything as it was.
  EXPECT_EQ(Run("click 8; type 99999; click 1; click 2", lumora::kRunCompressionDialogSelect),
            lumora::kUserCanceledErr);
  EXPECT_EQ(ops::CountBeeps() - beeps, 1);
  EXPECT_EQ(Temporal().frameRate, 0);
  // Corrected, it is taken.
  EXPECT_EQ(Run("click 8; type 99999; click 1; key backspace; key backspace; click 1",
                lumora::kRunCompressionDialogSelect),
            0);
  EXPECT_EQ(Temporal().frameRate, 999 << 16);
}

// Each record holds a value that the dialog cannot show exactly: quality 0x280 lies between 0x200
// and 0x300, 0x1DF85C / 65536 is about 29.97, and 1000 bytes is about 0.98 KBytes. Storing the
// displayed text would turn the last two into 30 and 1024, so OK must write back only what the
// user changed.
TEST_F(CompressionDialogs, FieldsLeftAloneKeepTheirExactValues) {
  const lumora::SpatialSettings between{FourCharCode("jpeg"), 0, 0, 0x280};
  const lumora::TemporalSettings ntsc{0x200, 0x1DF85C, 12};  // 29.97 frames per second
  const lumora::DataRateSettings odd{1000, 33, 0x100, 0};
  ASSERT_EQ(Set(lumora::kSpatialSettingsInfo, between), 0);
  ASSERT_EQ(Set(lumora::kTemporalSettingsInfo, ntsc), 0);
  ASSERT_EQ(Set(lumora::kDataRateSettingsInfo, odd), 0);
  EXPECT_EQ(Run("snapshot; click 1", lumora::kRunCompressionDialogSelect), 0);
  const auto s = Get<lumora::SpatialSettings>(lumora::kSpatialSettingsInfo);
  const auto t = Get<lumora::TemporalSettings>(lumora::kTemporalSettingsInfo);
  const auto r = Get<lumora::DataRateSettings>(lumora::kDataRateSettingsInfo);
  // Comparing whole records also covers the fields that the value structs leave out, such as the
  // 0x100 in the data rate record.
  EXPECT_EQ(std::memcmp(&s, &between, sizeof s), 0);
  EXPECT_EQ(std::memcmp(&t, &ntsc, sizeof t), 0);
  EXPECT_EQ(std::memcmp(&r, &odd, sizeof r), 0);
  // The fields showed the rounded values.
  const std::string text = Transcript();
  // The search includes the quotation marks, so that "1" cannot be satisfied by the 1 inside "12".
  EXPECT_NE(text.find("\"30\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"12\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"1\""), std::string::npos) << text;
}

TEST_F(CompressionDialogs, TheStillImageDialogConfirmsWithZero) {
  lumora::OSType other = 0;
  const int item = OtherCodecItem(&other);
  ASSERT_GT(item, 0);
  EXPECT_EQ(Run("choose 4 " + std::to_string(item) + "; choose 6 5; key enter",
                lumora::kRequestImageSettingsSelect),
            0);
  EXPECT_EQ(Spatial().codecType, other);
  EXPECT_EQ(Spatial().spatialQuality, 0x100u);
  // The still image dialog must leave the temporal settings at their starting values.
  EXPECT_EQ(Temporal().keyFrameRate, 0);
}

// The unchanged event count shows that neither call opened a dialog that read the script. The
// answer is set once and holds for both calls, and each dialog reports the cancel with its own
// code.
TEST_F(CompressionDialogs, AScriptedAnswerComesBeforeTheDialog) {
  ASSERT_EQ(ops::SetDialogEventScript("choose 6 1; click 1"), 0);
  const std::int32_t events = ops::CountScriptedEventsLeft();
  ASSERT_EQ(ops::SetScriptedCompressionDialogAnswer(lumora::kScriptedDialogCancel, nullptr), 0);
  EXPECT_EQ(Call(lumora::kRunCompressionDialogSelect), lumora::kUserCanceledErr);
  EXPECT_EQ(Call(lumora::kRequestImageSettingsSelect), 1);
  EXPECT_EQ(ops::CountScriptedEventsLeft(), events);
  EXPECT_EQ(Spatial().spatialQuality, kNormal);
}

TEST_F(CompressionDialogs, TheDialogsAsText) {
  lumora::PicHandle picture = MakePicture();
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(Call(lumora::kSetTestImagePictureSelect, {ToWord(picture), 0, 7}), 0);
  // Disposed of before either dialog opens, so the drawn cells expected below must not depend on
  // the caller still holding the picture.
  ops::DisposePictureData(picture);
  ASSERT_EQ(Run("snapshot; click 2", lumora::kRunCompressionDialogSelect),
            lumora::kUserCanceledErr);
  // The transcript is not cleared between the two runs, so the text read next holds both snapshots
  // and can contain both titles.
  ASSERT_EQ(Run("snapshot; click 2", lumora::kRequestImageSettingsSelect), 1);
  const std::string text = Transcript();
  std::cout << text << std::endl;
  for (const char* shown : {"Compression Settings", "Image Settings", "Compressor:", "Quality:",
                            "Normal", "Frames per second:", "Key frame every", "frames",
                            "Limit data rate to", "KBytes/sec", "OK", "Cancel"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown;
  // The test picture's user item shows as drawn cells.
  EXPECT_NE(text.find("###"), std::string::npos);
}

}  // namespace
