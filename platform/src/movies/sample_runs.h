// The run of samples one read of a media gives: samples of one size,
// duration, description, data reference and kind, stored back to back.
#pragma once

#include <lumora/types.h>

#include <cstddef>
#include <cstdint>

#include "movies/model.h"

namespace lumora::platform::movies {

struct SampleRunSpan {
  std::size_t count = 0;
  std::size_t bytes = 0;
};

// The run that starts at sample `first` (0-based, in range): at most
// `maxCount` samples (0 or less: no limit) and at most `maxSize` bytes (0
// or less: the 32-bit limit). kParamErr when the first sample alone is
// bigger than that.
OSErr SampleRunAt(const MediaModel& media, std::size_t first, std::int32_t maxCount,
                  std::int32_t maxSize, SampleRunSpan* span);

}  // namespace lumora::platform::movies
