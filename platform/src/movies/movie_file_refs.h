// Movie file references: the files that OpenMovieFileRef and
// CreateMovieFileWithMovie opened, numbered from kFirstMovieFileRef so that
// they never look like data fork references.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <string>

namespace lumora::platform::movies {

inline constexpr std::int16_t kFirstMovieFileRef = 0x4000;

struct MovieFileEntry {
  std::string path;
  bool canWrite = false;
};

std::int16_t AddMovieFile(MovieFileEntry entry);  // 0 when the table is full
const MovieFileEntry* FindMovieFile(std::int16_t ref);
bool RemoveMovieFile(std::int16_t ref);

}  // namespace lumora::platform::movies
