// Relocatable handles and pointer blocks of the platform.
//
// A handle is the address of a master pointer: *h is the data. The master
// pointer is the first member of a HandleBlock, so the handle is also the
// block's address. Every live handle and pointer is tracked, so that a stale
// or foreign one is refused with a memory error instead of corrupting memory.
#pragma once

#include <lumora/types.h>

#include <cstddef>
#include <cstdint>

namespace lumora::platform::memory {

struct HandleBlock {
  char* data;  // must stay first: Handle == &block->data
  BlockSize size;
  BlockSize capacity;
  int lockCount;
};

// The block behind a live handle, or nullptr (and LastMemoryError set).
HandleBlock* Lookup(Handle h);
bool IsLive(Handle h);

// Internal helpers for other families: no fault hooks, no error recording.
Handle NewHandleFromBytes(const void* bytes, BlockSize size);
bool Resize(Handle h, BlockSize size);
// Makes `bytes` (from malloc, `size` of them) the block of an unlocked
// handle, freeing the block it had: a relocatable block may move while it
// is unlocked. False, and nothing changed (the bytes still the caller's),
// for a locked or unknown handle.
bool AdoptBlock(Handle h, char* bytes, BlockSize size);

void SetLastError(OSErr err);
OSErr LastError();
std::size_t LiveBlockCount();

}  // namespace lumora::platform::memory
