// Whole-buffer reads and writes at an offset of a descriptor, and the result
// code of a failed system call. Shared by the file operations and the data
// handlers; writes honour the write fault hook.
#pragma once

#include <lumora/types.h>

#include <cstddef>
#include <cstdint>

#include "files/file_changes.h"

namespace lumora::platform::files {

// The result code for errno after a failed open, create, read or write.
OSErr ResultForErrno(int error);

// Writes all `size` bytes at `offset` (retrying short writes). A write the
// fault hook picks fails with kDiskFullErr before anything is written, as a
// full disk would. `written` gets the bytes written, also on failure. The
// change is noted for watched files (file_changes.h), by the file's
// identity when the caller knows it, else by the descriptor.
OSErr WriteAt(int fd, const void* data, std::size_t size, std::int64_t offset, std::size_t* written,
              const FileIdentity* identity = nullptr);

// The parts of WriteAt for writes that reach the kernel later (gathered
// ones): the fault hook's count and the note of the change, when the write
// is made; all the bytes at `offset`, when they are written.
OSErr BeginWrite(const FileIdentity& identity);
OSErr WriteAllAt(int fd, const void* data, std::size_t size, std::int64_t offset,
                 std::size_t* written);

// Reads up to `size` bytes at `offset`; kEOFErr when fewer were there.
OSErr ReadAt(int fd, void* data, std::size_t size, std::int64_t offset, std::size_t* got);

// Copies `size` bytes of `in` at `inOffset` to `out` at `outOffset` inside the
// kernel (copy_file_range: no trip through our memory), or through a buffer
// where the kernel cannot (another file system, an older kernel). Neither
// descriptor's file position moves. kEOFErr when `in` ends first; the fault
// hook is the caller's, who knows what one write means to it. The change of
// `out` is noted as a write's is.
OSErr CopyBetween(int in, std::int64_t inOffset, int out, std::int64_t outOffset,
                  std::int64_t size);

}  // namespace lumora::platform::files
