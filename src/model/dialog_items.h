// Dialog items by number: the settings dialogs read and set their check
// boxes, radio buttons and texts through these, and frame a group of items
// with a gray rectangle broken by the group's title.
//
// Every function looks the item up with GetDialogItemInfo first; an item
// without a control (or out of range) is left alone and reads as 0.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace vrx::model {

// Shows the button pressed for 10 ticks (1/6 s).
void FlashDialogButton(lumora::DialogRef dialog, std::int16_t item);
// Highlight 0 (active) when enabled, 255 (inactive, takes no clicks) when not.
void EnableDialogItem(lumora::DialogRef dialog, std::int16_t item, bool enabled);
std::int16_t GetDialogItemValue(lumora::DialogRef dialog, std::int16_t item);
void SetDialogItemValue(lumora::DialogRef dialog, std::int16_t item, std::int16_t value);
// A check box's value turned over: 0 becomes 1, anything else 0.
void FlipDialogItem(lumora::DialogRef dialog, std::int16_t item);
// The text of a static or edit text item (length-prefixed).
void SetDialogItemText(lumora::DialogRef dialog, std::int16_t item, const std::uint8_t* text);

// Makes DrawGroupFrame the drawing procedure of a user item and returns it;
// null (nothing installed) when the item is no user item.
lumora::ProcAddress InstallGroupFrame(lumora::DialogRef dialog, std::int16_t item);

// The drawing procedure InstallGroupFrame installs: a gray frame around the
// item's rectangle, left out where it crosses the rectangle of the item
// before it (the group's title). Port and clip region are given back.
void DrawGroupFrame(lumora::DialogRef dialog, std::int16_t item);

// Frames the rectangle in the current port in a gray between its foreground
// and background colours where the screen can show one, else with a 50 %
// checkerboard pen.
void DrawGrayFrame(const lumora::Rect& rect);

}  // namespace vrx::model
