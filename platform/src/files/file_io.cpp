/*
 * Moves bytes between descriptors and memory, or between two descriptors, at explicit offsets, and
 * turns errno into result codes. The loops carry on after short transfers and interrupted calls
 * until the request is complete, fails or meets the end of the file. WriteAt combines the fault
 * hook, the change note and the writing; BeginWrite and WriteAllAt offer the same steps apart.
 * CopyBetween tries the kernel first and falls back to a buffer.
 */
#include "files/file_io.h"

#include <lumora/result_codes.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/faults.h"

namespace lumora::platform::files {

OSErr ResultForErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kFileNotFoundErr;
    case EEXIST:
      return kDuplicateNameErr;
    case EACCES:
    case EPERM:
      return kPermissionErr;
    case EROFS:
      return kWriteProtectErr;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFullErr;
    case EMFILE:
    case ENFILE:
      return kTooManyFilesOpenErr;
    case ENAMETOOLONG:
      return kBadNameErr;
    case ENOMEM:
      return kMemFullErr;
    case EBADF:
      return kBadFileRefErr;
    case EINVAL:
      return kParamErr;
    case EBUSY:
    case ETXTBSY:
      return kFileBusyErr;
    default:
      return kIOErr;
  }
}

OSErr WriteAllAt(int fd, const void* data, std::size_t size, std::int64_t offset,
                 std::size_t* written) {
  if (written) *written = 0;
  if (offset < 0) return kPositionErr;
  const auto* p = static_cast<const char*>(data);
  std::size_t done = 0;
  // Each round continues behind the bytes already written: if 6 of 10 bytes go out first, the next
  // call writes 4 at offset + 6.
  while (done < size) {
    const ssize_t n = ::pwrite(fd, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = done;
      return ResultForErrno(errno);
    }
    // Without this exit, a call that makes no progress would repeat forever.
    if (n == 0) {
      if (written) *written = done;
      return kDiskFullErr;
    }
    done += static_cast<std::size_t>(n);
  }
  if (written) *written = done;
  return kNoErr;
}

OSErr BeginWrite(const FileIdentity& identity) {
  // The hook is asked before the change is noted, so a write it refuses does not raise the change
  // count.
  if (ShouldFail(FaultKind::kWrite)) return kDiskFullErr;
  NoteFileChange(identity);
  return kNoErr;
}

OSErr WriteAt(int fd, const void* data, std::size_t size, std::int64_t offset, std::size_t* written,
              const FileIdentity* identity) {
  if (written) *written = 0;
  // An empty write succeeds at once, whatever its offset, without asking the fault hook or noting
  // a change.
  if (size == 0) return kNoErr;
  if (offset < 0) return kPositionErr;
  if (ShouldFail(FaultKind::kWrite)) return kDiskFullErr;
  if (identity)
    NoteFileChange(*identity);
  else
    NoteFileChange(fd);
  return WriteAllAt(fd, data, size, offset, written);
}

OSErr ReadAt(int fd, void* data, std::size_t size, std::int64_t offset, std::size_t* got) {
  if (got) *got = 0;
  if (offset < 0) return kPositionErr;
  auto* p = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (got) *got = done;
      return ResultForErrno(errno);
    }
    // Zero means the end of the file. If 100 bytes are asked for and 60 are there, `got` becomes
    // 60 and the result is kEOFErr, with those 60 bytes valid in `data`.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (got) *got = done;
  return done < size ? static_cast<OSErr>(kEOFErr) : static_cast<OSErr>(kNoErr);
}

namespace {

// The kernel copies at most about 2 GB per call.
constexpr std::int64_t kKernelPiece = std::int64_t(1) << 30;
constexpr std::size_t kBufferPiece = std::size_t(1) << 20;

// Errors after which the buffered copy is worth trying. If the descriptor itself is at fault,
// pread or pwrite reports it there.
bool KernelCannotCopy(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EBADF || error == ETXTBSY || error == EPERM;
}

OSErr CopyThroughBuffer(int in, std::int64_t inOffset, int out, std::int64_t outOffset,
                        std::int64_t size) {
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(size, kBufferPiece)));
  while (size > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(size, kBufferPiece));
    // A piece must be read in full before it is written, so a source that ends inside a piece
    // gives kEOFErr with none of that piece written.
    if (OSErr err = ReadAt(in, buffer.data(), n, inOffset, nullptr)) return err;
    std::size_t done = 0;
    while (done < n) {
      // Written directly instead of through WriteAt, since CopyBetween has already noted the
      // change and leaves the fault hook to its caller.
      const ssize_t w = ::pwrite(out, buffer.data() + done, n - done,
                                 static_cast<off_t>(outOffset + std::int64_t(done)));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return ResultForErrno(errno);
      if (w == 0) return kDiskFullErr;
      done += static_cast<std::size_t>(w);
    }
    inOffset += std::int64_t(n);
    outOffset += std::int64_t(n);
    size -= std::int64_t(n);
  }
  return kNoErr;
}

}  // namespace

OSErr CopyBetween(int in, std::int64_t inOffset, int out, std::int64_t outOffset,
                  std::int64_t size) {
  if (inOffset < 0 || outOffset < 0 || size < 0) return kPositionErr;
  // Noted once, before the first byte moves; this also covers the buffered copy.
  if (size > 0) NoteFileChange(out);
  while (size > 0) {
    // The kernel advances these copies rather than the descriptors' file positions. The real
    // offsets move by n after success, so a retry or the fallback starts exactly where the copied
    // bytes end.
    loff_t from = inOffset, to = outOffset;
    const ssize_t n = ::copy_file_range(in, &from, out, &to,
                                        static_cast<std::size_t>(std::min(size, kKernelPiece)), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Nothing of this piece was copied: the rest goes the long way.
      if (KernelCannotCopy(errno)) return CopyThroughBuffer(in, inOffset, out, outOffset, size);
      return ResultForErrno(errno);
    }
    // The source ended with bytes still owed; what was copied so far stays in `out`.
    if (n == 0) return kEOFErr;
    inOffset += n;
    outOffset += n;
    size -= n;
  }
  return kNoErr;
}

}  // namespace lumora::platform::files
