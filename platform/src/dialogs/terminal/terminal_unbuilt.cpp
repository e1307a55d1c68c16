// Placeholder until the terminal event source lands: there is no terminal
// source yet.
#include <lumora/result_codes.h>

#include "dialogs/event_source.h"

namespace lumora::platform::dialogs {

EventSource* TerminalEventSource() {
  return nullptr;
}

std::unique_ptr<EventSource> MakeTerminalEventSource(OSErr* error) {
  if (error) *error = kNoTerminalErr;
  return nullptr;
}

}  // namespace lumora::platform::dialogs
