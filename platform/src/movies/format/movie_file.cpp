// Temporary entry points until the reader, writer and flattener land.
#include "movies/format/movie_file.h"

#include <lumora/result_codes.h>

namespace lumora::platform::movies::format {

// Every entry point here ignores its arguments and returns a fixed failure code, so output
// parameters keep whatever the caller put in them, and the resolver that SelfAndFileUrlResolver
// hands out declines every reference, even a self-reference, with kCouldNotResolveDataRefErr and
// no path set.
std::int32_t ReadMovieFile(const std::string&, MovieModel*) {
  return kMalformedMovieErr;
}

std::int32_t ReadMovieFromMemory(const std::uint8_t*, std::size_t, MovieModel*) {
  return kMalformedMovieErr;
}

std::int32_t MovieAtomSize(const MovieModel&, std::uint64_t*) {
  return kMalformedMovieErr;
}

std::int32_t EncodeMovieAtom(const MovieModel&, Bytes*) {
  return kMalformedMovieErr;
}

DataRefResolver SelfAndFileUrlResolver(const std::string&) {
  return [](const TrackModel&, std::uint32_t, std::string*) { return kCouldNotResolveDataRefErr; };
}

std::int32_t FlattenToFile(const MovieModel&, const DataRefResolver&, const std::string&,
                           MovieModel*) {
  return kMalformedMovieErr;
}

}  // namespace lumora::platform::movies::format
