#include "host/progress.h"

#include "host/host_ops.h"
#include "host/result_code.h"

namespace vrx {

void ReportProgress(std::int32_t step, std::int32_t total, lumora::Movie movie,
                    ProgressProc procedure, lumora::Word refCon, std::int16_t operation) {
  if (!procedure) return;
  const lumora::Fixed fraction = host::MakeFixedRatio(step, total);
  ThrowResult(procedure(movie, kProgressUpdate, operation, fraction, refCon));
}

}  // namespace vrx
