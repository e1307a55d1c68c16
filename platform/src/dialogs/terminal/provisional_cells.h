// The dialog as character cells, drawn from the item records alone (no user
// item pixels), in the cells and item forms of LayoutDialogCells. Used until
// the dialog family's own layout is in place.
#pragma once

#include "dialogs/dialog_model.h"

namespace lumora::platform::dialogs::terminal {

CellGrid ProvisionalCells(const OpaqueDialog& dialog);

}  // namespace lumora::platform::dialogs::terminal
