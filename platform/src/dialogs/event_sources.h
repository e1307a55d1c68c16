// The event sources the modal loop takes its events from, in order: the
// script while it has events, then the terminal when it is on.
#pragma once

#include <memory>

#include "dialogs/dialog_model.h"
#include "dialogs/event_source.h"

namespace lumora::platform::dialogs {

// The source to ask for the next event, or nullptr when there is none.
// Snapshot steps left at the head of the script are run first. Shared, so
// that a filter that sets a new script or turns the terminal off does not
// pull the source away under the loop that is using it.
std::shared_ptr<EventSource> CurrentEventSource();

// Tell the sources that a dialog was drawn again or is going away.
void NotifyDialogChanged(OpaqueDialog& dialog);
void NotifyDialogClosed(OpaqueDialog& dialog);

// Adds the text rendering of the front dialog to the transcript.
void AppendSnapshotOfFrontDialog();

}  // namespace lumora::platform::dialogs
