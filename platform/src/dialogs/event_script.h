// Dialog event scripts: the events tests and non-interactive runs give the
// dialogs' modal loops (SetDialogEventScript).
//
// A script is a list of steps separated by newlines or ';'; blanks around a
// step are ignored, and so are empty steps. The steps:
//
//   click N        a mouse-down at the centre of item N of the front dialog;
//                  the modal loop hit-tests it (disabled items and inactive
//                  controls take no hits; on a pop-up, the menu opens and is
//                  dismissed: no hit)
//   choose N M     a click on the pop-up item N, picking its menu item M (a
//                  number past the menu's end picks nothing: no hit)
//   type TEXT      one key-down per character of TEXT, taken literally up to
//                  the end of the step (one blank after "type" separates
//                  them); write ';' as \; and a backslash as \\ anywhere
//   key NAME       one key-down: NAME is return, enter, escape, tab,
//                  backspace, delete, left, right, up, down, space or a single
//                  character, optionally after the modifiers cmd-, shift-,
//                  option-, ctrl- (in any order), e.g. "key cmd-."
//   snapshot       not an event: when the modal loop asks for its next event,
//                  the text rendering of the front dialog is added to the
//                  transcript (GetDialogTranscript)
//   wait N         N null events
//
// Item numbers count from 1; N of wait is at most kMaxWaitEvents. Any other
// step makes the whole script fail to parse (kScriptErr).
#pragma once

#include <lumora/dialogs.h>

#include <cstdint>
#include <deque>
#include <string>

#include "dialogs/event_source.h"

namespace lumora::platform::dialogs {

inline constexpr int kMaxWaitEvents = 100000;

struct ScriptStep {
  enum class Kind { kClick, kChoose, kKey, kNull, kSnapshot };
  Kind kind = Kind::kNull;
  std::int16_t item = 0;        // click, choose
  std::int16_t menuItem = 0;    // choose
  std::uint8_t character = 0;   // key
  std::uint16_t modifiers = 0;  // key
};

// The events of a script in order (a "type" step gives one step per
// character, a "wait N" N null steps). False, with the offending step in
// *bad, when a step does not parse.
bool ParseEventScript(const std::string& script, std::deque<ScriptStep>* steps, std::string* bad);

// Plays a parsed script.
class ScriptedEventSource : public EventSource {
 public:
  explicit ScriptedEventSource(std::deque<ScriptStep> steps);

  bool NextEvent(OpaqueDialog& dialog, EventRecord* event) override;
  int ChoosePopupItem(OpaqueDialog& dialog, std::int16_t item) override;

  // Events (not snapshots) not played yet.
  std::int32_t EventsLeft() const;
  // Runs the snapshot steps at the head of the script.
  void RunSnapshots();

 private:
  std::deque<ScriptStep> steps_;
  std::int16_t chosenItem_ = 0;  // the pop-up the last "choose" clicked
  std::int16_t chosenMenuItem_ = 0;
};

}  // namespace lumora::platform::dialogs
