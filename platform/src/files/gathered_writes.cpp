#include "files/gathered_writes.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "files/file_io.h"

namespace lumora::platform::files {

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
    const std::size_t n = std::min(size, room);
    std::memcpy(bytes_.get() + (end_ - window_), p, n);
    end_ += std::int64_t(n);
    p += n;
    size -= n;
    if (end_ == window_ + std::int64_t(kWindow)) {
      if (OSErr err = Flush(fd)) return err;
      window_ = start_ = end_;
    }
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
