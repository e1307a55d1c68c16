// Storing movies in files: the model as it is written into a given file
// (data references that point at that file become self-references, those
// that point at the movie's own file elsewhere become aliases), settling an
// open-ended 'mdat' atom, and appending the movie atom after the media.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <string>

#include "movies/model.h"

namespace lumora::platform::movies {

class MovieInstance;

// The movie atom to write into the file at `targetPath` (empty: no file).
std::int32_t EncodeMovieForFile(MovieInstance& movie, const std::string& targetPath, Bytes* atom);

// The 16 bytes that open a movie file's media: 'wide' (8) and an 'mdat'
// header whose size 0 means "to the end of the file" until it is settled.
Bytes OpenMediaHeader();

// Gives a top-level 'mdat' of size 0 its real size (64-bit over a 'wide'
// atom in front of it when it passes 4 GB), turns earlier 'moov' atoms into
// 'free' ones, and appends the movie atom at the end of the file.
OSErr AppendMovieToFile(int fd, const Bytes& movieAtom);

}  // namespace lumora::platform::movies
