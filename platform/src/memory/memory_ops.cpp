// Memory queries, byte moves and the handle utilities.
#include <sys/sysinfo.h>

#include <cstring>
#include <string>

#include <lumora/result_codes.h>

#include "core/faults.h"
#include "core/ops.h"
#include "memory/blocks.h"

namespace lumora::platform::ops {

using namespace lumora::platform::memory;

OSErr LastMemoryError() { return LastError(); }

BlockSize FreeMemoryAvailable() {
  // Zero is a valid forced value, so a test can report no free memory; a negative one means the
  // system is asked.
  const std::int64_t forced = ReportedFreeMemoryOverride();
  if (forced >= 0) return forced;
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // The counts from sysinfo are in units of mem_unit bytes, so the sum must be multiplied to give
  // bytes.
  return static_cast<BlockSize>(info.freeram + info.bufferram) * info.mem_unit;
}

// The ranges may overlap, which is why this is memmove. A null pointer or a count of zero or less
// does nothing.
void CopyBytes(const void* source, void* destination, BlockSize count) {
  if (count > 0 && source && destination)
    std::memmove(destination, source, static_cast<std::size_t>(count));
}

void MoveBytes(const void* source, void* destination, BlockSize count) {
  CopyBytes(source, destination, count);
}

// The copy is sized by the logical size, not the capacity, and starts unlocked whatever the lock
// state of the original.
Handle DuplicateHandleBlock(Handle h) {
  HandleBlock* block = Lookup(h);
  if (!block) return nullptr;
  Handle copy = NewHandleBlock(block->size);
  if (copy && block->size > 0) std::memcpy(*copy, block->data, static_cast<std::size_t>(block->size));
  return copy;
}

// For a bad handle the size query gives 0, and the insertion then looks the handle up again and
// returns the error.
OSErr AppendBytesToHandle(const void* bytes, BlockSize count, Handle h) {
  return InsertBytesInHandle(h, GetHandleBlockSize(h), bytes, count);
}

OSErr DeleteBytesInHandle(Handle h, BlockSize offset, BlockSize count) {
  HandleBlock* block = Lookup(h);
  if (!block) return LastError();
  if (offset < 0 || count < 0 || offset > block->size) {
    SetLastError(kParamErr);
    return kParamErr;
  }
  // A count past the end is cut to what is there: size 10, offset 7 and count 5 delete 3 bytes.
  // Subtracting avoids the overflow that offset + count could have.
  if (count > block->size - offset) count = block->size - offset;
  std::memmove(block->data + offset, block->data + offset + count,
               static_cast<std::size_t>(block->size - offset - count));
  // Only the size shrinks. The capacity stays, so the data does not move, a locked handle can be
  // edited and later growth can reuse the room.
  block->size -= count;
  SetLastError(kNoErr);
  return kNoErr;
}

OSErr InsertBytesInHandle(Handle h, BlockSize offset, const void* bytes, BlockSize count) {
  HandleBlock* block = Lookup(h);
  if (!block) return LastError();
  if (offset < 0 || count < 0 || offset > block->size || (count > 0 && !bytes)) {
    SetLastError(kParamErr);
    return kParamErr;
  }
  // Resize has no fault hook of its own, so a simulated allocation failure is raised here, before
  // anything changes.
  if (count > 0 && ShouldFail(FaultKind::kAlloc)) {
    SetLastError(kMemFullErr);
    return kMemFullErr;
  }
  const BlockSize old = block->size;
  // The source may lie inside the block itself; keep a copy across the move.
  const bool inside = bytes >= block->data && bytes < block->data + block->capacity;
  std::string saved;
  if (inside) saved.assign(static_cast<const char*>(bytes), static_cast<std::size_t>(count));
  // Growth may move the data but not the HandleBlock, so block stays valid while block->data must
  // be read afresh below. On failure the contents are as before.
  if (!Resize(h, old + count)) return LastError();
  // The tail moves up before the new bytes are written, or they would overwrite it.
  std::memmove(block->data + offset + count, block->data + offset,
               static_cast<std::size_t>(old - offset));
  std::memcpy(block->data + offset, inside ? saved.data() : bytes, static_cast<std::size_t>(count));
  SetLastError(kNoErr);
  return kNoErr;
}

// Any negative number becomes -1, which turns the override off.
void SetReportedFreeMemory(BlockSize bytes) { SetReportedFreeMemoryOverride(bytes < 0 ? -1 : bytes); }

BlockSize CountLiveBlocks() { return static_cast<BlockSize>(LiveBlockCount()); }

}  // namespace lumora::platform::ops
