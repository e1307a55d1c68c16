// An open file descriptor, closed when it goes out of scope.
#pragma once

#include <unistd.h>

namespace lumora::platform::files {

class UniqueDescriptor {
 public:
  explicit UniqueDescriptor(int fd) : fd_(fd) {}
  ~UniqueDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueDescriptor(const UniqueDescriptor&) = delete;
  UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace lumora::platform::files
