// The open dialogs and the dialog manager's last error, shared by the
// dialog family's files.
#pragma once

#include <lumora/types.h>

#include <memory>
#include <string>

#include "dialogs/dialog_model.h"

namespace lumora::platform::dialogs {

void SetLastDialogError(OSErr err);
OSErr LastDialogErrorCode();

// Makes a finished dialog record open and front, with its port (sized like
// the dialog, drawable through SetCurrentPort(dialog)). Null and
// kMemFullErr as the last dialog error when the port cannot be made.
DialogRef OpenDialog(std::unique_ptr<OpaqueDialog> dialog);
// Closes an open dialog: its port, text handles and controls go with it.
void CloseDialog(OpaqueDialog* dialog);

// Item `item` (from 1) of the dialog, or nullptr when out of range.
DialogItemRecord* ItemAt(OpaqueDialog& dialog, std::int16_t item);
// The open dialog item whose text handle `handle` is, and its dialog.
DialogItemRecord* ItemOfTextHandle(Handle handle, OpaqueDialog** owner);
// The text of a static or edit text item, kept in its handle too.
void SetItemText(DialogItemRecord& item, std::string text);

// The item a modal loop answers when it has no events: the cancel button,
// else item 2, else item 1.
std::int16_t FallbackItem(const OpaqueDialog& dialog);

// True when the item reports hits: enabled, and its control (if any)
// visible and active.
bool ItemTakesHits(const DialogItemRecord& item);

// A new control record for an item, with the title, range and value given.
std::unique_ptr<OpaqueControl> MakeControl(OpaqueDialog& owner, std::int16_t item,
                                           std::int16_t procId, std::string title);

inline bool IsPopupProc(std::int16_t procId) {
  return procId == 1008 || procId == 1009;
}

}  // namespace lumora::platform::dialogs
