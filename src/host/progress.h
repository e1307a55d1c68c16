// Progress reports of the export routines.
#pragma once

#include <lumora/types.h>

#include <cstdint>

#include "host/progress_proc.h"

namespace vrx {

// Does nothing without a procedure; otherwise sends the update message with
// the fraction step / total (the host's fixed-ratio conversion) and throws a
// nonzero answer as a ResultCode (a cancel arrives as -128).
void ReportProgress(std::int32_t step, std::int32_t total, lumora::Movie movie,
                    ProgressProc procedure, lumora::Word refCon, std::int16_t operation);

inline void ReportProgress(std::int32_t step, std::int32_t total, lumora::Movie movie,
                           lumora::ProcAddress procedure, lumora::Word refCon,
                           std::int16_t operation) {
  ReportProgress(step, total, movie, ToProgressProc(procedure), refCon, operation);
}

}  // namespace vrx
