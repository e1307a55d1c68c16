// What a key typed on the terminal means to a dialog: a focus move, a press
// of the focused item, a key-down event for the modal loop, or nothing.
#pragma once

#include <cstdint>

namespace lumora::platform::dialogs::terminal {

// One key as ncurses reads it: a character (Unicode) or a KEY_* code, and
// whether Escape came just before it (how terminals send Alt/Meta).
struct TerminalKey {
  bool keyCode = false;  // `value` is a KEY_* code, not a character
  int value = 0;
  bool alt = false;
};

struct KeyAction {
  enum Kind {
    kNothing,
    kFocusNext,      // Tab
    kFocusPrevious,  // Shift-Tab
    kFocusUp,
    kFocusDown,
    kFocusLeft,
    kFocusRight,
    kPress,   // Space: the focused item (typed as a space into an edit text)
    kRedraw,  // Ctrl-L, a new terminal size
    kKeyDown,
  };
  Kind kind = kNothing;
  std::uint8_t character = 0;  // kKeyDown: the Roman character code
  std::uint8_t keyCode = 0;    // kKeyDown: the key's code (bits 8-15 of the message)
  std::uint16_t modifiers = 0;
};

// Return (and Ctrl-J) is 0x0D, the keypad's Enter 0x03, Escape and Ctrl-C
// 0x1B, Backspace 0x08, forward Delete 0x7F; Alt+. is command-period and
// Alt with another character adds the option modifier; other characters go
// as they are, in the Roman set (those it lacks are dropped).
KeyAction TranslateKey(const TerminalKey& key);

}  // namespace lumora::platform::dialogs::terminal
