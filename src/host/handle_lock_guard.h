// Keeps a relocatable host block locked for the guard's lifetime. A block
// that was locked already stays as it was: the guard unlocks only what it
// locked itself. A null handle is allowed and does nothing.
#pragma once

#include <lumora/types.h>

#include "host/host_ops.h"

namespace vrx {

class HandleLockGuard {
 public:
  explicit HandleLockGuard(lumora::Handle handle) : handle_(handle) {
    if (handle_ && !host::IsHandleBlockLocked(handle_)) {
      host::LockHandleBlock(handle_);
      locked_ = true;
    }
  }
  ~HandleLockGuard() {
    if (locked_) host::UnlockHandleBlock(handle_);
  }
  HandleLockGuard(const HandleLockGuard&) = delete;
  HandleLockGuard& operator=(const HandleLockGuard&) = delete;

  bool LockedHere() const { return locked_; }

 private:
  lumora::Handle handle_;
  bool locked_ = false;
};

}  // namespace vrx
