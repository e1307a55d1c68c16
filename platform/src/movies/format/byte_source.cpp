/*
 * Supplies exact reads at an offset from memory or from a file: a read either delivers all n bytes
 * or returns false. Neither source keeps a read position, so reads may come in any order. A
 * FileSource must be opened first; its size is taken then and bounds later reads.
 */
#include "movies/format/byte_source.h"

#include <fcntl.h>
#include <lumora/result_codes.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumora::platform::movies::format {

bool MemorySource::ReadAt(std::uint64_t offset, void* dst, std::size_t n) const {
  // Checking offset first keeps the subtraction from wrapping, and offset + n, which could
  // overflow, is never formed. With size 12 and offset 10, n = 3 fails because 3 > 2.
  if (offset > size_ || n > size_ - offset) return false;
  if (n) std::memcpy(dst, data_ + offset, n);
  return true;
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

std::int32_t ResultForOpenErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kFileNotFoundErr;
    case EACCES:
    case EPERM:
      return kPermissionErr;
    case EMFILE:
    case ENFILE:
      return kTooManyFilesOpenErr;
    default:
      return kIOErr;
  }
}

std::int32_t FileSource::Open(const std::string& path) {
  // Opening again replaces the earlier file, whose descriptor would otherwise leak.
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return ResultForOpenErrno(errno);
  struct stat st;
  if (::fstat(fd_, &st) != 0) return kIOErr;
  if (!S_ISREG(st.st_mode)) return kFileNotFoundErr;
  size_ = static_cast<std::uint64_t>(st.st_size);
  return kNoErr;
}

bool FileSource::ReadAt(std::uint64_t offset, void* dst, std::size_t n) const {
  if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
  auto* p = static_cast<std::uint8_t*>(dst);
  while (n > 0) {
    // pread may deliver less than asked, so the loop continues from where it stopped; a result of
    // 0 means the file is now shorter than when it was opened.
    ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    offset += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace lumora::platform::movies::format
