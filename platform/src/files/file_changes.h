// Changes the platform makes to files, counted for whatever keeps copies of
// file bytes ahead of their use (samples read ahead). Such a copy is made
// while its file is watched and notes the count; it is used only while the
// count is unchanged. Only changes of watched files count, so that writing
// the other files (an output file being filled) costs a look-up and no
// system call.
//
// Changes come from the calling thread of the platform; watching and
// reading the count may happen on any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace lumora::platform::files {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file open on `fd`, or false.
bool IdentityOf(int fd, FileIdentity* identity);

// Watches are counted: a file is watched until every watch is let go.
void WatchFile(const FileIdentity& file);
void UnwatchFile(const FileIdentity& file);

// The number of changes of watched files so far.
std::uint64_t WatchedChangeCount();

// A change of the file with this identity (before it is made).
void NoteFileChange(const FileIdentity& file);
// A change of the file open on `fd`; its identity is looked up only while
// some file is watched.
void NoteFileChange(int fd);

}  // namespace lumora::platform::files
