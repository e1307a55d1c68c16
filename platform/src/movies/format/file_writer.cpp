/*
 * Writes a new file front to back through one buffer that collects small pieces into large system
 * calls. CreateUnique() must come first, as it makes both the file and the buffer; Write() and
 * WriteFrom() then append, and Close() sends out what is still buffered. Bytes reach the file in
 * call order because the buffer is emptied before anything bypasses it.
 */
#include "movies/format/file_writer.h"

#include <fcntl.h>
#include <lumora/result_codes.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/faults.h"

namespace lumora::platform::movies::format {
namespace {
// Large enough for few system calls, small enough to stay in the cache
// between the reads that fill it and the write that empties it.
constexpr std::size_t kBufferSize = 1 << 20;
}  // namespace

// A used-up quota and a file grown too large count as a full disk. A missing path component is
// reported as a missing directory, since the file itself is being created.
std::int32_t ResultForWriteErrno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFullErr;
    case EACCES:
    case EPERM:
      return kPermissionErr;
    case EROFS:
      return kWriteProtectErr;
    case ENOENT:
    case ENOTDIR:
      return kDirNotFoundErr;
    default:
      return kIOErr;
  }
}

FileWriter::~FileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

std::int32_t FileWriter::CreateUnique(const std::string& prefix) {
  std::string pattern = prefix + "XXXXXX";
  // mkstemp replaces the X's in place, so it needs a writable, zero-terminated copy; the final
  // name is read back from it.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) return ResultForWriteErrno(errno);
  path_ = name.data();
  // mkstemp makes the file private; a movie is an ordinary document.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
  // Not cleared: only the filled part is ever written.
  buffer_.reset(new std::uint8_t[kBufferSize]);
  filled_ = 0;
  return kNoErr;
}

void FileWriter::Reserve(std::uint64_t size) {
  // Sizes above INT64_MAX would turn negative as an off_t.
  if (fd_ < 0 || size == 0 || size > std::uint64_t(INT64_MAX)) return;
  // Not being able to is no error: the writes allocate as they go.
  (void)::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
}

std::int32_t FileWriter::WriteOut(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // One write may take only part of the data; the loop sends the rest and repeats calls
    // interrupted by a signal.
    ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ResultForWriteErrno(errno);
    if (n == 0) return kIOErr;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return kNoErr;
}

std::int32_t FileWriter::Flush() {
  const std::size_t n = filled_;
  // Reset before writing, so after a failure a later Flush() or Close() does not send the same
  // bytes again.
  filled_ = 0;
  return WriteOut(buffer_.get(), n);
}

std::int32_t FileWriter::Write(const void* data, std::size_t size) {
  if (fd_ < 0) return kFileNotOpenErr;
  if (ShouldFail(FaultKind::kWrite)) return kDiskFullErr;
  const auto* p = static_cast<const std::uint8_t*>(data);
  // Counts bytes handed in, including those still in the buffer, so position() can be ahead of the
  // file on disk.
  position_ += size;
  if (filled_ + size <= kBufferSize) {
    if (size) std::memcpy(buffer_.get() + filled_, p, size);
    filled_ += size;
    return kNoErr;
  }
  if (std::int32_t err = Flush()) return err;
  // Pieces of at least 512 KiB skip the copy. With 900,000 bytes buffered, another 200,000 cause a
  // flush and are then buffered, while 600,000 are written directly after the flush.
  if (size >= kBufferSize / 2) return WriteOut(p, size);
  std::memcpy(buffer_.get(), p, size);
  filled_ = size;
  return kNoErr;
}

std::int32_t FileWriter::WriteFrom(const ByteSource& source, std::uint64_t offset,
                                   std::uint64_t size) {
  if (fd_ < 0) return kFileNotOpenErr;
  if (ShouldFail(FaultKind::kWrite)) return kDiskFullErr;
  while (size > 0) {
    if (filled_ == kBufferSize)
      if (std::int32_t err = Flush()) return err;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kBufferSize - filled_));
    // filled_ grows only after a complete read, so bytes from a failed one are never written out.
    if (!source.ReadAt(offset, buffer_.get() + filled_, n)) return kIOErr;
    filled_ += n;
    position_ += n;
    offset += n;
    size -= n;
  }
  return kNoErr;
}

std::int32_t FileWriter::Close() {
  if (fd_ < 0) return kFileNotOpenErr;
  std::int32_t err = Flush();
  // The descriptor is closed even if the flush failed, and the flush error takes precedence over
  // one from close.
  if (::close(fd_) != 0 && !err) err = ResultForWriteErrno(errno);
  // Keeps the destructor from closing the descriptor a second time and makes later writes return
  // kFileNotOpenErr.
  fd_ = -1;
  return err;
}

}  // namespace lumora::platform::movies::format
