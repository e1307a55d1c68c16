// Where a media's sample data lives and how it is read and written: each
// data reference resolves to a file (a self-reference to the movie's own
// file, an alias to its target, a file URL to its path); samples added by
// data are appended to the end of that file.
#pragma once

#include <lumora/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "movies/model.h"

namespace lumora::platform::movies {

class MovieInstance;

OSErr ResolveMediaFile(const MovieInstance& movie, const TrackModel& track,
                       std::uint32_t dataRefIndex, std::string* path);

// Appends bytes at the end of an existing file; *offset receives where they went.
OSErr AppendToFile(const std::string& path, const void* bytes, std::size_t size,
                   std::int64_t* offset);

// Appends size bytes of one file, from an offset, to the end of another.
OSErr CopyFileRange(const std::string& from, std::int64_t offset, std::int64_t size,
                    const std::string& to, std::int64_t* at);

// The data reference a new media gets: its own, or the movie's default.
bool DataRefFromHandle(Handle dataRef, OSType type, DataRefModel* out);

}  // namespace lumora::platform::movies
