// Writes a media's samples as a sample table ('stbl'): run-length 'stts',
// 'ctts' only when some composition offset is nonzero, 'stss' only when
// some sample is not a sync sample, 'stsc' with samples that follow each
// other in the file (same description and data reference) grouped into
// chunks, or every sample a chunk of its own when that makes the smaller
// table, constant or tabled 'stsz', and 'stco' or 'co64' by the largest
// chunk offset.
#pragma once

#include <cstdint>

#include "movies/format/big_endian.h"
#include "movies/model.h"

namespace lumora::platform::movies::format {

// kParamErr when a sample names a description or data reference the media
// does not have, or has a negative offset; kFileTooLargeErr when an atom
// outgrows 32-bit sizes.
std::int32_t WriteSampleTable(const MediaModel& media, AtomWriter* w);

}  // namespace lumora::platform::movies::format
