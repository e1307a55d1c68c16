// The controls of dialog items: highlight (active, pressed, inactive) and
// value within the control's range.
#include <lumora/result_codes.h>

#include <algorithm>

#include "core/ops.h"
#include "dialogs/dialog_state.h"

namespace lumora::platform::ops {

using namespace lumora::platform::dialogs;

namespace {

// The owner is looked up among the open dialogs first, so a control whose dialog is not open marks
// nothing.
void MarkChanged(OpaqueControl& control) {
  if (OpaqueDialog* dialog = LiveDialog(control.owner)) dialog->changed = true;
}

}  // namespace

// Asking for the highlight already set returns early and costs no redraw. Otherwise the dialog is
// marked first: if it is visible, DrawDialog clears the mark as it starts to paint, and a hidden
// one keeps it.
void SetControlHighlight(ControlRef ref, std::int16_t highlight) {
  OpaqueControl* control = LiveControl(ref);
  if (!control) return;
  const std::int16_t h = std::clamp<std::int16_t>(highlight, 0, kControlInactive);
  if (h == control->highlight) return;
  control->highlight = h;
  MarkChanged(*control);
  // A pressed button shows at once (FlashDialogButton waits while it shows).
  if (OpaqueDialog* dialog = LiveDialog(control->owner); dialog && dialog->visible)
    DrawDialog(*dialog);
}

// A dead control also gives 0, which is the same answer as for an active one.
std::int16_t GetControlHighlight(ControlRef ref) {
  const OpaqueControl* control = LiveControl(ref);
  return control ? control->highlight : 0;
}

std::int16_t GetControlValueOf(ControlRef ref) {
  const OpaqueControl* control = LiveControl(ref);
  return control ? control->value : 0;
}

// The value is held to the control's own range: in a pop-up of three entries, 0 becomes 1 and 9
// becomes 3. The pixels follow at the next draw.
void SetControlValueOf(ControlRef ref, std::int16_t value) {
  OpaqueControl* control = LiveControl(ref);
  if (!control) return;
  control->value = std::clamp(value, control->minimum, control->maximum);
  MarkChanged(*control);
}

std::int16_t GetControlMaximumOf(ControlRef ref) {
  const OpaqueControl* control = LiveControl(ref);
  return control ? control->maximum : 0;
}

}  // namespace lumora::platform::ops
