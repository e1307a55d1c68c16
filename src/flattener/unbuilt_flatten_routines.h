// The flatten routines of second-generation objects (object_v2_flatten.cpp)
// and of first-generation panoramas and objects. The first-generation ones
// are not built yet: until they are, their weak stand-ins answer -2010, so
// that the export refuses these movies as kinds it does not handle yet and
// writes nothing.
#pragma once

#include <lumora/types.h>

#include "flattener/preview_settings.h"

namespace vrx::flattener {

lumora::OSErr FlattenPanoramaV1(lumora::Movie movie, const lumora::FileSpec* file,
                                const PreviewSettings* preview, lumora::ProcAddress procedure,
                                lumora::Word refCon);
lumora::OSErr FlattenObjectV2(lumora::Movie movie, const lumora::FileSpec* file,
                              lumora::ProcAddress procedure, lumora::Word refCon);
lumora::OSErr FlattenObjectV1(lumora::Movie movie, const lumora::FileSpec* file,
                              lumora::ProcAddress procedure, lumora::Word refCon);

}  // namespace vrx::flattener
