#include "model/time_conversion.h"

#include <cstdint>

#include "host/host_ops.h"

namespace vrx::model {

lumora::TimeValue ConvertTimeValue(lumora::TimeValue value, lumora::TimeScale fromScale,
                                   lumora::TimeScale toScale) {
  // The record's high half is 0: the value is taken as its 32 bits.
  lumora::TimeRecord record{};
  record.value = lumora::TimeValue64(std::uint32_t(value));
  record.scale = fromScale;
  record.base = nullptr;
  host::ConvertTimeRecordScale(&record, toScale);
  return lumora::TimeValue(std::uint32_t(std::uint64_t(record.value)));
}

}  // namespace vrx::model
