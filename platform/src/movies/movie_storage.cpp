/*
 * Prepares a movie atom for a given target file and appends it to an open file. Encoding puts
 * changed data references into the live model for a moment, so the movie must not be used
 * elsewhere until it returns. Appending walks the top-level atoms from offset 0, patches headers
 * in place, and then writes the new atom at the end of the file.
 */
#include "movies/movie_storage.h"

#include <lumora/result_codes.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "files/file_io.h"
#include "movies/file_bridge.h"
#include "movies/format/movie_file.h"
#include "movies/media_data.h"
#include "movies/movie_objects.h"

namespace lumora::platform::movies {
namespace {

constexpr OSType kAlias = FourCharCode("alis");

std::uint32_t LoadU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void StoreU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}

OSErr WriteBytes(int fd, const void* p, std::size_t n, std::int64_t at) {
  std::size_t written = 0;
  return files::WriteAt(fd, p, n, at, &written);
}

}  // namespace

std::int32_t EncodeMovieForFile(MovieInstance& movie, const std::string& targetPath, Bytes* atom) {
  movie.RefreshDuration();
  // Only the data references differ from the movie as it is: swap them in
  // for the encoding and back, rather than copying every sample table.
  std::vector<std::vector<DataRefModel>> kept;
  kept.reserve(movie.model.tracks.size());
  Bytes ownAlias;  // made once, when a self-reference must leave its file
  for (TrackModel& t : movie.model.tracks) {
    // The changes go into a copy because ResolveMediaFile is handed the track itself, whose
    // references should stay as they were until the whole list is done.
    std::vector<DataRefModel> refs = t.media.dataRefs;
    for (std::size_t i = 0; i < refs.size(); ++i) {
      DataRefModel& ref = refs[i];
      std::string path;
      // Reference indexes count from 1. One that cannot be resolved is written as it stands.
      if (ResolveMediaFile(movie, t, std::uint32_t(i + 1), &path) != kNoErr) continue;
      if (!targetPath.empty() && SameFile(path, targetPath)) {
        ref = DataRefModel{kAlias, 1, {}};
      } else if (ref.flags & 1) {
        if (ownAlias.empty()) ownAlias = AliasRecordForPath(movie.filePath);
        if (!ownAlias.empty()) ref = DataRefModel{kAlias, 0, ownAlias};
      }
    }
    kept.push_back(std::exchange(t.media.dataRefs, std::move(refs)));
  }
  const std::int32_t err = format::EncodeMovieAtom(movie.model, atom);
  // The original references go back by position, whether or not the encoding succeeded.
  for (std::size_t i = 0; i < kept.size(); ++i)
    movie.model.tracks[i].media.dataRefs = std::move(kept[i]);
  return err;
}

Bytes OpenMediaHeader() {
  Bytes h(16, 0);
  StoreU32(h.data(), 8);
  StoreU32(h.data() + 4, FourCharCode("wide"));
  StoreU32(h.data() + 8, 0);
  StoreU32(h.data() + 12, FourCharCode("mdat"));
  return h;
}

OSErr AppendMovieToFile(int fd, const Bytes& movieAtom) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return files::ResultForErrno(errno);
  const std::int64_t end = st.st_size;
  // Walk the top-level atoms. Only headers are read; a size that runs past
  // the end stops the walk (what follows is not ours to fix).
  std::int64_t at = 0, previous = -1;
  OSType previousType = 0;
  while (at + 8 <= end) {
    std::uint8_t head[16];
    std::size_t got = 0;
    if (OSErr err = files::ReadAt(fd, head, 8, at, &got)) return err;
    std::uint64_t size = LoadU32(head);
    const OSType type = LoadU32(head + 4);
    // Size 1 means that a 64-bit size follows the type. It counts its own 16 header bytes, so a
    // smaller value is malformed and ends the walk.
    if (size == 1) {
      if (at + 16 > end) break;
      if (OSErr err = files::ReadAt(fd, head + 8, 8, at + 8, &got)) return err;
      size = std::uint64_t(LoadU32(head + 8)) << 32 | LoadU32(head + 12);
      if (size < 16) break;
    } else if (size == 0) {
      if (type != FourCharCode("mdat")) break;
      // Measured from the start of the atom, header included, as atom sizes are.
      const std::uint64_t real = std::uint64_t(end - at);
      if (real <= 0xFFFFFFFFu) {
        std::uint8_t fixed[4];
        StoreU32(fixed, std::uint32_t(real));
        if (OSErr err = WriteBytes(fd, fixed, 4, at)) return err;
      } else if (previousType == FourCharCode("wide") && previous + 8 == at) {
        // The 'wide' atom in front makes room for a 64-bit size.
        std::uint8_t big[16];
        // The merged atom starts 8 bytes earlier, at the 'wide' atom. With 'mdat' at 8 in a file
        // of 5,000,000,008 bytes, real is 5,000,000,000 and total 5,000,000,008, written at 0. The
        // new 16-byte header ends where the old one did, so the media bytes keep their offsets.
        const std::uint64_t total = real + 8;
        StoreU32(big, 1);
        StoreU32(big + 4, FourCharCode("mdat"));
        StoreU32(big + 8, std::uint32_t(total >> 32));
        StoreU32(big + 12, std::uint32_t(total));
        if (OSErr err = WriteBytes(fd, big, 16, previous)) return err;
      } else {
        return kFileTooLargeErr;
      }
      break;
    } else if (size < 8) {
      break;
    }
    if (type == FourCharCode("moov")) {
      // Only the type changes; the size and the offsets of everything after it stay the same.
      const std::uint32_t freeType = FourCharCode("free");
      std::uint8_t t[4];
      StoreU32(t, freeType);
      if (OSErr err = WriteBytes(fd, t, 4, at + 4)) return err;
    }
    if (std::uint64_t(end - at) < size) break;
    previous = at;
    previousType = type;
    at += std::int64_t(size);
  }
  // The patches above overwrite bytes inside the file and do not lengthen it, so the end measured
  // at the start still holds.
  return WriteBytes(fd, movieAtom.data(), movieAtom.size(), end);
}

}  // namespace lumora::platform::movies
