// The Flattener's export driver: ExportToFile and ExportToDataReference
// (declared with the other request handlers) classify the source movie, ask
// for a preview image file when the settings want one imported, and hand the
// whole movie to the flatten routine of its kind.
#pragma once

#include <lumora/types.h>

namespace vrx::flattener {

// Shows the file chooser with the graphics-file filter, so that only files
// some graphics importer reads can be picked. True with `file` filled when
// one was picked, false when the person cancelled; a failing chooser throws
// its result code.
bool ChoosePreviewImageFile(lumora::FileSpec& file);

}  // namespace vrx::flattener
