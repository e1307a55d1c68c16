/*
 * Decides which item holds the focus, reading the dialog without changing it. CanTakeFocus is the
 * test the moves share: NextFocus walks the item numbers in a ring, FocusToward compares item
 * centres, and SettleFocus tries the remembered items before falling back on the walk. Item
 * numbers run from 1, and 0 stands for no item.
 */
#include "dialogs/terminal/focus_order.h"

#include <cstdlib>
#include <limits>

namespace lumora::platform::dialogs::terminal {
namespace {

// The pointer leads into dialog.items, so it must not be kept across a change to that vector.
const DialogItemRecord* Item(const OpaqueDialog& dialog, std::int16_t item) {
  if (item < 1 || item > static_cast<int>(dialog.items.size())) return nullptr;
  return &dialog.items[static_cast<std::size_t>(item - 1)];
}

}  // namespace

bool CanTakeFocus(const OpaqueDialog& dialog, std::int16_t item) {
  const DialogItemRecord* record = Item(dialog, item);
  if (!record || record->disabled) return false;
  switch (record->kind) {
    case kButtonDialogItem:
    case kCheckBoxDialogItem:
    case kRadioButtonDialogItem:
    case kControlDialogItem:
      // An item whose control is missing still counts as active.
      return !record->control ||
             (record->control->visible && record->control->highlight != kControlInactive);
    case kEditTextDialogItem:
      return true;
    default:
      return false;
  }
}

std::int16_t NextFocus(const OpaqueDialog& dialog, std::int16_t from, bool forward) {
  const int count = static_cast<int>(dialog.items.size());
  if (count == 0) return 0;
  // A start outside the list is placed just before the first item or just after the last, so the
  // first step lands on an end of the list.
  int item = (from >= 1 && from <= count) ? from : (forward ? 0 : count + 1);
  // The bound ends the walk when no item qualifies. From item 3 of 3, going forward tries 1, 2,
  // then 3 again, which is how a lone candidate finds itself.
  for (int step = 0; step < count + 1; ++step) {
    item = forward ? item + 1 : item - 1;
    if (item > count) item = 1;
    if (item < 1) item = count;
    if (CanTakeFocus(dialog, static_cast<std::int16_t>(item)))
      return static_cast<std::int16_t>(item);
  }
  return 0;
}

Point ItemCentre(const OpaqueDialog& dialog, std::int16_t item) {
  const DialogItemRecord* record = Item(dialog, item);
  if (!record) return Point{0, 0};
  return Point{static_cast<std::int16_t>((record->rect.top + record->rect.bottom) / 2),
               static_cast<std::int16_t>((record->rect.left + record->rect.right) / 2)};
}

std::int16_t FocusToward(const OpaqueDialog& dialog, std::int16_t from, Direction direction) {
  if (!Item(dialog, from)) return SettleFocus(dialog);
  const Point origin = ItemCentre(dialog, from);
  std::int16_t best = from;
  long bestScore = std::numeric_limits<long>::max();
  for (int i = 1; i <= static_cast<int>(dialog.items.size()); ++i) {
    const auto item = static_cast<std::int16_t>(i);
    if (item == from || !CanTakeFocus(dialog, item)) continue;
    const Point centre = ItemCentre(dialog, item);
    const long dv = centre.v - origin.v;
    const long dh = centre.h - origin.h;
    long along = 0, across = 0;
    switch (direction) {
      case Direction::kUp:
        along = -dv, across = dh;
        break;
      case Direction::kDown:
        along = dv, across = dh;
        break;
      case Direction::kLeft:
        along = -dh, across = dv;
        break;
      case Direction::kRight:
        along = dh, across = dv;
        break;
    }
    // Items level with the origin or behind it are no candidates, even when they are close.
    if (along <= 0) continue;
    // Going down, an item 40 below and 30 aside scores 100 and loses to one 90 straight below. On
    // equal scores the lower item number stays.
    const long score = along + 2 * std::labs(across);
    if (score < bestScore) bestScore = score, best = item;
  }
  return best;
}

std::int16_t SettleFocus(const OpaqueDialog& dialog) {
  if (CanTakeFocus(dialog, dialog.focusItem)) return dialog.focusItem;
  if (CanTakeFocus(dialog, dialog.editItem)) return dialog.editItem;
  return NextFocus(dialog, 0, true);
}

}  // namespace lumora::platform::dialogs::terminal
