// The standard image compression component's two dialogs, run on the dialog
// manager with whatever event source is current (a script or the terminal).
#pragma once

#include <lumora/types.h>

#include "compression/compression_settings.h"

namespace lumora::platform::compression {

// True when a dialog could take events now: a script with events left, or
// the terminal.
bool DialogEventSourceExists();

// The settings dialog for image sequences: codec, quality, frame rate, key
// frame rate and data rate, with the test picture (or null) beside them.
// 0 when confirmed (the settings hold what was chosen), 1 when cancelled
// (the settings are unchanged), or an error (kNoEventSourceErr when the
// events ran out before an answer).
ComponentResult RunSequenceDialog(CompressionSettings& settings, Handle testPicture);

// The settings dialog for a still image: codec and quality. Answers as
// RunSequenceDialog.
ComponentResult RunStillDialog(CompressionSettings& settings, Handle testPicture);

}  // namespace lumora::platform::compression
