// The dialogs' windows: reference constant and visibility.
#include <lumora/result_codes.h>

#include "core/ops.h"
#include "dialogs/dialog_state.h"

namespace lumora::platform::ops {

using namespace lumora::platform::dialogs;

// Keeps a caller's reference value and the visible flag on the dialog record. Each call looks the
// dialog up first; when it is not live, setters do nothing and getters return 0.
void SetWindowReference(DialogRef ref, Word reference) {
  if (OpaqueDialog* dialog = LiveDialog(ref)) dialog->reference = reference;
}

Word GetWindowReference(DialogRef ref) {
  const OpaqueDialog* dialog = LiveDialog(ref);
  return dialog ? dialog->reference : 0;
}

void ShowWindowNow(DialogRef ref) {
  OpaqueDialog* dialog = LiveDialog(ref);
  if (!dialog || dialog->visible) return;
  dialog->visible = true;
  // Reached only when the dialog was hidden, so showing it twice draws once.
  DrawDialog(*dialog);
}

void HideWindowNow(DialogRef ref) {
  OpaqueDialog* dialog = LiveDialog(ref);
  if (!dialog || !dialog->visible) return;
  dialog->visible = false;
  // Hiding draws nothing here; it only marks the dialog changed.
  dialog->changed = true;
}

Boolean IsWindowShown(DialogRef ref) {
  const OpaqueDialog* dialog = LiveDialog(ref);
  return dialog && dialog->visible;
}

}  // namespace lumora::platform::ops
