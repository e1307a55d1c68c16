// The file chooser. Runs without a person answer from a script (the file
// named on a command line); otherwise the chooser dialog runs when the
// dialogs have an event source (an event script, the terminal), else the
// person types a path at a plain terminal prompt. Either way a file is chosen
// only when it is listed: its type is among the types asked for and the
// caller's filter does not hide it.
#include <lumora/chooser.h>
#include <lumora/result_codes.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "chooser/chooser_dialog.h"
#include "chooser/listing_rule.h"
#include "core/ops.h"
#include "dialogs/event_source.h"
#include "files/file_table.h"

namespace lumora::platform::chooser {
namespace {

struct Script {
  std::int32_t answer = kScriptedChooserNone;
  FileSpec file{};
};

Script& TheScript() {
  static Script script;
  return script;
}

std::int32_t& LastOutcome() {
  static std::int32_t outcome = kChooserNotAsked;
  return outcome;
}

bool Interactive() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1;
}

// Keeps SIGINT blocked while the prompt is shown, so that a Ctrl-C typed as
// soon as the prompt appears stays pending until the wait for the answer
// starts, instead of being handled just before a read that then waits for
// ever.
class InterruptHeld {
 public:
  InterruptHeld() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, &previous_);
  }
  ~InterruptHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  InterruptHeld(const InterruptHeld&) = delete;
  InterruptHeld& operator=(const InterruptHeld&) = delete;

  // Waits for the terminal to have input (or to close), with SIGINT let in
  // atomically for the wait; false when a signal ended the wait.
  bool WaitForInput() const {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return ppoll(&p, 1, nullptr, &previous_) >= 0;
  }

 private:
  sigset_t previous_{};
};

// Asks for paths until one names a listed file or the person enters nothing.
std::int32_t AskTerminal(const ListingRule& rule, FileSpec* chosen) {
  for (;;) {
    {
      const InterruptHeld held;
      std::fprintf(stderr, "Choose a file (its path; an empty line cancels): ");
      std::fflush(stderr);
      if (!held.WaitForInput()) return kChooserCancelled;
    }
    std::string line;
    if (!std::getline(std::cin, line) || line.empty()) return kChooserCancelled;
    OSErr err = kNoErr;
    const auto spec = files::SpecForPath(line, &err);
    if (!spec) {
      std::fprintf(stderr, "  %s: no such folder, or not a file name\n", line.c_str());
      continue;
    }
    switch (rule.Offer(*spec)) {
      case kChooserChose:
        *chosen = *spec;
        return kChooserChose;
      case kChooserMissing:
        std::fprintf(stderr, "  %s: no such file\n", line.c_str());
        break;
      default:
        std::fprintf(stderr, "  %s: not one of the files that can be chosen here\n", line.c_str());
        break;
    }
  }
}

}  // namespace
}  // namespace lumora::platform::chooser

namespace lumora::platform::ops {

using namespace lumora::platform::chooser;

OSErr ChooseFileWithPreview(ProcAddress filterAddress, std::int16_t typeCount, const OSType* types,
                            FileSpec* chosen, Boolean* good) {
  if (!chosen || !good) return kParamErr;
  *good = 0;
  const ListingRule rule{reinterpret_cast<ChooserFilterProc>(filterAddress), typeCount, types};
  const Script& script = TheScript();
  std::int32_t outcome = kChooserNoAnswer;
  FileSpec picked{};
  if (script.answer == kScriptedChooserChoose) {
    outcome = rule.Offer(script.file);
    picked = script.file;
  } else if (script.answer == kScriptedChooserCancel) {
    outcome = kChooserCancelled;
  } else if (ops::CountScriptedEventsLeft() > 0 || dialogs::TerminalEventSource()) {
    if (OSErr err = RunChooserDialog(rule, &picked, &outcome)) {
      LastOutcome() = kChooserNoAnswer;
      return err;
    }
  } else if (Interactive()) {
    outcome = AskTerminal(rule, &picked);
  }
  LastOutcome() = outcome;
  switch (outcome) {
    case kChooserChose:
      *chosen = picked;
      *good = 1;
      return kNoErr;
    case kChooserMissing:
      return kFileNotFoundErr;
    case kChooserNoAnswer:
      return kNoEventSourceErr;
    default:  // cancelled, or the offered file is not listed
      return kNoErr;
  }
}

OSErr SetScriptedChooserAnswer(std::int32_t answer, const FileSpec* file) {
  if (answer != kScriptedChooserNone && answer != kScriptedChooserChoose &&
      answer != kScriptedChooserCancel)
    return kParamErr;
  if ((answer == kScriptedChooserChoose) != (file != nullptr)) return kParamErr;
  Script& s = TheScript();
  s.answer = answer;
  s.file = file ? *file : FileSpec{};
  return kNoErr;
}

std::int32_t LastChooserOutcome() {
  return LastOutcome();
}

}  // namespace lumora::platform::ops
