/*
 * Walks atoms in two settings: the children of a payload in memory, handed one by one to a
 * callback, and the top level of a file, where only headers are read until the movie atom turns
 * up. Both loops decode the size forms alike and check each size against the space left before
 * stepping over the atom.
 */
#include "movies/format/atoms.h"

#include <lumora/result_codes.h>

#include "movies/format/big_endian.h"

namespace lumora::platform::movies::format {

std::int32_t ForEachChild(const std::uint8_t* data, std::size_t size,
                          const std::function<std::int32_t(const AtomView&)>& visit) {
  std::size_t pos = 0;
  while (pos < size) {
    std::size_t left = size - pos;
    if (left < 8) {
      for (std::size_t i = pos; i < size; ++i)
        if (data[i] != 0) return kMalformedMovieErr;
      return kNoErr;
    }
    std::uint64_t atomSize = LoadU32(data + pos);
    OSType type = LoadU32(data + pos + 4);
    std::size_t header = 8;
    if (atomSize == 1) {
      if (left < 16) return kMalformedMovieErr;
      atomSize = std::uint64_t(LoadU32(data + pos + 8)) << 32 | LoadU32(data + pos + 12);
      header = 16;
    } else if (atomSize == 0) {
      // A zero size word with a zero type is the terminator of a list.
      if (type == 0) return kNoErr;
      // A zero size with a real type takes the rest of the payload, which makes this the last
      // child.
      atomSize = left;
    }
    // Without the lower bound, a size of 4 would make the payload length wrap below zero. It also
    // makes each step at least 8 bytes, so the loop must end.
    if (atomSize < header || atomSize > left) return kMalformedMovieErr;
    AtomView view{type, data + pos + header, static_cast<std::size_t>(atomSize) - header};
    if (std::int32_t err = visit(view)) return err;
    pos += static_cast<std::size_t>(atomSize);
  }
  return kNoErr;
}

std::int32_t FindMovieAtom(const ByteSource& source, FileAtom* moov) {
  const std::uint64_t fileSize = source.size();
  std::uint64_t pos = 0;
  while (pos < fileSize) {
    std::uint64_t left = fileSize - pos;
    // Unlike in ForEachChild, a short tail is not inspected: it cannot hold a header, so the
    // search ends without a movie.
    if (left < 8) return kNoMovieFoundErr;
    std::uint8_t h[16];
    if (!source.ReadAt(pos, h, 8)) return kIOErr;
    std::uint64_t atomSize = LoadU32(h);
    OSType type = LoadU32(h + 4);
    std::uint64_t header = 8;
    if (atomSize == 1) {
      if (left < 16) return kMalformedMovieErr;
      if (!source.ReadAt(pos + 8, h + 8, 8)) return kIOErr;
      atomSize = std::uint64_t(LoadU32(h + 8)) << 32 | LoadU32(h + 12);
      header = 16;
    } else if (atomSize == 0) {
      atomSize = left;  // to the end of the file (an 'mdat' being written)
    }
    // A 100-byte file whose first atom claims 120 bytes stops here, before its type is looked at.
    if (atomSize < header || atomSize > left) return kMalformedMovieErr;
    if (type == kMoov) {
      *moov = FileAtom{type, pos, header, atomSize};
      return kNoErr;
    }
    pos += atomSize;
  }
  return kNoMovieFoundErr;
}

}  // namespace lumora::platform::movies::format
