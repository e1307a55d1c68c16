#include "files/file_refs.h"

#include <lumora/result_codes.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "files/file_io.h"

namespace lumora::platform::files {
namespace {

constexpr std::int16_t kLastRef = 32767;

struct RefTable {
  std::recursive_mutex lock;
  std::map<std::int16_t, OpenFile> open;
  std::set<std::int16_t> closed;  // handed out once, now closed
  std::int16_t next = 1;
};

RefTable& Refs() {
  static auto* table = new RefTable();
  return *table;
}

// Set while some reference may hold gathered writes; cleared when all were
// written. Read without the lock by every host operation.
std::atomic<bool> anyGathered{false};

// Writes what `f` gathered; a failure is kept for the fork's next operation.
void Settle(OpenFile& f) {
  if (!f.gathered || f.gathered->Empty()) return;
  const OSErr err = f.gathered->Flush(f.fd);
  if (err && !f.deferredError) f.deferredError = err;
}

// The failure kept for the fork, once.
OSErr TakeDeferredError(OpenFile& f) {
  const OSErr err = f.deferredError;
  f.deferredError = kNoErr;
  return err;
}

void SettleOthers(RefTable& t, std::int16_t ref, const OpenFile& f) {
  for (auto& [other, file] : t.open)
    if (other != ref && file.device == f.device && file.inode == f.inode) Settle(file);
}

}  // namespace

bool HasGatheredWrites() {
  return anyGathered.load(std::memory_order_relaxed);
}

void WriteGatheredWrites() {
  RefTable& t = Refs();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  for (auto& [ref, file] : t.open) Settle(file);
  anyGathered.store(false, std::memory_order_relaxed);
}

void WriteGatheredWritesTo(const FileIdentity& identity) {
  if (!HasGatheredWrites()) return;
  RefTable& t = Refs();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  for (auto& [ref, file] : t.open)
    if (file.device == identity.device && file.inode == identity.inode) Settle(file);
}

OSErr WriteAtMark(OpenFile& f, const void* data, std::size_t size, std::size_t* written) {
  *written = 0;
  if (size == 0) return kNoErr;
  if (f.mark < 0) return kPositionErr;
  if (OSErr err = BeginWrite(f.identity())) return err;
  if (GatheredWrites::Gathers(size) && !f.gathered) f.gathered = GatheredWrites::Make();
  if (!GatheredWrites::Gathers(size) || !f.gathered) {
    Settle(f);
    if (OSErr err = TakeDeferredError(f)) return err;
    return WriteAllAt(f.fd, data, size, f.mark, written);
  }
  // A process that ends with a reference still open keeps its writes.
  static const bool atExit = std::atexit([] { WriteGatheredWrites(); }) == 0;
  (void)atExit;
  anyGathered.store(true, std::memory_order_relaxed);
  if (OSErr err = f.gathered->Add(f.fd, f.mark, data, size)) return err;
  *written = size;
  return kNoErr;
}

std::int64_t GatheredEnd(const OpenFile& f) {
  return f.gathered && !f.gathered->Empty() ? f.gathered->End() : 0;
}

std::int16_t AddOpenFile(OpenFile file, OSErr* error) {
  RefTable& t = Refs();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  // Numbers are handed out in turn, so a closed one is not soon reused and a
  // stale reference keeps answering "closed".
  for (int tries = 0; tries < kLastRef; ++tries) {
    const std::int16_t ref = t.next;
    t.next = t.next == kLastRef ? std::int16_t{1} : static_cast<std::int16_t>(t.next + 1);
    if (t.open.count(ref)) continue;
    t.closed.erase(ref);
    t.open.emplace(ref, std::move(file));
    if (error) *error = kNoErr;
    return ref;
  }
  ::close(file.fd);
  if (error) *error = kTooManyFilesOpenErr;
  return 0;
}

OSErr RemoveOpenFile(std::int16_t ref) {
  RefTable& t = Refs();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  auto it = t.open.find(ref);
  if (it == t.open.end()) return t.closed.count(ref) ? kFileNotOpenErr : kBadFileRefErr;
  Settle(it->second);
  const OSErr written = TakeDeferredError(it->second);
  const int fd = it->second.fd;
  t.open.erase(it);
  t.closed.insert(ref);
  if (::close(fd) != 0 && !written) return ResultForErrno(errno);
  return written;
}

namespace {

// Runs `use` on the open file under the table's lock, after writing what
// other references to the file gathered, and this one's too unless
// `keepOwn`.
OSErr UseOpenFile(std::int16_t ref, bool keepOwn, const std::function<OSErr(OpenFile&)>& use) {
  RefTable& t = Refs();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  auto it = t.open.find(ref);
  if (it == t.open.end()) return t.closed.count(ref) ? kFileNotOpenErr : kBadFileRefErr;
  OpenFile& f = it->second;
  if (HasGatheredWrites()) {
    if (!keepOwn) Settle(f);
    SettleOthers(t, ref, f);
  }
  if (OSErr err = TakeDeferredError(f)) return err;
  return use(f);
}

}  // namespace

OSErr WithOpenFile(std::int16_t ref, const std::function<OSErr(OpenFile&)>& use) {
  return UseOpenFile(ref, false, use);
}

OSErr WithOpenFileGathering(std::int16_t ref, const std::function<OSErr(OpenFile&)>& use) {
  return UseOpenFile(ref, true, use);
}

bool IsFileOpen(dev_t device, ino_t inode) {
  RefTable& t = Refs();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  for (const auto& [ref, file] : t.open)
    if (file.device == device && file.inode == inode) return true;
  return false;
}

}  // namespace lumora::platform::files
