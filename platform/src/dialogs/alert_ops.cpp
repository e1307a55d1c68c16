// The alert sound: a bell on the terminal when the dialogs use it, and a
// count that tests read.
#include <cstdio>

#include "core/ops.h"
#include "dialogs/event_source.h"

namespace lumora::platform::ops {
namespace {

std::int32_t& BeepCount() {
  static std::int32_t count = 0;
  return count;
}

}  // namespace

void Beep(std::int16_t times) {
  for (std::int16_t i = 0; i < times; ++i) {
    ++BeepCount();
    if (dialogs::TerminalEventSource()) {
      std::fputc('\a', stdout);
      std::fflush(stdout);
    }
  }
}

std::int32_t CountBeeps() {
  return BeepCount();
}

}  // namespace lumora::platform::ops
