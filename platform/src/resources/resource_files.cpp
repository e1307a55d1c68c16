/*
 * Keeps parsed resource forks in one process-wide list and answers lookups against it. Opening
 * parses the bytes first and only then takes a reference number and appends, so a damaged fork
 * leaves both the list and the current file as they were. The current number decides where a
 * lookup starts; opening, selecting and closing all can move it. Those operations and lookups also
 * leave their outcome in one shared last error, which the next of them overwrites.
 */
#include "resources/resource_files.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <string>

#include "resources/fork_reader.h"

namespace lumora::platform::resources {
namespace {

struct ResourceFile {
  std::int16_t ref;
  std::vector<std::uint8_t> fork;
  ForkIndex index;
};

struct ResourceFiles {
  std::vector<ResourceFile> open;  // in the order they were opened
  std::int16_t current = kSystemResourceFile;
  std::int16_t nextRef = 2;
  OSErr lastError = kNoErr;
};

ResourceFiles& Files() {
  // Allocated once and not deleted, so the list stays usable while other static objects are
  // destroyed at exit.
  static auto* files = new ResourceFiles();
  return *files;
}

std::vector<ResourceFile>::iterator FindFile(std::int16_t ref) {
  auto& open = Files().open;
  return std::find_if(open.begin(), open.end(),
                      [ref](const ResourceFile& f) { return f.ref == ref; });
}

std::int16_t NewReference() {
  ResourceFiles& files = Files();
  // Numbers run from 2 to 0x7FFF and wrap back to 2, so 0 and -1 are not given out. That is 0x7FFE
  // candidates, and 0x7FFF tries reach each of them before giving up.
  for (int tries = 0; tries < 0x7FFF; ++tries) {
    const std::int16_t ref = files.nextRef;
    files.nextRef = ref == 0x7FFF ? 2 : static_cast<std::int16_t>(ref + 1);
    if (!IsOpenResourceFile(ref)) return ref;
  }
  return kNoResourceFile;
}

}  // namespace

std::int16_t OpenResourceFork(std::vector<std::uint8_t> fork) {
  ResourceFiles& files = Files();
  ForkIndex index;
  std::string why;
  if (OSErr err = ParseResourceFork(fork.data(), fork.size(), &index, &why)) {
    files.lastError = err;
    return kNoResourceFile;
  }
  const std::int16_t ref = NewReference();
  if (ref == kNoResourceFile) {
    files.lastError = kTooManyFilesOpenErr;
    return kNoResourceFile;
  }
  // Entries hold offsets from the start of the fork, not pointers, so the index stays valid when
  // the bytes are moved or the list grows.
  files.open.push_back({ref, std::move(fork), std::move(index)});
  files.current = ref;
  files.lastError = kNoErr;
  return ref;
}

OSErr CloseResourceFork(std::int16_t ref) {
  ResourceFiles& files = Files();
  auto it = ref == kSystemResourceFile ? files.open.end() : FindFile(ref);
  if (it == files.open.end()) return files.lastError = kResFileNotFoundErr;
  // This must come before the erase, which invalidates the iterator. With 2, 3 and 4 open and 4
  // current, closing 4 makes 3 current, while closing 2 leaves 4 current.
  if (files.current == ref)
    files.current = it == files.open.begin() ? kSystemResourceFile : std::prev(it)->ref;
  files.open.erase(it);
  return files.lastError = kNoErr;
}

std::int16_t CurrentResourceFile() {
  return Files().current;
}

OSErr UseResourceFork(std::int16_t ref) {
  ResourceFiles& files = Files();
  if (ref != kSystemResourceFile && !IsOpenResourceFile(ref))
    return files.lastError = kResFileNotFoundErr;
  files.current = ref;
  return files.lastError = kNoErr;
}

bool IsOpenResourceFile(std::int16_t ref) {
  return FindFile(ref) != Files().open.end();
}

bool FindResourceData(OSType type, std::int16_t id, std::vector<std::uint8_t>* data) {
  ResourceFiles& files = Files();
  auto it = FindFile(files.current);
  if (it != files.open.end()) {
    // The reversed iterator made from the next position yields the current file first. With 2, 3
    // and 4 open and 3 current, the search visits 3, then 2, and skips 4.
    for (auto file = std::make_reverse_iterator(std::next(it)); file != files.open.rend(); ++file) {
      if (const ResourceEntry* entry = file->index.Find(type, id)) {
        const auto* start = file->fork.data() + entry->dataOffset;
        if (data) data->assign(start, start + entry->dataLength);
        files.lastError = kNoErr;
        return true;
      }
    }
  }
  files.lastError = kResNotFoundErr;
  return false;
}

void SetLastResourceError(OSErr err) {
  Files().lastError = err;
}

OSErr LastResourceErrorCode() {
  return Files().lastError;
}

}  // namespace lumora::platform::resources
