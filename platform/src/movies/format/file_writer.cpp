#include "movies/format/file_writer.h"

#include <lumora/result_codes.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/faults.h"

namespace lumora::platform::movies::format {
namespace {
constexpr std::size_t kBufferSize = 1 << 20;
}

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
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) return ResultForWriteErrno(errno);
  path_ = name.data();
  // mkstemp makes the file private; a movie is an ordinary document.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
  buffer_.reserve(kBufferSize);
  return kNoErr;
}

std::int32_t FileWriter::WriteOut(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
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
  std::int32_t err = WriteOut(buffer_.data(), buffer_.size());
  buffer_.clear();
  return err;
}

std::int32_t FileWriter::Write(const void* data, std::size_t size) {
  if (fd_ < 0) return kFileNotOpenErr;
  if (ShouldFail(FaultKind::kWrite)) return kDiskFullErr;
  const auto* p = static_cast<const std::uint8_t*>(data);
  position_ += size;
  if (buffer_.size() + size <= kBufferSize) {
    buffer_.insert(buffer_.end(), p, p + size);
    return kNoErr;
  }
  if (std::int32_t err = Flush()) return err;
  if (size >= kBufferSize / 2) return WriteOut(p, size);
  buffer_.insert(buffer_.end(), p, p + size);
  return kNoErr;
}

std::int32_t FileWriter::Close() {
  if (fd_ < 0) return kFileNotOpenErr;
  std::int32_t err = Flush();
  if (::close(fd_) != 0 && !err) err = ResultForWriteErrno(errno);
  fd_ = -1;
  return err;
}

}  // namespace lumora::platform::movies::format
