/*
 * Keeps a table of watched files, identified by device and inode, and a running count of changes
 * made to them. Writers report a change by identity or descriptor, and readers compare the count
 * with one they noted earlier. A mutex guards the table, while an atomic copy of its size lets
 * writers leave early when nothing is watched.
 */
#include "files/file_changes.h"

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace lumora::platform::files {
namespace {

struct Watches {
  std::mutex lock;
  std::vector<std::pair<FileIdentity, int>> files;  // identity, watch count
  std::atomic<int> watched{0};                      // files.size(), read without the lock
  std::atomic<std::uint64_t> changes{0};
};

// Never deleted, so calls made while the program exits still find it.
Watches& State() {
  static auto* state = new Watches();
  return *state;
}

}  // namespace

bool IdentityOf(int fd, FileIdentity* identity) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  *identity = FileIdentity{st.st_dev, st.st_ino};
  return true;
}

void WatchFile(const FileIdentity& file) {
  Watches& w = State();
  std::lock_guard<std::mutex> guard(w.lock);
  for (auto& [identity, count] : w.files)
    if (identity == file) {
      ++count;
      return;
    }
  w.files.emplace_back(file, 1);
  w.watched = static_cast<int>(w.files.size());
}

void UnwatchFile(const FileIdentity& file) {
  Watches& w = State();
  std::lock_guard<std::mutex> guard(w.lock);
  for (auto it = w.files.begin(); it != w.files.end(); ++it)
    if (it->first == file) {
      // Two watches need two calls: the count goes 2, 1, 0 and the entry goes at 0. The loop must
      // end here, as erasing invalidates the iterator.
      if (--it->second == 0) w.files.erase(it);
      break;
    }
  w.watched = static_cast<int>(w.files.size());
}

std::uint64_t WatchedChangeCount() {
  return State().changes.load();
}

void NoteFileChange(const FileIdentity& file) {
  Watches& w = State();
  if (w.watched.load() == 0) return;
  std::lock_guard<std::mutex> guard(w.lock);
  for (const auto& [identity, count] : w.files)
    if (identity == file) {
      // One change adds one, however many watches the file has.
      ++w.changes;
      return;
    }
}

void NoteFileChange(int fd) {
  if (State().watched.load() == 0) return;
  FileIdentity identity;
  // A descriptor that cannot be looked at may still be written: count it.
  if (!IdentityOf(fd, &identity)) {
    ++State().changes;
    return;
  }
  NoteFileChange(identity);
}

}  // namespace lumora::platform::files
