// Dialog items by number: their kind, handle and rectangle, their texts,
// and the default and cancel buttons.
#include <lumora/result_codes.h>

#include <cstring>

#include "core/ops.h"
#include "dialogs/dialog_state.h"

namespace lumora::platform::ops {

using namespace lumora::platform::dialogs;

// The dialog is tested before the item, so a dead reference gives kNoDialogErr whatever the number
// is. Item 0 is refused here, unlike for the cancel button, and on an error the earlier default
// stays.
OSErr SetDialogDefaultButton(DialogRef ref, std::int16_t item) {
  OpaqueDialog* dialog = LiveDialog(ref);
  const OSErr err = !dialog ? kNoDialogErr : !ItemAt(*dialog, item) ? kParamErr : kNoErr;
  if (!err) dialog->defaultItem = item;
  SetLastDialogError(err);
  return err;
}

OSErr SetDialogCancelButton(DialogRef ref, std::int16_t item) {
  OpaqueDialog* dialog = LiveDialog(ref);
  // Item 0 takes the cancel button away.
  const OSErr err = !dialog                                 ? kNoDialogErr
                    : (item != 0 && !ItemAt(*dialog, item)) ? kParamErr
                                                            : kNoErr;
  // With 0 stored here, FallbackItem makes its own choice of item.
  if (!err) dialog->cancelItem = item;
  SetLastDialogError(err);
  return err;
}

// Each output pointer may be null when the caller does not want that part. On failure the ones
// given still receive defined values: kind -1, a null handle and an empty rectangle.
void GetDialogItemInfo(DialogRef ref, std::int16_t number, std::int16_t* kind, Handle* handle,
                       Rect* rect) {
  OpaqueDialog* dialog = LiveDialog(ref);
  DialogItemRecord* item = dialog ? ItemAt(*dialog, number) : nullptr;
  if (!item) {
    if (kind) *kind = -1;
    if (handle) *handle = nullptr;
    if (rect) *rect = Rect{0, 0, 0, 0};
    return SetLastDialogError(dialog ? kParamErr : kNoDialogErr);
  }
  // The disabled state is stored apart from the kind, so its bit is merged back in here;
  // SetDialogItemInfo splits the two again.
  if (kind)
    *kind = static_cast<std::int16_t>(item->kind | (item->disabled ? kDisabledDialogItem : 0));
  // What the handle stands for depends on the item: the control record itself for items with a
  // control, the text block for texts, and the procedure address for the rest, null if none is
  // set. Only the text one is a memory block.
  if (handle) {
    if (item->control)
      *handle = reinterpret_cast<Handle>(item->control.get());
    else if (item->textHandle)
      *handle = item->textHandle;
    else
      *handle = reinterpret_cast<Handle>(item->userProc);
  }
  if (rect) *rect = item->rect;
  SetLastDialogError(kNoErr);
}

void SetDialogItemInfo(DialogRef ref, std::int16_t number, std::int16_t kind, Handle handle,
                       const Rect* rect) {
  OpaqueDialog* dialog = LiveDialog(ref);
  DialogItemRecord* item = dialog ? ItemAt(*dialog, number) : nullptr;
  if (!item) return SetLastDialogError(dialog ? kParamErr : kNoDialogErr);
  // The kind can switch the item's hits on and off; an item never turns
  // into another kind, whose handle it would not have.
  if ((kind & ~kDisabledDialogItem) == item->kind)
    item->disabled = (kind & kDisabledDialogItem) != 0;
  // Only user items take the handle, as their procedure; null removes it, and CallUserItems then
  // skips the item. For other items the handle is ignored.
  if (item->kind == kUserDialogItem) item->userProc = reinterpret_cast<ProcAddress>(handle);
  if (rect) item->rect = *rect;
  dialog->changed = true;
  SetLastDialogError(kNoErr);
}

// Writes a length byte and then the text, without a terminating zero. The buffer must hold up to
// 256 bytes: item texts are cut to 255 both when they are built and when they are set.
void GetDialogItemString(Handle handle, std::uint8_t* text) {
  if (!text) return SetLastDialogError(kParamErr);
  const DialogItemRecord* item = ItemOfTextHandle(handle, nullptr);
  if (!item) {
    text[0] = 0;
    return SetLastDialogError(kParamErr);
  }
  text[0] = static_cast<std::uint8_t>(item->text.size());
  std::memcpy(text + 1, item->text.data(), item->text.size());
  SetLastDialogError(kNoErr);
}

void SetDialogItemString(Handle handle, const std::uint8_t* text) {
  OpaqueDialog* dialog = nullptr;
  DialogItemRecord* item = ItemOfTextHandle(handle, &dialog);
  if (!item || !text) return SetLastDialogError(kParamErr);
  // The length comes from the first byte, so zero bytes inside the text are kept.
  SetItemText(*item, std::string(reinterpret_cast<const char*>(text + 1), text[0]));
  dialog->changed = true;
  SetLastDialogError(kNoErr);
}

std::int16_t CountDialogItems(DialogRef ref) {
  OpaqueDialog* dialog = LiveDialog(ref);
  SetLastDialogError(dialog ? kNoErr : kNoDialogErr);
  return dialog ? static_cast<std::int16_t>(dialog->items.size()) : 0;
}

OSErr LastDialogError() {
  return LastDialogErrorCode();
}

}  // namespace lumora::platform::ops
