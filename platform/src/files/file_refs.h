// The table of open data forks: file reference numbers (int16, from 1) and
// the descriptor, path, permission and mark behind each. A number that was
// handed out and closed answers kFileNotOpenErr until it is reused; one that
// was never handed out answers kBadFileRefErr.
#pragma once

#include <lumora/types.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "files/file_changes.h"
#include "files/gathered_writes.h"

namespace lumora::platform::files {

struct OpenFile {
  int fd = -1;
  std::string path;
  bool canRead = false;
  bool canWrite = false;
  std::int64_t mark = 0;
  dev_t device = 0;
  ino_t inode = 0;
  // Writes not given to the kernel yet, and the failure of writing some of
  // them found when no operation of this fork was there to answer it: the
  // fork's next operation answers it.
  std::unique_ptr<GatheredWrites> gathered;
  OSErr deferredError = 0;

  FileIdentity identity() const { return FileIdentity{device, inode}; }
};

// Takes ownership of an open descriptor and returns its new reference
// (kTooManyFilesOpenErr in `error` and the descriptor closed when none is free).
std::int16_t AddOpenFile(OpenFile file, OSErr* error);

// Closes the reference after writing what it gathered; the first error of
// that, of a write before, or of closing the descriptor.
OSErr RemoveOpenFile(std::int16_t ref);

// Runs `use` on the open file under the table's lock; kFileNotOpenErr or
// kBadFileRefErr when the reference is not open. `use` may change the mark.
// The writes gathered for the file, by this reference or another, reach
// the kernel first, so that `use` finds the file as the writes left it; a
// failure of that (or one found earlier) is the answer instead of `use`'s.
OSErr WithOpenFile(std::int16_t ref, const std::function<OSErr(OpenFile&)>& use);

// The same for the operations that know this reference's gathered writes
// (writing, the mark and the length): they stay gathered. Those of other
// references to the same file are written first.
OSErr WithOpenFileGathering(std::int16_t ref, const std::function<OSErr(OpenFile&)>& use);

// Writes `size` bytes at the file's mark (not moving it), gathered when they
// are small enough. `written` gets the bytes taken. The fault hook counts
// the write and the change is noted now, whenever the bytes reach the
// kernel. For a WithOpenFileGathering `use`.
OSErr WriteAtMark(OpenFile& f, const void* data, std::size_t size, std::size_t* written);

// The end of the gathered bytes, 0 when none: the file is at least this long.
std::int64_t GatheredEnd(const OpenFile& f);

// Gathered writes and when they reach the kernel. Every host operation but
// those that leave files alone writes all of them first (the dispatcher
// does); one that reads a file itself writes those of that file.
// HasGatheredWrites is a cheap test for the dispatcher. A failure found
// here is answered by the reference's next operation.
bool HasGatheredWrites();
void WriteGatheredWrites();
void WriteGatheredWritesTo(const FileIdentity& file);

// True when some reference has this file open.
bool IsFileOpen(dev_t device, ino_t inode);

}  // namespace lumora::platform::files
