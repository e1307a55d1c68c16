#include "files/gathered_writes.h"

#include <lumora/result_codes.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "files/file_io.h"

namespace lumora::platform::files {

namespace {

// Writes `first` and then `second` at `offset`, as one run.
OSErr WriteBothAt(int fd, const char* first, std::size_t firstSize, const char* second,
                  std::size_t secondSize, std::int64_t offset) {
  iovec parts[2] = {{const_cast<char*>(first), firstSize}, {const_cast<char*>(second), secondSize}};
  iovec* next = parts;
  int count = 2;
  while (count > 0) {
    if (next->iov_len == 0) {
      ++next;
      --count;
      continue;
    }
    const ssize_t n = ::pwritev(fd, next, count, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ResultForErrno(errno);
    }
    if (n == 0) return kDiskFullErr;
    offset += n;
    for (std::size_t left = std::size_t(n); left > 0;) {
      const std::size_t used = std::min(left, next->iov_len);
      next->iov_base = static_cast<char*>(next->iov_base) + used;
      next->iov_len -= used;
      left -= used;
      if (next->iov_len == 0 && left > 0) {
        ++next;
        --count;
      }
    }
  }
  return kNoErr;
}

}  // namespace

std::unique_ptr<GatheredWrites> GatheredWrites::Make() {
  std::unique_ptr<GatheredWrites> gathered(new (std::nothrow) GatheredWrites);
  if (!gathered) return nullptr;
  gathered->bytes_.reset(new (std::nothrow) char[kWindow]);
  if (!gathered->bytes_) return nullptr;
  return gathered;
}

OSErr GatheredWrites::Add(int fd, std::int64_t offset, const void* data, std::size_t size) {
  if (!Empty() && offset != end_) {
    if (OSErr err = Flush(fd)) return err;
  }
  if (Empty()) {
    window_ = offset - offset % std::int64_t(kWindow);
    start_ = end_ = offset;
  }
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const std::size_t room = std::size_t(window_ + std::int64_t(kWindow) - end_);
    if (size < room) {
      std::memcpy(bytes_.get() + (end_ - window_), p, size);
      end_ += std::int64_t(size);
      break;
    }
    // These bytes end the window: the run and they go to the kernel in one
    // call, they from where they are (a copy of them would serve nothing).
    const std::int64_t at = start_;
    const char* run = bytes_.get() + (start_ - window_);
    const auto runSize = std::size_t(end_ - start_);
    end_ += std::int64_t(room);
    window_ = start_ = end_;
    if (OSErr err = WriteBothAt(fd, run, runSize, p, room, at)) return err;
    p += room;
    size -= room;
  }
  return kNoErr;
}

OSErr GatheredWrites::Flush(int fd) {
  if (Empty()) return kNoErr;
  const std::int64_t at = start_;
  const std::size_t size = std::size_t(end_ - start_);
  start_ = end_;
  return WriteAllAt(fd, bytes_.get() + (at - window_), size, at, nullptr);
}

}  // namespace lumora::platform::files
