// The reader behind ReadMovieFile and ReadMovieFromMemory, over any source
// of bytes.
#pragma once

#include <cstdint>

#include "movies/format/byte_source.h"
#include "movies/model.h"

namespace lumora::platform::movies::format {

std::int32_t ReadMovie(const ByteSource& source, MovieModel* movie);

}  // namespace lumora::platform::movies::format
