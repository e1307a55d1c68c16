// The resource operations: the current resource file, resources by type and
// id as handles, and string lists.
#include <lumora/result_codes.h>

#include <cstring>
#include <unordered_set>

#include "core/ops.h"
#include "memory/blocks.h"
#include "resources/resource_files.h"

namespace lumora::platform::ops {

namespace {

using namespace lumora::platform::resources;

// Handles given out by GetResourceOfType. A caller may dispose one itself;
// a disposed one is forgotten as soon as it is seen dead.
std::unordered_set<Handle>& ResourceHandles() {
  static auto* handles = new std::unordered_set<Handle>();
  return *handles;
}

bool IsResourceHandle(Handle h) {
  auto& handles = ResourceHandles();
  auto it = handles.find(h);
  if (it == handles.end()) return false;
  // The memory error is put back after the liveness test, so checking a handle does not disturb
  // what the caller would read as the last memory error.
  const OSErr saved = memory::LastError();
  const bool live = memory::IsLive(h);
  memory::SetLastError(saved);
  if (!live) handles.erase(it);
  return live;
}

}  // namespace

std::int16_t GetCurrentResourceFile() {
  return CurrentResourceFile();
}

void UseResourceFile(std::int16_t ref) {
  UseResourceFork(ref);
}

Handle GetResourceOfType(OSType type, std::int16_t id) {
  std::vector<std::uint8_t> data;
  // Each successful call copies the bytes into a new handle, so two requests for one resource give
  // separate blocks. On a miss FindResourceData has already set the error.
  if (!FindResourceData(type, id, &data)) return nullptr;
  Handle h = NewHandleBlock(static_cast<BlockSize>(data.size()));
  if (!h) {
    const OSErr err = LastMemoryError();
    // The fallback keeps a null result from being paired with kNoErr.
    SetLastResourceError(err ? err : kMemFullErr);
    return nullptr;
  }
  // An empty resource still yields a handle; there is just nothing to copy.
  if (!data.empty()) std::memcpy(*h, data.data(), data.size());
  ResourceHandles().insert(h);
  SetLastResourceError(kNoErr);
  return h;
}

void LoadResourceData(Handle h) {
  // The bytes were copied when the handle was made, so loading only reports whether the handle is
  // a live one from GetResourceOfType.
  SetLastResourceError(IsResourceHandle(h) ? kNoErr : kResNotFoundErr);
}

void ReleaseResourceHandle(Handle h) {
  if (!IsResourceHandle(h)) {
    SetLastResourceError(kResNotFoundErr);
    return;
  }
  ResourceHandles().erase(h);
  DisposeHandleBlock(h);
  SetLastResourceError(kNoErr);
}

void GetIndexedString(std::uint8_t* text, std::int16_t listId, std::int16_t index) {
  if (!text) {
    SetLastResourceError(kParamErr);
    return;
  }
  // Set before any lookup, so each failure below leaves an empty string in the caller's buffer.
  text[0] = 0;
  std::vector<std::uint8_t> list;
  if (!FindResourceData(FourCharCode("STR#"), listId, &list)) return;
  const std::size_t count = list.size() >= 2 ? (std::size_t(list[0]) << 8 | list[1]) : 0;
  if (index < 1 || static_cast<std::size_t>(index) > count) {
    SetLastResourceError(kResNotFoundErr);
    return;
  }
  std::size_t at = 2;
  // Each string is a length byte and its characters. For the bytes 0 2 2 H i 1 x, index 2 skips 1
  // + 2 bytes from offset 2 and lands on 5.
  for (int i = 1; i < index && at < list.size(); ++i) at += 1 + std::size_t(list[at]);
  // Both the length byte and the characters it announces must lie inside the list. The copy can
  // reach 256 bytes, so the caller's buffer needs that much room.
  if (at >= list.size() || at + 1 + list[at] > list.size()) {
    SetLastResourceError(kMapReadErr);
    return;
  }
  std::memcpy(text, list.data() + at, std::size_t(list[at]) + 1);
  SetLastResourceError(kNoErr);
}

OSErr LastResourceError() {
  return LastResourceErrorCode();
}

}  // namespace lumora::platform::ops
