/*
 * Tells whether standard input is a terminal, by asking isatty.
 */
#include <unistd.h>

#include "compression/standard_compression.h"

namespace lumora::platform::compression {

bool IsInteractive() {
  return isatty(STDIN_FILENO) == 1;
}

}  // namespace lumora::platform::compression
