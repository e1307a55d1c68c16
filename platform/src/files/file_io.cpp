#include "files/file_io.h"

#include <lumora/result_codes.h>
#include <unistd.h>

#include <cerrno>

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

OSErr WriteAt(int fd, const void* data, std::size_t size, std::int64_t offset,
              std::size_t* written) {
  if (written) *written = 0;
  if (size == 0) return kNoErr;
  if (offset < 0) return kPositionErr;
  if (ShouldFail(FaultKind::kWrite)) return kDiskFullErr;
  const auto* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = done;
      return ResultForErrno(errno);
    }
    if (n == 0) {
      if (written) *written = done;
      return kDiskFullErr;
    }
    done += static_cast<std::size_t>(n);
  }
  if (written) *written = done;
  return kNoErr;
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
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (got) *got = done;
  return done < size ? static_cast<OSErr>(kEOFErr) : static_cast<OSErr>(kNoErr);
}

}  // namespace lumora::platform::files
