/*
 * Turns one terminal key into one KeyAction and keeps no state between keys. Curses key codes go
 * through TranslateCode; characters are tested for Alt first, then for the keys with a meaning of
 * their own, and what remains is converted to the Roman set.
 */
#include "dialogs/terminal/key_translation.h"

#include <lumora/dialogs.h>

#include "dialogs/terminal/curses_wide.h"
#include "dialogs/terminal/roman_unicode.h"

namespace lumora::platform::dialogs::terminal {
namespace {

// Key codes of the keyboard the dialogs were made for, for the keys they
// name; 0 for the others.
constexpr std::uint8_t kReturnKeyCode = 0x24;
constexpr std::uint8_t kBackspaceKeyCode = 0x33;
constexpr std::uint8_t kEscapeKeyCode = 0x35;
constexpr std::uint8_t kEnterKeyCode = 0x4C;
constexpr std::uint8_t kForwardDeleteKeyCode = 0x75;
constexpr std::uint8_t kPeriodKeyCode = 0x2F;

constexpr int kCtrlC = 0x03;
constexpr int kCtrlL = 0x0C;

KeyAction Key(std::uint8_t character, std::uint8_t keyCode, std::uint16_t modifiers = 0) {
  KeyAction a;
  a.kind = KeyAction::kKeyDown;
  a.character = character;
  a.keyCode = keyCode;
  a.modifiers = modifiers;
  return a;
}

KeyAction Just(KeyAction::Kind kind) {
  KeyAction a;
  a.kind = kind;
  return a;
}

// A code without a case gives kNothing. That includes KEY_MOUSE, so a caller that wants clicks
// must catch them before translating.
KeyAction TranslateCode(int code) {
  switch (code) {
    case KEY_BTAB:
      return Just(KeyAction::kFocusPrevious);
    case KEY_UP:
      return Just(KeyAction::kFocusUp);
    case KEY_DOWN:
      return Just(KeyAction::kFocusDown);
    case KEY_LEFT:
      return Just(KeyAction::kFocusLeft);
    case KEY_RIGHT:
      return Just(KeyAction::kFocusRight);
    case KEY_RESIZE:
      return Just(KeyAction::kRedraw);
    case KEY_ENTER:
      return Key(kEnterChar, kEnterKeyCode);
    case KEY_BACKSPACE:
      return Key(kBackspaceChar, kBackspaceKeyCode);
    case KEY_DC:
      return Key(kDeleteChar, kForwardDeleteKeyCode);
    default:
      return Just(KeyAction::kNothing);
  }
}

}  // namespace

KeyAction TranslateKey(const TerminalKey& key) {
  // Codes and characters share one integer range: ncurses' KEY_DOWN is 258, which is also a
  // Unicode letter. The flag has to be tested before the value.
  if (key.keyCode) return TranslateCode(key.value);
  const int c = key.value;
  if (key.alt) {
    // Must come before the range test below, which also covers the period and would give it the
    // option modifier.
    if (c == '.') return Key('.', kPeriodKeyCode, kCommandKey);
    if (c >= 0x20 && c < 0x7F) return Key(static_cast<std::uint8_t>(c), 0, kOptionKey);
    // Escape pressed twice, or before a control key: Escape.
    return Key(kEscapeChar, kEscapeKeyCode);
  }
  // These cases must precede the control character test further down, which would drop Tab,
  // Return, Escape and Backspace.
  switch (c) {
    case '\t':
      return Just(KeyAction::kFocusNext);
    case ' ':
      return Just(KeyAction::kPress);
    case '\r':
    case '\n':
      return Key(kReturnChar, kReturnKeyCode);
    case 0x1B:
    case kCtrlC:
      return Key(kEscapeChar, kEscapeKeyCode);
    // Terminals differ in which of these two their Backspace key sends.
    case 0x08:
    case 0x7F:
      return Key(kBackspaceChar, kBackspaceKeyCode);
    case kCtrlL:
      return Just(KeyAction::kRedraw);
    default:
      break;
  }
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return Just(KeyAction::kNothing);
  // An e with acute accent, U+00E9, becomes Mac Roman 0x8E; its key code stays 0.
  const auto roman = UnicodeToRoman(static_cast<char32_t>(c));
  if (!roman) return Just(KeyAction::kNothing);
  return Key(*roman, 0);
}

}  // namespace lumora::platform::dialogs::terminal
