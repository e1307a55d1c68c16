// Drawing passes over a dialog's port (DrawDialog in dialog_model.h adds
// telling the event source).
#pragma once

#include "dialogs/dialog_model.h"

namespace lumora::platform::dialogs {

// Erases the port to the dialog's background and draws every item (or
// only the user items, whose pixels the cell layout reads).
void PaintDialog(OpaqueDialog& dialog, bool userItemsOnly);

}  // namespace lumora::platform::dialogs
