// The Splitter's request handlers, reached through its selector table. Each
// takes the instance storage first; SetProgressCallback, GetSourceMediaType
// and GetFileExtension are the Flattener's shared handlers.
#pragma once

#include <lumora/types.h>

#include "splitter/splitter_globals.h"

namespace vrx::splitter {

using lumora::ComponentResult;

ComponentResult OpenInstance(SplitterGlobals* storage, lumora::ComponentInstance self);
// Also disposes of the Flattener settings held by the instance; null storage is accepted.
ComponentResult CloseInstance(SplitterGlobals* storage, lumora::ComponentInstance self);

// A finished split returns kSplitCompleteErr, so callers must not take every nonzero result for a
// failure.
ComponentResult ExportToFile(SplitterGlobals* storage, const lumora::FileSpec* output,
                             lumora::Movie movie, lumora::Track onlyThisTrack,
                             lumora::TimeValue start, lumora::TimeValue duration);
ComponentResult ExportToDataReference(SplitterGlobals* storage, lumora::Handle dataRef,
                                      lumora::OSType dataRefType, lumora::Movie movie,
                                      lumora::Track onlyThisTrack, lumora::TimeValue start,
                                      lumora::TimeValue duration);
ComponentResult RunSettingsDialog(SplitterGlobals* storage, lumora::Movie movie,
                                  lumora::Track onlyThisTrack, lumora::TimeValue start,
                                  lumora::TimeValue duration, lumora::Boolean* cancelled);
ComponentResult ValidateMovie(SplitterGlobals* storage, lumora::Movie movie,
                              lumora::Track onlyThisTrack, lumora::Boolean* valid);
// On success the caller receives a new container and has to dispose of it; on failure *settings is
// left untouched.
ComponentResult GetSettings(SplitterGlobals* storage, lumora::AtomContainer* settings);
// First sets all five settings to 1, then applies the children found, so a partial container does
// not keep earlier values. The Flattener settings are copied, and the caller keeps its container.
ComponentResult SetSettings(SplitterGlobals* storage, lumora::AtomContainer settings);

}  // namespace vrx::splitter
