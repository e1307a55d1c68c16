#include "movies/sample_runs.h"

#include <lumora/result_codes.h>

#include <algorithm>

namespace lumora::platform::movies {

OSErr SampleRunAt(const MediaModel& media, std::size_t first, std::int32_t maxCount,
                  std::int32_t maxSize, SampleRunSpan* span) {
  const auto& samples = media.samples;
  const SampleModel& s = samples[first];
  std::size_t n = 1;
  const std::size_t limit = maxCount > 0 ? std::size_t(maxCount) : samples.size();
  while (n < limit && first + n < samples.size()) {
    const SampleModel& prev = samples[first + n - 1];
    const SampleModel& next = samples[first + n];
    if (next.size != s.size || next.duration != s.duration ||
        next.descriptionIndex != s.descriptionIndex || next.dataRefIndex != s.dataRefIndex ||
        next.sync != s.sync || next.offset != prev.offset + std::int64_t(prev.size))
      break;
    ++n;
  }
  // A maximum size (and the 32-bit size out) shortens the run; a single
  // sample beyond it is refused rather than read past the limit.
  const std::uint64_t limitBytes = maxSize > 0 ? std::uint64_t(maxSize) : 0x7FFFFFFFu;
  if (s.size > limitBytes) return kParamErr;
  if (s.size > 0) n = std::min<std::size_t>(n, std::size_t(limitBytes / s.size));
  span->count = n;
  span->bytes = std::size_t(s.size) * n;
  return kNoErr;
}

}  // namespace lumora::platform::movies
