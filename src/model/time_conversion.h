// Converting a time value between time scales through the host.
#pragma once

#include <lumora/types.h>

namespace vrx::model {

// value in fromScale units as toScale units, rounded by the host; the low 32
// bits of the converted 64-bit value.
lumora::TimeValue ConvertTimeValue(lumora::TimeValue value, lumora::TimeScale fromScale,
                                   lumora::TimeScale toScale);

}  // namespace vrx::model
