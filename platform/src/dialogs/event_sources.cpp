// The current script, the terminal source when it is on, and the
// operations that set them.
#include "dialogs/event_sources.h"

#include <lumora/result_codes.h>

#include <memory>

#include "core/ops.h"
#include "dialogs/event_script.h"

namespace lumora::platform::dialogs {
namespace {

// Holds the process-wide event sources and picks the one that feeds the modal loop: a script with
// events left goes before the terminal. The operations below replace or drop the shared pointers,
// while callers keep their own copies, so a source outlives its removal until its last user lets
// go.
struct Sources {
  std::shared_ptr<ScriptedEventSource> script;
  std::shared_ptr<EventSource> terminal;
};

Sources& TheSources() {
  // Made on first use and never destroyed, so it stays valid while other statics are torn down.
  static auto* sources = new Sources();
  return *sources;
}

}  // namespace

std::shared_ptr<EventSource> CurrentEventSource() {
  Sources& s = TheSources();
  if (s.script) {
    // Runs before the count, so snapshots after the last event are still taken before the terminal
    // takes over.
    s.script->RunSnapshots();
    if (s.script->EventsLeft() > 0) return s.script;
  }
  return s.terminal;
}

void NotifyDialogChanged(OpaqueDialog& dialog) {
  if (const auto terminal = TheSources().terminal) terminal->DialogChanged(dialog);
}

void NotifyDialogClosed(OpaqueDialog& dialog) {
  if (const auto terminal = TheSources().terminal) terminal->DialogClosed(dialog);
}

}  // namespace lumora::platform::dialogs

namespace lumora::platform::ops {

using namespace lumora::platform::dialogs;

OSErr SetDialogEventScript(const char* script) {
  Sources& s = TheSources();
  if (!script || !*script) {
    s.script.reset();
    return kNoErr;
  }
  std::deque<ScriptStep> steps;
  // A script that does not parse leaves the current one playing.
  if (!ParseEventScript(script, &steps, nullptr)) return kScriptErr;
  s.script = std::make_shared<ScriptedEventSource>(std::move(steps));
  return kNoErr;
}

std::int32_t CountScriptedEventsLeft() {
  const Sources& s = TheSources();
  return s.script ? s.script->EventsLeft() : 0;
}

OSErr UseTerminalEvents(Boolean on) {
  Sources& s = TheSources();
  if (!on) {
    s.terminal.reset();  // its destructor gives the terminal back
    return kNoErr;
  }
  if (s.terminal) return kNoErr;
  OSErr err = kNoErr;
  std::unique_ptr<EventSource> terminal = MakeTerminalEventSource(&err);
  // A failure without a code of its own still has to be reported as an error.
  if (!terminal) return err ? err : kNoTerminalErr;
  s.terminal = std::shared_ptr<EventSource>(std::move(terminal));
  return kNoErr;
}

}  // namespace lumora::platform::ops
