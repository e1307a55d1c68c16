// Where the dialogs' modal loop takes its events from: a script, the
// terminal, or nothing (then every modal loop ends at once with its cancel
// item and kNoEventSourceErr).
#pragma once

#include <lumora/dialogs.h>

#include <memory>

#include "dialogs/dialog_model.h"

namespace lumora::platform::dialogs {

class EventSource {
 public:
  virtual ~EventSource() = default;
  // The next event for the modal loop of `dialog`; false when there is none
  // (the script ran out, the terminal closed). Mouse events are in the
  // dialog's coordinates.
  virtual bool NextEvent(OpaqueDialog& dialog, EventRecord* event) = 0;
  // A click on a pop-up control: the menu item chosen (1 .. n), or 0 when
  // none was (the menu was dismissed).
  virtual int ChoosePopupItem(OpaqueDialog& dialog, std::int16_t item) = 0;
  // The dialog changed (drawn again); a terminal shows it.
  virtual void DialogChanged(OpaqueDialog&) {}
  // The dialog is going away.
  virtual void DialogClosed(OpaqueDialog&) {}
};

// The terminal source, when UseTerminalEvents turned it on; else nullptr.
// Owned by the terminal family (platform/src/dialogs/terminal).
EventSource* TerminalEventSource();
// Made by the terminal family: the terminal source, or nullptr with
// kNoTerminalErr in *error when standard input or output is no terminal.
std::unique_ptr<EventSource> MakeTerminalEventSource(OSErr* error);

}  // namespace lumora::platform::dialogs
