// Dialogs: the event record the modal loop and its filter procedures see,
// dialog item kinds, and the procedure types of filters and user items.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace lumora {

// Event kinds (EventRecord::what).
inline constexpr std::uint16_t kNullEvent = 0;
inline constexpr std::uint16_t kMouseDown = 1;
inline constexpr std::uint16_t kMouseUp = 2;
inline constexpr std::uint16_t kKeyDown = 3;
inline constexpr std::uint16_t kKeyUp = 4;
inline constexpr std::uint16_t kAutoKey = 5;
inline constexpr std::uint16_t kUpdateEvent = 6;

// Modifier bits (EventRecord::modifiers).
inline constexpr std::uint16_t kCommandKey = 0x0100;
inline constexpr std::uint16_t kShiftKey = 0x0200;
inline constexpr std::uint16_t kOptionKey = 0x0800;
inline constexpr std::uint16_t kControlKey = 0x1000;

// Character codes of the keys the dialogs care about (low byte of a key
// event's message).
inline constexpr std::uint8_t kEnterChar = 0x03;
inline constexpr std::uint8_t kBackspaceChar = 0x08;
inline constexpr std::uint8_t kTabChar = 0x09;
inline constexpr std::uint8_t kReturnChar = 0x0D;
inline constexpr std::uint8_t kEscapeChar = 0x1B;
inline constexpr std::uint8_t kLeftArrowChar = 0x1C;
inline constexpr std::uint8_t kRightArrowChar = 0x1D;
inline constexpr std::uint8_t kUpArrowChar = 0x1E;
inline constexpr std::uint8_t kDownArrowChar = 0x1F;
inline constexpr std::uint8_t kDeleteChar = 0x7F;

struct EventRecord {
  std::uint16_t what;       // kMouseDown, kKeyDown, ...
  Word message;             // key events: character code in bits 0-7, key code in bits 8-15
  std::uint32_t when;       // ticks (1/60 s) since the platform started
  Point where;              // mouse events: in the dialog's own coordinates
  std::uint16_t modifiers;  // kCommandKey, ...
};

// Dialog item kinds as a 'DITL' stores them; bit 7 marks an item that
// reports no hits.
inline constexpr std::int16_t kUserDialogItem = 0;
inline constexpr std::int16_t kButtonDialogItem = 4;
inline constexpr std::int16_t kCheckBoxDialogItem = 5;
inline constexpr std::int16_t kRadioButtonDialogItem = 6;
inline constexpr std::int16_t kControlDialogItem = 7;
inline constexpr std::int16_t kStaticTextDialogItem = 8;
inline constexpr std::int16_t kEditTextDialogItem = 16;
inline constexpr std::int16_t kDisabledDialogItem = 128;

// Control highlight 255: the control is inactive and takes no clicks.
inline constexpr std::int16_t kControlInactive = 255;

// `behind` argument of dialog creation: in front of every window.
inline const WindowRef kInFrontOfAllWindows = reinterpret_cast<WindowRef>(static_cast<Word>(-1));

// The filter of RunModalDialog: true when it handled the event; it may set
// the item hit.
using ModalFilterProc = Boolean (*)(DialogRef dialog, EventRecord* event, std::int16_t* itemHit);
// The drawing procedure of a user item.
using UserItemProc = void (*)(DialogRef dialog, std::int16_t item);

}  // namespace lumora
