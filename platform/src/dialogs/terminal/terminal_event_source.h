// The interactive event source: the dialog drawn on the terminal, keys and
// clicks turned into the modal loop's events. Tab, Shift-Tab and the arrows
// move the focus, Space presses the focused item (a mouse-down at its
// centre; a space typed into an edit text), a click with the mouse is a
// mouse-down where it lands, and every other key goes to the loop as a
// key-down event (see key_translation.h).
#pragma once

#include <lumora/types.h>

#include <memory>

#include "dialogs/event_source.h"

namespace lumora::platform::dialogs::terminal {

// The source on any pair of terminal descriptors (MakeTerminalEventSource
// uses standard input and output and $TERM); null with kNoTerminalErr when
// they are no terminals, the type is unknown or a source is already open.
std::unique_ptr<EventSource> MakeTerminalEventSourceOn(int inFd, int outFd,
                                                       const char* terminalType, OSErr* error);

}  // namespace lumora::platform::dialogs::terminal
