// The flatten routines the export driver routes each movie kind to. Each
// writes the whole source movie as one fast-start file and returns 0 or the
// result code that stopped it; on failure no output file remains and the
// source movie is as it was.
#pragma once

#include <lumora/types.h>

#include "flattener/preview_settings.h"

namespace vrx::flattener {

// A single-node panorama of the second generation ('vrp2'). preview may be
// null (no new preview track; an old one is kept). procedure may be null.
lumora::OSErr FlattenPanoramaV2(lumora::Movie movie, const lumora::FileSpec* file,
                                const PreviewSettings* preview, lumora::ProcAddress procedure,
                                lumora::Word refCon);

// A single-node object of the second generation ('vro2'); sound refused.
lumora::OSErr FlattenObjectV2(lumora::Movie movie, const lumora::FileSpec* file,
                              lumora::ProcAddress procedure, lumora::Word refCon);

// First-generation panoramas ('vrp1'; preview may be null: an old 'lrpc'
// preview is then kept) and objects ('vro1'; sound refused).
lumora::OSErr FlattenPanoramaV1(lumora::Movie movie, const lumora::FileSpec* file,
                                const PreviewSettings* preview, lumora::ProcAddress procedure,
                                lumora::Word refCon);
lumora::OSErr FlattenObjectV1(lumora::Movie movie, const lumora::FileSpec* file,
                              lumora::ProcAddress procedure, lumora::Word refCon);

}  // namespace vrx::flattener
