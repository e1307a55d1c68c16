/*
 * Keeps the process's components and open instances, and routes requests to them. A handle is the
 * address of a record cast to Component or ComponentInstance, and it is checked by looking that
 * address up, not by reading through it. Searches and opens first run the registrars through
 * EnsureRegistered. An open then creates an instance record and sends an open request through
 * CallInstance and CallComponent to the component's entry; a close sends the matching request and
 * frees the record. Many of these calls also leave their result in gLastError.
 */
#include "components/registry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>

#include <lumora/result_codes.h>
#include <lumora/words.h>

#include "core/ops.h"
#include "exporter/host_string_lists.h"

namespace lumora::platform::components {
namespace {

struct Registry {
  // Held by pointer because the record's address is the Component handle: growing the vector moves
  // the pointers, not the records.
  std::vector<std::unique_ptr<ComponentRecord>> components;
  std::unordered_set<InstanceRecord*> instances;
  std::vector<void (*)()> registrars;
  bool registered = false;
  bool registering = false;
};

Registry& TheRegistry() {
  // Allocated once and never freed, so registrars can be added during static initialisation in any
  // order and the registry still exists while the process exits.
  static auto* r = new Registry();
  return *r;
}

// A search without a match leaves the previous value here, so a null result from
// FindComponentMatching does not imply a fresh error.
OSErr gLastError = 0;

bool Matches(const ComponentRecord& r, const ComponentDescription& want) {
  const auto& d = r.description;
  // A zero type, subtype or manufacturer in the request matches any value.
  if (want.componentType && want.componentType != d.componentType) return false;
  if (want.componentSubType && want.componentSubType != d.componentSubType) return false;
  if (want.componentManufacturer && want.componentManufacturer != d.componentManufacturer)
    return false;
  // Only flag bits in the mask count. With mask 6 and wanted flags 2, a component with flags 3
  // matches (3 & 6 is 2) and one with 7 does not (7 & 6 is 6). A zero mask accepts any flags.
  return (d.componentFlags & want.componentFlagsMask) ==
         (want.componentFlags & want.componentFlagsMask);
}

}  // namespace

void AddRegistrar(void (*registrar)()) { TheRegistry().registrars.push_back(registrar); }

void EnsureRegistered() {
  Registry& r = TheRegistry();
  // A registrar may itself search for components. The registering flag makes that nested call
  // return at once, with just the components added so far, instead of running the registrars
  // again.
  if (r.registered || r.registering) return;
  r.registering = true;
  // The loop goes by index and rereads the size because a registrar may add another one, which
  // would invalidate iterators. One added after this loop has finished is not run.
  for (std::size_t i = 0; i < r.registrars.size(); ++i) r.registrars[i]();
  r.registering = false;
  r.registered = true;
}

// Duplicates are not looked for: two records with the same description become two components, and
// searches meet the earlier one first.
Component RegisterComponent(ComponentRecord record) {
  auto owned = std::make_unique<ComponentRecord>(std::move(record));
  auto* raw = owned.get();
  TheRegistry().components.push_back(std::move(owned));
  return reinterpret_cast<Component>(raw);
}

ComponentRecord* RecordOf(Component c) {
  if (!c) return nullptr;
  for (auto& r : TheRegistry().components)
    if (reinterpret_cast<Component>(r.get()) == c) return r.get();
  // The address is no component, so it is tried as an instance; this lets calls that take a
  // Component accept an open instance too.
  if (InstanceRecord* i = InstanceOf(reinterpret_cast<ComponentInstance>(c))) return i->component;
  return nullptr;
}

InstanceRecord* InstanceOf(ComponentInstance ci) {
  auto* i = reinterpret_cast<InstanceRecord*>(ci);
  // The pointer is only compared with the set, not dereferenced, so null and already closed
  // instances give nullptr.
  return TheRegistry().instances.count(i) ? i : nullptr;
}

std::vector<Component> AllComponents() {
  EnsureRegistered();
  std::vector<Component> out;
  for (auto& r : TheRegistry().components) out.push_back(reinterpret_cast<Component>(r.get()));
  return out;
}

ComponentResult CallInstance(ComponentInstance ci, std::int16_t selector,
                             std::initializer_list<Word> params) {
  ComponentRequest<16> request{};
  if (params.size() > 16) return kParamErr;
  request.head.what = selector;
  // The size is in bytes, not words: with 8-byte words, 2 parameters give 16 and the limit of 16
  // gives 128, which still fits the 8-bit field.
  request.head.paramSize = static_cast<std::uint8_t>(params.size() * sizeof(Word));
  std::size_t n = 0;
  for (Word w : params) request.params[n++] = w;
  return ops::CallComponent(ci, &request.head);
}

}  // namespace lumora::platform::components

namespace lumora::platform::ops {

using namespace lumora::platform::components;

ComponentResult CallComponent(ComponentInstance ci, ComponentParameters* params) {
  InstanceRecord* instance = InstanceOf(ci);
  if (!instance || !params) return kInvalidComponentErr;
  if (!instance->component->entry) return kBadComponentSelector;
  // Storage is read at the time of the call, so what a component stores while opening reaches its
  // entry from the next request on.
  return instance->component->entry(params, instance->storage);
}

Component FindComponentMatching(Component previous, const ComponentDescription* want) {
  EnsureRegistered();
  if (!want) {
    gLastError = kParamErr;
    return nullptr;
  }
  auto& all = TheRegistry().components;
  std::size_t start = 0;
  if (previous) {
    while (start < all.size() && reinterpret_cast<Component>(all[start].get()) != previous) ++start;
    // An unknown previous component ends the search; starting over at the first one could make a
    // caller's loop endless.
    if (start == all.size()) return nullptr;
    ++start;
  }
  for (std::size_t i = start; i < all.size(); ++i)
    if (Matches(*all[i], *want)) return reinterpret_cast<Component>(all[i].get());
  return nullptr;
}

std::int32_t CountComponentsMatching(const ComponentDescription* want) {
  std::int32_t n = 0;
  // Each match is passed back as the starting point for the next search, so the count ends at the
  // first null. A null description counts as 0.
  for (Component c = FindComponentMatching(nullptr, want); c; c = FindComponentMatching(c, want)) ++n;
  return n;
}

OSErr OpenComponentInstance(Component c, ComponentInstance* out) {
  EnsureRegistered();
  if (out) *out = nullptr;
  ComponentRecord* record = nullptr;
  // Compared with components alone, unlike RecordOf, so an open instance is refused here.
  for (auto& r : TheRegistry().components)
    if (reinterpret_cast<Component>(r.get()) == c) record = r.get();
  if (!record || !out) return gLastError = kInvalidComponentErr;
  auto* instance = new InstanceRecord{record, 0};
  // The instance must be in the set before the open request: CallInstance finds it through
  // InstanceOf, and so does SetInstanceStorage when the component calls it while opening.
  TheRegistry().instances.insert(instance);
  auto ci = reinterpret_cast<ComponentInstance>(instance);
  const ComponentResult result = CallInstance(ci, kComponentOpenSelect, {ToWord(ci)});
  if (result != 0) {
    // A failed open still gets its close, so the component can release what it made.
    CallInstance(ci, kComponentCloseSelect, {ToWord(ci)});
    TheRegistry().instances.erase(instance);
    delete instance;
    // The error of the open is returned; the result of the close that followed it is dropped.
    return gLastError = static_cast<OSErr>(result);
  }
  *out = ci;
  return gLastError = kNoErr;
}

ComponentInstance OpenComponentOf(Component c) {
  ComponentInstance ci = nullptr;
  OpenComponentInstance(c, &ci);
  return ci;
}

OSErr OpenDefaultComponentInstance(OSType type, OSType subType, ComponentInstance* out) {
  // Manufacturer and flag mask are zero, so the first registered component of this type and
  // subtype is taken.
  ComponentDescription want{type, subType, 0, 0, 0};
  Component c = FindComponentMatching(nullptr, &want);
  if (!c) {
    if (out) *out = nullptr;
    return gLastError = kComponentNotFoundErr;
  }
  return OpenComponentInstance(c, out);
}

ComponentInstance OpenDefaultComponentOf(OSType type, OSType subType) {
  ComponentInstance ci = nullptr;
  OpenDefaultComponentInstance(type, subType, &ci);
  return ci;
}

OSErr CloseComponentInstance(ComponentInstance ci) {
  InstanceRecord* instance = InstanceOf(ci);
  if (!instance) return gLastError = kInvalidComponentErr;
  // The close request goes out while the instance is still registered, so its storage can be
  // reached. The record is then freed even if the component reports an error, and the handle is
  // invalid from here on.
  const ComponentResult result = CallInstance(ci, kComponentCloseSelect, {ToWord(ci)});
  TheRegistry().instances.erase(instance);
  delete instance;
  return gLastError = static_cast<OSErr>(result);
}

void SetInstanceStorage(ComponentInstance ci, Word storage) {
  if (InstanceRecord* instance = InstanceOf(ci)) instance->storage = storage;
}

Word GetInstanceStorage(ComponentInstance ci) {
  InstanceRecord* instance = InstanceOf(ci);
  // Zero can mean either storage that was not set or an unknown instance.
  return instance ? instance->storage : 0;
}

namespace {
OSErr SetHandleText(Handle h, const std::string& text) {
  if (!h) return kNoErr;
  // Length-prefixed, as the host hands names and descriptions out.
  const std::size_t n = text.size() > 255 ? 255 : text.size();
  // The handle is dereferenced only after this call, because resizing may move the block.
  SetHandleBlockSize(h, static_cast<BlockSize>(n + 1));
  if (OSErr err = LastMemoryError()) return err;
  (*h)[0] = static_cast<char>(n);
  std::memcpy(*h + 1, text.data(), n);
  return kNoErr;
}
}  // namespace

OSErr GetComponentDescriptionOf(Component c, ComponentDescription* out, Handle name, Handle info,
                                Handle icon) {
  ComponentRecord* record = RecordOf(c);
  if (!record) return gLastError = kInvalidComponentErr;
  if (out) *out = record->description;
  if (OSErr err = SetHandleText(name, record->name)) return err;
  if (OSErr err = SetHandleText(info, record->info)) return err;
  // No icon is supplied: the caller's handle is just emptied.
  if (icon) SetHandleBlockSize(icon, 0);
  return gLastError = kNoErr;
}

std::int32_t GetComponentVersionOf(Component c) {
  ComponentRecord* record = RecordOf(c);
  return record ? record->version : 0;
}

Component ComponentOfInstance(ComponentInstance ci) {
  InstanceRecord* instance = InstanceOf(ci);
  return instance ? reinterpret_cast<Component>(instance->component) : nullptr;
}

OSErr GetComponentStringItem(ComponentInstance ci, std::uint8_t* out, std::int16_t listId,
                             std::int16_t index) {
  // The cast lets RecordOf resolve either an instance or a component.
  ComponentRecord* record = RecordOf(reinterpret_cast<Component>(ci));
  if (!record || !out) return gLastError = kParamErr;
  out[0] = 0;
  for (auto& [id, strings] : record->stringLists) {
    if (id != listId) continue;
    // Indexes start at 1. Once a list with this id is found it decides the answer: an index
    // outside it fails here and does not fall through to the host's strings.
    if (index < 1 || index > static_cast<int>(strings.size())) return gLastError = kResNotFoundErr;
    const std::string& s = strings[static_cast<std::size_t>(index - 1)];
    // The caller's buffer needs up to 256 bytes: one for the length and at most 255 for text.
    // Longer strings are cut.
    const std::size_t n = s.size() > 255 ? 255 : s.size();
    out[0] = static_cast<std::uint8_t>(n);
    std::memcpy(out + 1, s.data(), n);
    return gLastError = kNoErr;
  }
  // Some strings of a component belong to the host (the short type names of
  // exporters), plug-in components included.
  if (const char* text = exporter::HostStringItem(record->description, listId, index)) {
    const std::size_t n = std::min<std::size_t>(std::strlen(text), 255);
    out[0] = static_cast<std::uint8_t>(n);
    std::memcpy(out + 1, text, n);
    return gLastError = kNoErr;
  }
  return gLastError = kResNotFoundErr;
}

OSErr LastComponentError() { return gLastError; }

}  // namespace lumora::platform::ops
