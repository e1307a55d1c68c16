// The two settings dialogs, built in code on the dialog manager. The still
// image dialog holds the codec and quality; the sequence dialog adds frame
// rate, key frame rate and data rate. A field the person left as it was
// keeps its exact value, so values the fields cannot show (a quality between
// two steps, a fractional frame rate, a data rate that is no whole number of
// KBytes) survive an OK.
#include <lumora/result_codes.h>

#include <cmath>
#include <vector>

#include "compression/dialog_compression.h"
#include "compression/dialog_parts.h"
#include "core/ops.h"

namespace lumora::platform::compression {
namespace {

using dialogs::ItemSpec;

// Items, in the order of the item list.
enum : std::int16_t {
  kCodecLabel = 3,
  kCodecPopup,
  kQualityLabel,
  kQualityPopup,
  kFrameRateLabel,
  kFrameRateField,
  kKeyFrameLabel,
  kKeyFrameField,
  kKeyFrameUnit,
  kDataRateLabel,
  kDataRateField,
  kDataRateUnit,
};

constexpr int kColumns = 62;
constexpr std::int16_t kPopupProc = 1008;
constexpr std::uint32_t kMaxFramesPerSecond = 32767;  // a 16.16 frame rate
constexpr std::uint32_t kMaxKBytesPerSecond = 0xFFFFFFFF / 1024;

ItemSpec Item(std::int16_t kind, Rect rect, std::string text) {
  ItemSpec item;
  item.kind = kind;
  item.rect = rect;
  item.text = std::move(text);
  return item;
}

ItemSpec Popup(Rect rect, std::vector<std::string> menu, std::int16_t value) {
  ItemSpec item = Item(kControlDialogItem, rect, "");
  item.procId = kPopupProc;
  item.menu = std::move(menu);
  item.value = value;
  return item;
}

// What the fields showed when the dialog opened.
struct Shown {
  std::int16_t codec = 0;
  std::int16_t quality = 0;
  std::string frameRate, keyFrameRate, dataRate;
};

class SettingsDialog {
 public:
  SettingsDialog(CompressionSettings& settings, Handle testPicture, bool sequence)
      : settings_(settings), sequence_(sequence) {
    picture_.picture = testPicture;
  }

  ComponentResult Run() {
    if (OSErr err = MakeCodecMenu(settings_.spatial.codecType, &codecs_)) return err;
    const int rows = sequence_ ? 15 : 9;
    const Rect bounds{0, 0, std::int16_t(rows * dialogs::kCellHeight),
                      std::int16_t(kColumns * dialogs::kCellWidth)};
    DialogHolder dialog(dialogs::CreateDialogFromItems(
        bounds, sequence_ ? "Compression Settings" : "Image Settings", Items(rows)));
    if (!dialog.get()) {
      const OSErr err = ops::LastDialogError();
      return err ? err : kNoDialogErr;
    }
    ops::SetWindowReference(dialog.get(), reinterpret_cast<Word>(&picture_));
    if (picture_.picture)
      ops::SetDialogItemInfo(dialog.get(), PictureItem(), kUserDialogItem | kDisabledDialogItem,
                             reinterpret_cast<Handle>(reinterpret_cast<Word>(&DrawTestPicture)),
                             &pictureRect_);
    return RunUntilAnswered(dialog.get(), &NumberFieldFilter, [&] { return Store(dialog.get()); });
  }

 private:
  std::int16_t PictureItem() const { return sequence_ ? kDataRateUnit + 1 : kQualityPopup + 1; }

  std::vector<ItemSpec> Items(int rows) {
    shown_.codec = codecs_.ItemOf(settings_.spatial.codecType);
    shown_.quality = QualityItemOf(settings_.spatial.spatialQuality);
    const int buttonRow = rows - 2;
    std::vector<ItemSpec> items;
    items.push_back(Item(kButtonDialogItem, CellRect(buttonRow, kColumns - 12, 10), "OK"));
    items.push_back(Item(kButtonDialogItem, CellRect(buttonRow, kColumns - 24, 10), "Cancel"));
    items.push_back(Item(kStaticTextDialogItem, CellRect(1, 2, 18), "Compressor:"));
    items.push_back(Popup(CellRect(1, 21, 22), codecs_.names, shown_.codec));
    items.push_back(Item(kStaticTextDialogItem, CellRect(3, 2, 18), "Quality:"));
    items.push_back(Popup(CellRect(3, 21, 14), QualityMenu(), shown_.quality));
    if (sequence_) {
      // Copies: the packed records' fields may not be bound to references.
      const Fixed frameRate = settings_.temporal.frameRate;
      const std::int32_t keyFrameRate = settings_.temporal.keyFrameRate;
      shown_.frameRate = DigitsText(std::uint32_t(std::lround(std::max(frameRate, 0) / 65536.0)));
      shown_.keyFrameRate = DigitsText(std::uint32_t(std::max(keyFrameRate, 0)));
      shown_.dataRate =
          DigitsText(std::uint32_t(std::lround(settings_.dataRate.dataRate / 1024.0)));
      items.push_back(Item(kStaticTextDialogItem, CellRect(6, 2, 18), "Frames per second:"));
      items.push_back(Item(kEditTextDialogItem, CellRect(6, 21, 11), shown_.frameRate));
      items.push_back(Item(kStaticTextDialogItem, CellRect(8, 2, 18), "Key frame every"));
      items.push_back(Item(kEditTextDialogItem, CellRect(8, 21, 11), shown_.keyFrameRate));
      items.push_back(Item(kStaticTextDialogItem, CellRect(8, 33, 7), "frames"));
      items.push_back(Item(kStaticTextDialogItem, CellRect(10, 2, 18), "Limit data rate to"));
      items.push_back(Item(kEditTextDialogItem, CellRect(10, 21, 11), shown_.dataRate));
      items.push_back(Item(kStaticTextDialogItem, CellRect(10, 33, 10), "KBytes/sec"));
    }
    if (picture_.picture) {
      pictureRect_ = CellRect(1, kColumns - 16, 14, sequence_ ? 10 : 5);
      items.push_back(Item(kUserDialogItem, pictureRect_, ""));
      items.back().disabled = true;
    }
    return items;
  }

  // Reads the fields into the settings; false (nothing stored) when a
  // number is out of its range.
  bool Store(DialogRef dialog) {
    std::optional<std::uint32_t> frameRate = 0, keyFrameRate = 0, dataRate = 0;
    std::string frameText, keyText, rateText;
    if (sequence_) {
      frameText = ItemText(dialog, kFrameRateField);
      keyText = ItemText(dialog, kKeyFrameField);
      rateText = ItemText(dialog, kDataRateField);
      frameRate = ParseDigits(frameText);
      keyFrameRate = ParseDigits(keyText);
      dataRate = ParseDigits(rateText);
      if (!frameRate || *frameRate > kMaxFramesPerSecond || !keyFrameRate ||
          *keyFrameRate > 0x7FFFFFFF || !dataRate || *dataRate > kMaxKBytesPerSecond)
        return false;
    }
    const std::int16_t codec = ItemValue(dialog, kCodecPopup);
    if (codec != shown_.codec && codec >= 1 && std::size_t(codec) <= codecs_.types.size()) {
      settings_.spatial.codecType = codecs_.types[std::size_t(codec) - 1];
      settings_.spatial.codec = 0;
    }
    const std::int16_t quality = ItemValue(dialog, kQualityPopup);
    if (quality != shown_.quality && quality >= 1 &&
        quality <= std::int16_t(std::size(kQualitySteps)))
      settings_.spatial.spatialQuality = kQualitySteps[quality - 1].quality;
    if (!sequence_) return true;
    if (frameText != shown_.frameRate) settings_.temporal.frameRate = Fixed(*frameRate << 16);
    if (keyText != shown_.keyFrameRate)
      settings_.temporal.keyFrameRate = std::int32_t(*keyFrameRate);
    if (rateText != shown_.dataRate) settings_.dataRate.dataRate = *dataRate * 1024;
    return true;
  }

  CompressionSettings& settings_;
  const bool sequence_;
  TestPictureItem picture_;
  Rect pictureRect_{};
  CodecMenu codecs_;
  Shown shown_;
};

// The dialog's answer for the component: 0 confirmed, 1 cancelled, or an
// error; the settings change only on confirmation.
ComponentResult RunOn(CompressionSettings& settings, Handle testPicture, bool sequence) {
  CompressionSettings working = settings;
  const ComponentResult answer = SettingsDialog(working, testPicture, sequence).Run();
  if (answer == 0) settings = std::move(working);
  return answer;
}

}  // namespace

ComponentResult RunSequenceDialog(CompressionSettings& settings, Handle testPicture) {
  return RunOn(settings, testPicture, true);
}

ComponentResult RunStillDialog(CompressionSettings& settings, Handle testPicture) {
  return RunOn(settings, testPicture, false);
}

}  // namespace lumora::platform::compression
