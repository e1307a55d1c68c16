// The Flattener's request handlers, reached through its selector table.
// Each takes the instance storage first. SetProgressCallback and
// GetSourceMediaType serve the Splitter too, GetFileExtension all three
// export components.
#pragma once

#include <lumora/types.h>

#include "flattener/flattener_globals.h"
#include "frame/exporter_globals.h"

namespace vrx::flattener {

using lumora::ComponentResult;

ComponentResult OpenInstance(FlattenerGlobals* storage, lumora::ComponentInstance self);
ComponentResult CloseInstance(FlattenerGlobals* storage, lumora::ComponentInstance self);

ComponentResult ExportToFile(FlattenerGlobals* storage, const lumora::FileSpec* output,
                             lumora::Movie movie, lumora::Track onlyThisTrack,
                             lumora::TimeValue start, lumora::TimeValue duration);
ComponentResult ExportToDataReference(FlattenerGlobals* storage, lumora::Handle dataRef,
                                      lumora::OSType dataRefType, lumora::Movie movie,
                                      lumora::Track onlyThisTrack, lumora::TimeValue start,
                                      lumora::TimeValue duration);
ComponentResult RunSettingsDialog(FlattenerGlobals* storage, lumora::Movie movie,
                                  lumora::Track onlyThisTrack, lumora::TimeValue start,
                                  lumora::TimeValue duration, lumora::Boolean* cancelled);
ComponentResult ValidateMovie(FlattenerGlobals* storage, lumora::Movie movie,
                              lumora::Track onlyThisTrack, lumora::Boolean* valid);
ComponentResult GetSettings(FlattenerGlobals* storage, lumora::AtomContainer* settings);
ComponentResult SetSettings(FlattenerGlobals* storage, lumora::AtomContainer settings);

// Shared with the Splitter, whose storage has the same head.
ComponentResult SetProgressCallback(frame::ExporterGlobals* storage, lumora::ProcAddress proc,
                                    lumora::Word refCon);
ComponentResult GetSourceMediaType(frame::ExporterGlobals* storage, lumora::OSType* mediaType);

// Shared by all three components; the storage is not read.
ComponentResult GetFileExtension(lumora::Word storage, lumora::OSType* extension);

}  // namespace vrx::flattener
