// The terminal as a curses screen: opened on a pair of descriptors, shown
// while a dialog is up and handed back to the shell between dialogs. The
// terminal's own state is put back when the screen closes, at exit, and on
// a signal that ends the program.
#pragma once

#include <lumora/types.h>

#include <cstdio>
#include <memory>
#include <string>

#include "dialogs/terminal/key_translation.h"

typedef struct _win_st WINDOW;
typedef struct screen SCREEN;

namespace lumora::platform::dialogs::terminal {

class TerminalScreen {
 public:
  // nullptr with kNoTerminalErr in *error when either descriptor is no
  // terminal or the terminal type (null: $TERM) is unknown; one screen at a
  // time (a second open gives kNoTerminalErr too).
  static std::unique_ptr<TerminalScreen> Open(int inFd, int outFd, const char* terminalType,
                                              OSErr* error);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Into the full-screen mode (again); Hide goes back to the screen as the
  // shell had it.
  void Show();
  void Hide();

  WINDOW* window() const { return window_; }
  int rows() const;
  int columns() const;
  bool unicode() const { return unicode_; }

  // Waits for the next key; false when the terminal is gone. Escape followed
  // at once by another key is read as that key with `alt`.
  bool ReadKey(TerminalKey* key);
  // After a KEY_MOUSE key: the screen cell the first button went down on.
  bool MouseCell(int* row, int* column);

 private:
  TerminalScreen() = default;
  // 1 a character, 0 a key code, -1 nothing within timeoutMs (negative:
  // wait), -2 the terminal is gone.
  int ReadOne(int timeoutMs, int* value);

  SCREEN* screen_ = nullptr;
  WINDOW* window_ = nullptr;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  bool shown_ = false;
  bool unicode_ = false;
  int failedReads_ = 0;
  std::string previousLocale_;
};

}  // namespace lumora::platform::dialogs::terminal
