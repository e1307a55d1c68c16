// The file chooser as a dialog on the dialog manager: one folder at a time
// (starting in the current directory), its entries in a pop-up, a field for
// typing a name or a path, Open and Cancel.
#pragma once

#include <lumora/types.h>

#include <cstdint>

#include "chooser/listing_rule.h"

namespace lumora::platform::chooser {

// Runs the dialog with the current event source. *outcome is kChooserChose
// (with *chosen filled), kChooserCancelled, or kChooserNoAnswer when the
// events ran out first. An error when the dialog could not be made.
OSErr RunChooserDialog(const ListingRule& rule, FileSpec* chosen, std::int32_t* outcome);

}  // namespace lumora::platform::chooser
