#include "memory/blocks.h"

#include <lumora/result_codes.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "core/faults.h"
#include "core/ops.h"

namespace lumora::platform::memory {
namespace {

// Blocks of a few hundred kilobytes to a few megabytes (samples, pictures,
// pixel buffers) come and go all the time. By default the C heap maps each
// one of them fresh and gives it back on free, or trims the heap's top
// after a free, and the next block of the size then faults in and clears
// its pages anew. Blocks below 32 MB (the most the heap allows) are kept
// in the heap, and up to 64 MB of free space at its top stays for the next
// ones: the process keeps what it used at its peak, within that bound.
//
// The worker threads each allocate from a heap of their own, which grows a
// little at each larger block they take. Each growth is a system call that
// stops every page fault of the process while it runs (some six hundred in
// a split of a 10-node tour, and a thread faulting meanwhile stalls for up
// to milliseconds): heaps grow 64 MB at a time instead (56 such calls).
// Growing only sets address space aside; memory is taken as it is touched.
constexpr int kHeapBlocksUpTo = 32 << 20;
constexpr int kHeapKeeps = 64 << 20;
constexpr int kHeapGrowth = 64 << 20;

const bool gHeapTuned = [] {
  ::mallopt(M_MMAP_THRESHOLD, kHeapBlocksUpTo);
  ::mallopt(M_TRIM_THRESHOLD, kHeapKeeps);
  ::mallopt(M_TOP_PAD, kHeapGrowth);
  return true;
}();

OSErr gLastError = 0;

std::unordered_set<HandleBlock*>& LiveHandles() {
  static auto* set = new std::unordered_set<HandleBlock*>();
  return *set;
}

// Pointer blocks carry their size in a header before the data.
struct alignas(16) PtrHeader {
  BlockSize size;
  std::uint64_t magic;
};
constexpr std::uint64_t kPtrMagic = 0x4C554D4F52414D50ull;

std::unordered_set<char*>& LivePtrs() {
  static auto* set = new std::unordered_set<char*>();
  return *set;
}

bool AllocationFaulted() {
  return ShouldFail(FaultKind::kAlloc);
}

char* AllocBytes(BlockSize size) {
  // malloc(0) may return null; keep one byte so a zero-size block is a block.
  return static_cast<char*>(std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1));
}

Handle MakeHandle(BlockSize size, bool cleared) {
  if (size < 0) {
    gLastError = kParamErr;
    return nullptr;
  }
  if (AllocationFaulted()) {
    gLastError = kMemFullErr;
    return nullptr;
  }
  auto* block = new (std::nothrow) HandleBlock{AllocBytes(size), size, size, 0};
  if (!block || !block->data) {
    delete block;
    gLastError = kMemFullErr;
    return nullptr;
  }
  if (cleared && size > 0) std::memset(block->data, 0, static_cast<std::size_t>(size));
  LiveHandles().insert(block);
  gLastError = kNoErr;
  return &block->data;
}

Ptr MakePtr(BlockSize size, bool cleared) {
  if (size < 0) {
    gLastError = kParamErr;
    return nullptr;
  }
  if (AllocationFaulted()) {
    gLastError = kMemFullErr;
    return nullptr;
  }
  auto* raw = static_cast<char*>(std::malloc(sizeof(PtrHeader) + static_cast<std::size_t>(size)));
  if (!raw) {
    gLastError = kMemFullErr;
    return nullptr;
  }
  auto* header = reinterpret_cast<PtrHeader*>(raw);
  header->size = size;
  header->magic = kPtrMagic;
  char* p = raw + sizeof(PtrHeader);
  if (cleared && size > 0) std::memset(p, 0, static_cast<std::size_t>(size));
  LivePtrs().insert(p);
  gLastError = kNoErr;
  return p;
}

}  // namespace

void SetLastError(OSErr err) {
  gLastError = err;
}
OSErr LastError() {
  return gLastError;
}
std::size_t LiveBlockCount() {
  return LiveHandles().size() + LivePtrs().size();
}

HandleBlock* Lookup(Handle h) {
  if (!h) {
    gLastError = kNilHandleErr;
    return nullptr;
  }
  auto* block = reinterpret_cast<HandleBlock*>(h);
  if (!LiveHandles().count(block)) {
    gLastError = kMemWZErr;
    return nullptr;
  }
  return block;
}

bool IsLive(Handle h) {
  return h && LiveHandles().count(reinterpret_cast<HandleBlock*>(h)) != 0;
}

Handle NewHandleFromBytes(const void* bytes, BlockSize size) {
  Handle h = MakeHandle(size, false);
  if (h && size > 0 && bytes) std::memcpy(*h, bytes, static_cast<std::size_t>(size));
  return h;
}

bool Resize(Handle h, BlockSize size) {
  HandleBlock* block = Lookup(h);
  if (!block) return false;
  if (size < 0) {
    gLastError = kParamErr;
    return false;
  }
  if (size <= block->capacity) {
    block->size = size;
    gLastError = kNoErr;
    return true;
  }
  // A locked block may not move.
  if (block->lockCount > 0) {
    gLastError = kMemLockedErr;
    return false;
  }
  char* grown = static_cast<char*>(std::realloc(block->data, static_cast<std::size_t>(size)));
  if (!grown) {
    gLastError = kMemFullErr;
    return false;
  }
  block->data = grown;
  block->size = size;
  block->capacity = size;
  gLastError = kNoErr;
  return true;
}

bool AdoptBlock(Handle h, char* bytes, BlockSize size) {
  if (!bytes || size < 0 || !IsLive(h)) return false;
  auto* block = reinterpret_cast<HandleBlock*>(h);
  if (block->lockCount > 0) return false;
  std::free(block->data);
  block->data = bytes;
  block->size = size;
  block->capacity = size;
  return true;
}

}  // namespace lumora::platform::memory

namespace lumora::platform::ops {

using namespace lumora::platform::memory;

Handle NewHandleBlock(BlockSize size) {
  return MakeHandle(size, false);
}
Handle NewClearedHandleBlock(BlockSize size) {
  return MakeHandle(size, true);
}

void DisposeHandleBlock(Handle h) {
  if (!h) {
    SetLastError(kNoErr);
    return;
  }
  HandleBlock* block = Lookup(h);
  if (!block) return;
  LiveHandles().erase(block);
  std::free(block->data);
  delete block;
  SetLastError(kNoErr);
}

BlockSize GetHandleBlockSize(Handle h) {
  HandleBlock* block = Lookup(h);
  if (!block) return 0;
  SetLastError(kNoErr);
  return block->size;
}

void SetHandleBlockSize(Handle h, BlockSize size) {
  if (size > 0 && ShouldFail(FaultKind::kAlloc)) {
    SetLastError(kMemFullErr);
    return;
  }
  Resize(h, size);
}

void LockHandleBlock(Handle h) {
  if (HandleBlock* block = Lookup(h)) {
    block->lockCount = 1;
    SetLastError(kNoErr);
  }
}

void UnlockHandleBlock(Handle h) {
  if (HandleBlock* block = Lookup(h)) {
    block->lockCount = 0;
    SetLastError(kNoErr);
  }
}

void PinHandleBlock(Handle h) {
  LockHandleBlock(h);
}

Boolean IsHandleBlockLocked(Handle h) {
  HandleBlock* block = Lookup(h);
  if (!block) return 0;
  SetLastError(kNoErr);
  return block->lockCount > 0 ? 1 : 0;
}

Ptr AllocBlock(BlockSize size) {
  return MakePtr(size, false);
}
Ptr AllocClearedBlock(BlockSize size) {
  return MakePtr(size, true);
}

void FreeBlock(Ptr p) {
  if (!p) {
    SetLastError(kNoErr);
    return;
  }
  if (!LivePtrs().erase(p)) {
    SetLastError(kMemWZErr);
    return;
  }
  std::free(p - sizeof(PtrHeader));
  SetLastError(kNoErr);
}

BlockSize GetBlockSize(Ptr p) {
  if (!p || !LivePtrs().count(p)) {
    SetLastError(p ? kMemWZErr : kNilHandleErr);
    return 0;
  }
  SetLastError(kNoErr);
  return reinterpret_cast<PtrHeader*>(p - sizeof(PtrHeader))->size;
}

}  // namespace lumora::platform::ops
