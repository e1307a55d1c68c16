// Flattens one movie file with the platform's movie format layer, as
// bench/flatten_vs_ffmpeg.sh times it: read the movie, then write it as one
// self-contained fast-start file.
// usage: bench_flatten_movie SOURCE DESTINATION
#include <lumora/result_codes.h>

#include <cstdio>

#include "movies/format/movie_file.h"

namespace format = lumora::platform::movies::format;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE DESTINATION\n", argv[0]);
    return 2;
  }
  lumora::platform::movies::MovieModel movie;
  std::int32_t err = format::ReadMovieFile(argv[1], &movie);
  if (!err) err = format::FlattenToFile(movie, format::SelfAndFileUrlResolver(argv[1]), argv[2]);
  if (err) {
    const auto* info = lumora::FindResultInfo(err);
    std::fprintf(stderr, "flatten failed: %d %s\n", err, info ? info->name : "");
    return 1;
  }
  return 0;
}
