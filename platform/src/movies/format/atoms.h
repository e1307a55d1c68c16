// Atom headers: 32-bit sizes, 64-bit sizes (size 1), and size 0 meaning "to
// the end of the enclosing space". Every size is checked against the space
// that holds the atom before anything is read from it.
#pragma once

#include <lumora/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "movies/format/byte_source.h"

namespace lumora::platform::movies::format {

// One atom inside a parent held in memory.
struct AtomView {
  OSType type = 0;
  const std::uint8_t* data = nullptr;  // the payload, after the header
  std::size_t size = 0;                // payload bytes
};

// Calls `visit` for each child atom of the payload [data, data + size), in
// order, and stops at the first nonzero result, which it returns. An atom
// that overruns the payload gives kMalformedMovieErr; fewer than 8 bytes left
// at the end are accepted only when they are zero (the classic terminator).
std::int32_t ForEachChild(const std::uint8_t* data, std::size_t size,
                          const std::function<std::int32_t(const AtomView&)>& visit);

// An atom of the file's top level.
struct FileAtom {
  OSType type = 0;
  std::uint64_t offset = 0;      // of the header
  std::uint64_t headerSize = 0;  // 8 or 16
  std::uint64_t size = 0;        // header included
};

// Finds the first top-level 'moov'. kNoMovieFoundErr when the file has
// none; kMalformedMovieErr when a top-level atom overruns the file first.
std::int32_t FindMovieAtom(const ByteSource& source, FileAtom* moov);

// Common four-character codes.
inline constexpr OSType kMoov = FourCharCode("moov");
inline constexpr OSType kMdat = FourCharCode("mdat");
inline constexpr OSType kFree = FourCharCode("free");
inline constexpr OSType kSkip = FourCharCode("skip");
inline constexpr OSType kWide = FourCharCode("wide");

}  // namespace lumora::platform::movies::format
