// Which items of a dialog the terminal's focus can rest on, and where Tab,
// Shift-Tab and the arrow keys move it.
#pragma once

#include <cstdint>

#include "dialogs/dialog_model.h"

namespace lumora::platform::dialogs::terminal {

// An item a person can press or type into: a button, check box, radio
// button, control or edit text that is enabled and whose control is active.
// Static texts and user items take no focus: pressing them does nothing a
// person could see.
bool CanTakeFocus(const OpaqueDialog& dialog, std::int16_t item);

// The item after (forward) or before `from` in item order that can take the
// focus, wrapping around; `from` itself when it is the only one; 0 when none
// can.
std::int16_t NextFocus(const OpaqueDialog& dialog, std::int16_t from, bool forward);

enum class Direction { kUp, kDown, kLeft, kRight };

// The nearest item that can take the focus whose centre lies in `direction`
// from the centre of `from` (distance across the direction counts double);
// `from` when there is none.
std::int16_t FocusToward(const OpaqueDialog& dialog, std::int16_t from, Direction direction);

// Where the focus starts, or stays when it can: the current focus item, else
// the active edit text, else the first item that can take the focus.
std::int16_t SettleFocus(const OpaqueDialog& dialog);

// The centre of an item's rectangle, in the dialog's coordinates.
Point ItemCentre(const OpaqueDialog& dialog, std::int16_t item);

}  // namespace lumora::platform::dialogs::terminal
