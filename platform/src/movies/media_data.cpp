/*
 * Finds the file that holds a track's media and adds media bytes to the end of existing files.
 * ResolveMediaFile turns a data reference into a path, and AppendToFile and CopyFileRange take
 * paths and report the offset where the new bytes begin. DataRefFromHandle builds a data reference
 * model from a caller's handle. System call failures seen here are mapped to result codes by
 * ErrnoResult.
 */
#include "movies/media_data.h"

#include <fcntl.h>
#include <lumora/result_codes.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/faults.h"
#include "files/file_io.h"
#include "files/unique_descriptor.h"
#include "memory/blocks.h"
#include "movies/file_bridge.h"
#include "movies/format/movie_file.h"
#include "movies/movie_objects.h"

namespace lumora::platform::movies {
namespace {

constexpr OSType kAlias = FourCharCode("alis");

OSErr ErrnoResult(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFoundErr;
    case EACCES:
    case EPERM:
      return kPermissionErr;
    case ENOSPC:
      return kDiskFullErr;
    case EROFS:
      return kWriteProtectErr;
    case EMFILE:
    case ENFILE:
      return kTooManyFilesOpenErr;
    default:
      return kIOErr;
  }
}

// Loops because pwrite may write less than asked: if 60 of 100 bytes go out, the next call writes
// 40 at a position 60 further on. An interrupted call is simply repeated.
OSErr WriteAll(int fd, const std::uint8_t* p, std::size_t n, std::int64_t at) {
  if (ShouldFail(FaultKind::kWrite)) return kIOErr;
  files::NoteFileChange(fd);
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, at);
    if (w < 0) {
      if (errno == EINTR) continue;
      return ErrnoResult(errno);
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    at += w;
  }
  return kNoErr;
}

std::int64_t EndOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

}  // namespace

// Indexes count from 1. The self-reference flag is tested before the type, so a flagged reference
// yields the movie's own path whatever its type or data.
OSErr ResolveMediaFile(const MovieInstance& movie, const TrackModel& track,
                       std::uint32_t dataRefIndex, std::string* path) {
  const auto& refs = track.media.dataRefs;
  if (dataRefIndex == 0 || dataRefIndex > refs.size()) return kInvalidDataRefErr;
  const DataRefModel& ref = refs[dataRefIndex - 1];
  if (ref.flags & 1) {
    if (movie.filePath.empty()) return kCouldNotResolveDataRefErr;
    *path = movie.filePath;
    return kNoErr;
  }
  if (ref.type == kAlias) return AliasTargetPath(ref.data, path);
  // A movie without a file can still follow an alias, handled above, or a 'url ' reference.
  if (movie.filePath.empty() && ref.type != FourCharCode("url ")) return kCouldNotResolveDataRefErr;
  return static_cast<OSErr>(
      format::SelfAndFileUrlResolver(movie.filePath)(track, dataRefIndex, path));
}

OSErr AppendToFile(const std::string& path, const void* bytes, std::size_t size,
                   std::int64_t* offset) {
  // Opened without O_CREAT, so the file must already exist; a missing one gives kFileNotFoundErr.
  files::UniqueDescriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd.ok()) return ErrnoResult(errno);
  const std::int64_t end = EndOf(fd.get());
  if (end < 0) return kIOErr;
  if (OSErr err = WriteAll(fd.get(), static_cast<const std::uint8_t*>(bytes), size, end))
    return err;
  *offset = end;
  return kNoErr;
}

// Both files must exist. The start position is stored in at before any byte is copied, so it is
// set even when the copy then fails.
OSErr CopyFileRange(const std::string& from, std::int64_t offset, std::int64_t size,
                    const std::string& to, std::int64_t* at) {
  if (offset < 0 || size < 0) return kParamErr;
  files::UniqueDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.ok()) return ErrnoResult(errno);
  files::UniqueDescriptor out(::open(to.c_str(), O_WRONLY | O_CLOEXEC));
  if (!out.ok()) return ErrnoResult(errno);
  const std::int64_t inEnd = EndOf(in.get());
  // Subtracting avoids overflow in offset + size. An offset past the end makes the difference
  // negative, so even an empty range fails there: with 100 bytes and offset 120, 0 > -20.
  if (inEnd < 0 || size > inEnd - offset) return kEOFErr;
  std::int64_t end = EndOf(out.get());
  if (end < 0) return kIOErr;
  *at = end;
  if (size == 0) return kNoErr;
  // One write for the fault hook, as a write of the same bytes would be.
  if (ShouldFail(FaultKind::kWrite)) return kIOErr;
  return files::CopyBetween(in.get(), offset, out.get(), end, size);
}

// Copies the handle's bytes, so the model does not depend on the block afterwards. Flags of 0 mean
// the result is never a self-reference, and out is left untouched when false is returned.
bool DataRefFromHandle(Handle dataRef, OSType type, DataRefModel* out) {
  if (!dataRef || type == 0) return false;
  memory::HandleBlock* block = memory::Lookup(dataRef);
  if (!block) return false;
  out->type = type;
  out->flags = 0;
  out->data.assign(block->data, block->data + block->size);
  return true;
}

}  // namespace lumora::platform::movies
