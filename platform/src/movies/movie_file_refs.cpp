/*
 * Keeps a process-wide table from 16-bit reference numbers to movie file entries and hands out the
 * lowest free number from 0x4000 up.
 */
#include "movies/movie_file_refs.h"

#include <map>

namespace lumora::platform::movies {
namespace {

std::map<std::int16_t, MovieFileEntry>& Table() {
  static std::map<std::int16_t, MovieFileEntry> table;
  return table;
}

}  // namespace

std::int16_t AddMovieFile(MovieFileEntry entry) {
  auto& table = Table();
  // The counter is 32 bits wide so that it can pass INT16_MAX and end the loop when the table is
  // full.
  for (std::int32_t ref = kFirstMovieFileRef; ref <= INT16_MAX; ++ref) {
    if (!table.count(std::int16_t(ref))) {
      table.emplace(std::int16_t(ref), std::move(entry));
      return std::int16_t(ref);
    }
  }
  return 0;
}

const MovieFileEntry* FindMovieFile(std::int16_t ref) {
  auto it = Table().find(ref);
  return it == Table().end() ? nullptr : &it->second;
}

bool RemoveMovieFile(std::int16_t ref) {
  return Table().erase(ref) > 0;
}

}  // namespace lumora::platform::movies
