/*
 * Supplies what the compression dialogs have in common: cell-based layout, the codec and quality
 * menus, digit-only number fields, the test picture and the modal loop. Menu positions start at 1,
 * as item numbers do, and are translated to and from codec types and quality values here.
 * RunUntilAnswered drives a dialog, passing events through a filter such as NumberFieldFilter,
 * until accept agrees to the OK button, the user cancels or the dialog manager reports an error.
 */
#include "compression/dialog_parts.h"

#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>

#include "codecs/codec_table.h"
#include "compression/dialog_compression.h"
#include "core/ops.h"
#include "dialogs/event_source.h"

namespace lumora::platform::compression {

bool DialogEventSourceExists() {
  // Scripted events are looked at first, so the terminal is not asked for while a script has
  // events left.
  return ops::CountScriptedEventsLeft() > 0 || dialogs::TerminalEventSource() != nullptr;
}

Rect CellRect(int row, int column, int width, int height) {
  using dialogs::kCellHeight;
  using dialogs::kCellWidth;
  // The order is top, left, bottom, right. Row 2 with height 1 runs from 2 to 3 cell heights, so
  // neighbouring cells share an edge without overlapping.
  return Rect{std::int16_t(row * kCellHeight), std::int16_t(column * kCellWidth),
              std::int16_t((row + height) * kCellHeight),
              std::int16_t((column + width) * kCellWidth)};
}

std::int16_t CodecMenu::ItemOf(OSType type) const {
  const auto at = std::find(types.begin(), types.end(), type);
  // Item numbers start at 1, which leaves 0 free to mean that the type is not in the menu.
  return at == types.end() ? 0 : std::int16_t(at - types.begin() + 1);
}

namespace {

std::string FourCharText(OSType type) {
  std::string s;
  for (int k = 3; k >= 0; --k) s += char((type >> (8 * k)) & 0xFF);
  return s;
}

}  // namespace

OSErr MakeCodecMenu(OSType current, CodecMenu* out) {
  *out = {};
  Ptr block = nullptr;
  if (OSErr err = ops::ListInstalledCodecs(&block, 1)) return err;
  const auto* list = reinterpret_cast<const CodecNameList*>(block);
  std::string currentName;
  for (std::int32_t i = 0; i < list->count; ++i) {
    const CodecNameSpec& e = list->list[i];
    // The name is length-prefixed; the stored length is capped at the size of the field so that a
    // bad one cannot read past it.
    const std::string name(reinterpret_cast<const char*>(e.typeName + 1),
                           std::min<std::size_t>(e.typeName[0], sizeof e.typeName - 1));
    // Noted before the compression test, so a codec that can only decompress still has its proper
    // name if it must be added below.
    if (e.cType == current) currentName = name;
    if (!(e.flags & kCodecCanCompress)) continue;
    out->types.push_back(e.cType);
    out->names.push_back(name);
  }
  ops::DisposeInstalledCodecList(block);
  // The current type is put first when it is missing, so the menu can show the existing setting as
  // item 1. Without a known name it appears as its quoted four-character code.
  if (!out->ItemOf(current)) {
    out->types.insert(out->types.begin(), current);
    out->names.insert(out->names.begin(),
                      currentName.empty() ? "'" + FourCharText(current) + "'" : currentName);
  }
  return kNoErr;
}

std::vector<std::string> QualityMenu() {
  std::vector<std::string> menu;
  for (const QualityStep& step : kQualitySteps) menu.emplace_back(step.name);
  return menu;
}

std::int16_t QualityItemOf(std::uint32_t quality) {
  // A quality between two steps shows the lower one.
  std::int16_t item = 1;
  for (const QualityStep& step : kQualitySteps) {
    // The first step that the quality reaches wins, so the table must run from the highest quality
    // down.
    if (quality >= step.quality) return item;
    ++item;
  }
  // Below the lowest step the counter stands one past the end, so this gives the last item.
  return item - 1;
}

std::optional<std::uint32_t> ParseDigits(const std::string& text) {
  // The loop does not check for overflow; the limit on length bounds the value. Nine digits always
  // fit in 32 bits, ten may not.
  if (text.size() > kMaxDigits) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + std::uint32_t(c - '0');
  }
  return value;
}

std::string DigitsText(std::uint32_t value) {
  // Zero becomes an empty field, and ParseDigits reads an empty field back as 0.
  return value ? std::to_string(value) : std::string();
}

Boolean NumberFieldFilter(DialogRef dialog, EventRecord* event, std::int16_t* itemHit) {
  if (event && (event->what == kKeyDown || event->what == kAutoKey) &&
      !(event->modifiers & (kCommandKey | kControlKey))) {
    const char c = char(event->message & 0xFF);
    OpaqueDialog* live = dialogs::LiveDialog(dialog);
    // Control characters such as backspace and the arrow keys are let through, so editing still
    // works when the field is full. The unsigned cast keeps characters from 0x80 up from counting
    // as negative.
    const bool printable = std::uint8_t(c) >= 0x20 && std::uint8_t(c) != kDeleteChar;
    if (live && live->editItem > 0 && printable) {
      const std::string text = ItemText(dialog, live->editItem);
      if (c < '0' || c > '9' || text.size() >= kMaxDigits) {
        ops::Beep(1);
        return 1;  // handled, and no item hit: the loop goes on
      }
    }
  }
  return ops::StandardDialogFilter(dialog, event, itemHit, 0);
}

void DrawTestPicture(DialogRef dialog, std::int16_t item) {
  std::int16_t kind = 0;
  Handle handle = nullptr;
  Rect box{};
  ops::GetDialogItemInfo(dialog, item, &kind, &handle, &box);
  // Leaves before the port is changed, so there is nothing to restore.
  if (kind < 0) return;
  GWorldPtr saved = nullptr;
  ops::GetCurrentPort(&saved);
  ops::SetCurrentPort(reinterpret_cast<GWorldPtr>(dialog));
  ops::ResetPen();
  const RGBColor black{0, 0, 0};
  ops::SetForegroundColor(&black);
  ops::FrameRectangle(&box);
  // The window reference is taken to be a TestPictureItem, so a dialog that uses this procedure
  // must store one there, or null for an empty frame.
  const auto* holder = reinterpret_cast<const TestPictureItem*>(ops::GetWindowReference(dialog));
  Rect frame{};
  if (holder && holder->picture && ops::GetPictureFrame(holder->picture, &frame) == kNoErr) {
    // Keep the picture's proportions inside the frame's inner area.
    const int boxW = box.right - box.left - 4, boxH = box.bottom - box.top - 4;
    const int picW = frame.right - frame.left, picH = frame.bottom - frame.top;
    if (boxW > 0 && boxH > 0 && picW > 0 && picH > 0) {
      // Fits the width first, then the height if that is too tall. In a 100 by 100 area a 320 by
      // 240 picture becomes 100 by 75; a 240 by 320 one would be 133 high, so it becomes 75 by
      // 100. The 64-bit product avoids overflow.
      int w = boxW, h = int(std::int64_t(picH) * boxW / picW);
      if (h > boxH) {
        h = boxH;
        w = int(std::int64_t(picW) * boxH / picH);
      }
      const int left = box.left + 2 + (boxW - w) / 2, top = box.top + 2 + (boxH - h) / 2;
      // A very narrow or flat picture can scale to 0, so each side is kept at 1 or more.
      const Rect at{std::int16_t(top), std::int16_t(left), std::int16_t(top + std::max(h, 1)),
                    std::int16_t(left + std::max(w, 1))};
      ops::DrawPictureIn(holder->picture, &at);
    }
  }
  ops::SetCurrentPort(saved);
}

std::string ItemText(DialogRef dialog, std::int16_t item) {
  std::int16_t kind = 0;
  Handle handle = nullptr;
  Rect box{};
  ops::GetDialogItemInfo(dialog, item, &kind, &handle, &box);
  if (kind < 0 || !handle) return {};
  // Room for the length byte and the 255 characters it can count.
  std::uint8_t text[256] = {};
  ops::GetDialogItemString(handle, text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::int16_t ItemValue(DialogRef dialog, std::int16_t item) {
  std::int16_t kind = 0;
  Handle handle = nullptr;
  Rect box{};
  ops::GetDialogItemInfo(dialog, item, &kind, &handle, &box);
  if (kind < 0 || !handle) return 0;
  // The item's handle is used as a control, so this is meant for control items, not text fields.
  return ops::GetControlValueOf(reinterpret_cast<ControlRef>(handle));
}

DialogHolder::~DialogHolder() {
  if (dialog_) ops::DisposeDialogWindow(dialog_);
}

ComponentResult RunUntilAnswered(DialogRef dialog, ModalFilterProc filter,
                                 const std::function<bool()>& accept) {
  ops::SetDialogDefaultButton(dialog, kOkItem);
  ops::SetDialogCancelButton(dialog, kCancelItem);
  ops::ShowWindowNow(dialog);
  for (;;) {
    // Cleared on every round, so a run that sets no item ends in the error branch instead of
    // repeating the last hit.
    std::int16_t hit = 0;
    ops::RunModalDialog(reinterpret_cast<ProcAddress>(filter), &hit);
    if (hit == kOkItem) {
      // When accept refuses the values, the dialog beeps and stays open for correction.
      if (accept()) return 0;
      ops::Beep(1);
    } else if (hit == kCancelItem) {
      // Running out of events also arrives as the cancel item; the dialog error tells it apart
      // from a real cancel, which answers 1.
      return ops::LastDialogError() == kNoEventSourceErr ? ComponentResult(kNoEventSourceErr) : 1;
    } else if (hit <= 0) {
      // Not one of this dialog's items: the manager could not run it.
      const OSErr err = ops::LastDialogError();
      // Falls back to a general error so that a failure is not returned as 0, which would mean
      // confirmed. Other positive items simply continue the loop.
      return err ? err : kNoDialogErr;
    }
  }
}

}  // namespace lumora::platform::compression
