// The table of open data forks: file reference numbers (int16, from 1) and
// the descriptor, path, permission and mark behind each. A number that was
// handed out and closed answers kFileNotOpenErr until it is reused; one that
// was never handed out answers kBadFileRefErr.
#pragma once

#include <lumora/types.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace lumora::platform::files {

struct OpenFile {
  int fd = -1;
  std::string path;
  bool canRead = false;
  bool canWrite = false;
  std::int64_t mark = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

// Takes ownership of an open descriptor and returns its new reference
// (kTooManyFilesOpenErr in `error` and the descriptor closed when none is free).
std::int16_t AddOpenFile(OpenFile file, OSErr* error);

// Closes the reference; the descriptor's close error, if any.
OSErr RemoveOpenFile(std::int16_t ref);

// Runs `use` on the open file under the table's lock; kFileNotOpenErr or
// kBadFileRefErr when the reference is not open. `use` may change the mark.
OSErr WithOpenFile(std::int16_t ref, const std::function<OSErr(OpenFile&)>& use);

// True when some reference has this file open.
bool IsFileOpen(dev_t device, ino_t inode);

}  // namespace lumora::platform::files
