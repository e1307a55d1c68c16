// The Object Compressor's request handlers, reached through its selector
// table. Each takes the instance storage first; GetFileExtension is the
// Flattener's shared handler.
#pragma once

#include <lumora/types.h>

#include <cstdint>

#include "objectcompressor/object_compressor_globals.h"

namespace vrx::objectcompressor {

using lumora::ComponentResult;

// The storage passed in is ignored, and the new block reaches later requests through the host's
// instance storage.
ComponentResult OpenInstance(ObjectCompressorGlobals* storage, lumora::ComponentInstance self);
// Accepts null storage and whatever a failed OpenInstance left behind. The storage pointer is dead
// after the call.
ComponentResult CloseInstance(ObjectCompressorGlobals* storage, lumora::ComponentInstance self);

ComponentResult ExportToFile(ObjectCompressorGlobals* storage, const lumora::FileSpec* output,
                             lumora::Movie movie, lumora::Track onlyThisTrack,
                             lumora::TimeValue start, lumora::TimeValue duration);
ComponentResult ExportToDataReference(ObjectCompressorGlobals* storage, lumora::Handle dataRef,
                                      lumora::OSType dataRefType, lumora::Movie movie,
                                      lumora::Track onlyThisTrack, lumora::TimeValue start,
                                      lumora::TimeValue duration);
ComponentResult ExportFromSources(ObjectCompressorGlobals* storage, lumora::Handle dataRef,
                                  lumora::OSType dataRefType);
ComponentResult AddSource(ObjectCompressorGlobals* storage, lumora::OSType trackType,
                          lumora::TimeScale scale, std::int32_t* trackId,
                          lumora::ProcAddress propertyProc, lumora::ProcAddress dataProc,
                          lumora::Word refCon);
// cancelled may be null. Cancelling also returns kNoErr, so a caller that needs to tell it from OK
// must look at *cancelled.
ComponentResult RunSettingsDialog(ObjectCompressorGlobals* storage, lumora::Movie movie,
                                  lumora::Track onlyThisTrack, lumora::TimeValue start,
                                  lumora::TimeValue duration, lumora::Boolean* cancelled);
// The verdict is in *valid alone. The result is nonzero only when valid is null, so a movie that
// does not qualify still returns kNoErr.
ComponentResult ValidateMovie(ObjectCompressorGlobals* storage, lumora::Movie movie,
                              lumora::Track onlyThisTrack, lumora::Boolean* valid);
// On success the caller receives a new container that the instance keeps no pointer to. On failure
// *settings is null, provided settings itself was not.
ComponentResult GetSettings(ObjectCompressorGlobals* storage, lumora::AtomContainer* settings);
// The container stays the caller's. Atoms that are absent leave their current settings unchanged.
ComponentResult SetSettings(ObjectCompressorGlobals* storage, lumora::AtomContainer settings);
// Both values are stored as given, replacing the earlier pair. A null proc is accepted.
ComponentResult SetProgressCallback(ObjectCompressorGlobals* storage, lumora::ProcAddress proc,
                                    lumora::Word refCon);
ComponentResult GetShortTypeString(ObjectCompressorGlobals* storage, std::uint8_t* text);
ComponentResult GetSourceMediaType(ObjectCompressorGlobals* storage, lumora::OSType* mediaType);

}  // namespace vrx::objectcompressor
