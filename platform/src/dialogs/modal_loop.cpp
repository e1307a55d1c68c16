// The modal loop: events from the current source go to the filter (or the
// standard filter), then clicks are hit-tested against the items and typed
// keys edit the active edit text.
#include <lumora/result_codes.h>

#include "core/ops.h"
#include "dialogs/dialog_state.h"
#include "dialogs/event_sources.h"

namespace lumora::platform::dialogs {
namespace {

bool Contains(const Rect& r, Point p) {
  return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right;
}

// The first item under the point when it takes hits, else 0: an inactive
// button inside a group box does not pass its click on to the box.
std::int16_t HitItem(OpaqueDialog& dialog, Point where) {
  for (std::size_t i = 0; i < dialog.items.size(); ++i) {
    const DialogItemRecord& item = dialog.items[i];
    if (Contains(item.rect, where))
      return ItemTakesHits(item) ? static_cast<std::int16_t>(i + 1) : 0;
  }
  return 0;
}

// The next edit text after the current one, wrapping around; 0 when there
// is none.
std::int16_t NextEditItem(const OpaqueDialog& dialog) {
  const auto n = static_cast<std::int16_t>(dialog.items.size());
  for (std::int16_t step = 1; step <= n; ++step) {
    const std::int16_t candidate = static_cast<std::int16_t>((dialog.editItem + step - 1) % n + 1);
    if (dialog.items[static_cast<std::size_t>(candidate - 1)].kind == kEditTextDialogItem)
      return candidate;
  }
  return 0;
}

// A click: the item hit (0 for none). A pop-up asks the source for its
// choice first and reports nothing when the menu was dismissed.
std::int16_t Click(OpaqueDialog& dialog, EventSource& source, Point where) {
  const std::int16_t hit = HitItem(dialog, where);
  if (!hit) return 0;
  DialogItemRecord& item = *ItemAt(dialog, hit);
  if (item.kind == kEditTextDialogItem) {
    dialog.editItem = dialog.focusItem = hit;
    dialog.changed = true;
  } else if (item.control && IsPopupProc(item.control->procId)) {
    const int choice = source.ChoosePopupItem(dialog, hit);
    if (choice < 1 || choice > static_cast<int>(item.control->menuItems.size())) return 0;
    item.control->value = static_cast<std::int16_t>(choice);
    dialog.changed = true;
  }
  return hit;
}

// A key the filter left alone: Tab moves to the next edit text; other keys
// edit the active one, which reports the hit.
std::int16_t TypeKey(OpaqueDialog& dialog, const EventRecord& event) {
  DialogItemRecord* edit = ItemAt(dialog, dialog.editItem);
  if (!edit || edit->kind != kEditTextDialogItem) return 0;
  const auto c = static_cast<std::uint8_t>(event.message & 0xFF);
  if (c == kTabChar) {
    dialog.editItem = dialog.focusItem = NextEditItem(dialog);
    dialog.changed = true;
    return 0;
  }
  if (event.modifiers & (kCommandKey | kControlKey)) return 0;
  std::string text = edit->text;
  if (c == kBackspaceChar || c == kDeleteChar) {
    if (!text.empty()) text.pop_back();
  } else if (c >= 0x20 && text.size() < 255) {
    text += static_cast<char>(c);
  } else if (c < 0x20) {
    return 0;  // arrows, Return and the like do not edit
  }
  SetItemText(*edit, std::move(text));
  dialog.changed = true;
  return edit->disabled ? 0 : dialog.editItem;
}

}  // namespace
}  // namespace lumora::platform::dialogs

namespace lumora::platform::ops {

using namespace lumora::platform::dialogs;

void RunModalDialog(ProcAddress filterAddress, std::int16_t* itemHit) {
  std::int16_t unused = 0;
  if (!itemHit) itemHit = &unused;
  OpaqueDialog* dialog = FrontDialog();
  if (!dialog) {
    *itemHit = 2;
    return SetLastDialogError(kNoDialogErr);
  }
  const auto filter = reinterpret_cast<ModalFilterProc>(filterAddress);
  const DialogRef ref = dialog;
  for (;;) {
    if (dialog->changed) DrawDialog(*dialog);
    const std::shared_ptr<EventSource> source = CurrentEventSource();
    EventRecord event{};
    if (!source || !source->NextEvent(*dialog, &event)) {
      // A script that ran out hands over to the terminal when it is on.
      if (source && source != CurrentEventSource()) continue;
      *itemHit = FallbackItem(*dialog);
      return SetLastDialogError(kNoEventSourceErr);
    }
    event.when = TickCount();
    std::int16_t hit = 0;
    const bool handled =
        filter ? filter(ref, &event, &hit) != 0 : StandardDialogFilter(ref, &event, &hit, 0) != 0;
    // The filter may have closed the dialog.
    if (!LiveDialog(ref)) {
      *itemHit = hit;
      return SetLastDialogError(kNoErr);
    }
    if (!handled) {
      if (event.what == kMouseDown)
        hit = Click(*dialog, *source, event.where);
      else if (event.what == kKeyDown || event.what == kAutoKey)
        hit = TypeKey(*dialog, event);
    }
    if (hit > 0) {
      *itemHit = hit;
      return SetLastDialogError(kNoErr);
    }
  }
}

Boolean StandardDialogFilter(DialogRef ref, EventRecord* event, std::int16_t* itemHit,
                             std::int32_t) {
  OpaqueDialog* dialog = LiveDialog(ref);
  if (!dialog || !event || event->what != kKeyDown) return false;
  const auto c = static_cast<std::uint8_t>(event->message & 0xFF);
  std::int16_t item = 0;
  if (c == kReturnChar || c == kEnterChar)
    item = dialog->defaultItem;
  else if (c == kEscapeChar || (c == '.' && (event->modifiers & kCommandKey)))
    item = dialog->cancelItem;
  const DialogItemRecord* record = ItemAt(*dialog, item);
  // A key whose button is inactive does nothing, as a click would not.
  if (!record || !ItemTakesHits(*record)) return false;
  if (itemHit) *itemHit = item;
  return true;
}

}  // namespace lumora::platform::ops
