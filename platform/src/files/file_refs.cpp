#include "files/file_refs.h"

#include <lumora/result_codes.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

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
  const int fd = it->second.fd;
  t.open.erase(it);
  t.closed.insert(ref);
  if (::close(fd) != 0) return ResultForErrno(errno);
  return kNoErr;
}

OSErr WithOpenFile(std::int16_t ref, const std::function<OSErr(OpenFile&)>& use) {
  RefTable& t = Refs();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  auto it = t.open.find(ref);
  if (it == t.open.end()) return t.closed.count(ref) ? kFileNotOpenErr : kBadFileRefErr;
  return use(it->second);
}

bool IsFileOpen(dev_t device, ino_t inode) {
  RefTable& t = Refs();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  for (const auto& [ref, file] : t.open)
    if (file.device == device && file.inode == inode) return true;
  return false;
}

}  // namespace lumora::platform::files
