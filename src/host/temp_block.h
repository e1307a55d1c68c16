// A host pointer block owned for a scope and freed by the destructor.
#pragma once

#include <lumora/result_codes.h>
#include <lumora/types.h>

#include <cstdint>

#include "host/host_ops.h"
#include "host/result_code.h"

namespace vrx {

// What a failed allocation throws: the host's last memory error, or -108
// when the host reports none.
inline void ThrowAllocationFailure(lumora::OSErr lastMemoryError) {
  ThrowResult(lastMemoryError != 0 ? lastMemoryError : lumora::kMemFullErr);
}

class TempBlock {
 public:
  // A block of size bytes, zeroed when cleared. When the allocation fails the
  // block is null, or, with throwOnFailure, the failure is thrown.
  TempBlock(lumora::BlockSize size, bool throwOnFailure, bool cleared)
      : block_(cleared ? host::AllocClearedBlock(size) : host::AllocBlock(size)) {
    if (!block_ && throwOnFailure) ThrowAllocationFailure(host::LastMemoryError());
  }
  ~TempBlock() {
    if (block_) host::FreeBlock(block_);
  }
  TempBlock(const TempBlock&) = delete;
  TempBlock& operator=(const TempBlock&) = delete;

  lumora::Ptr Get() const { return block_; }
  template <class T>
  T* As() const {
    return reinterpret_cast<T*>(block_);
  }
  explicit operator bool() const { return block_ != nullptr; }

 private:
  lumora::Ptr block_;
};

}  // namespace vrx
