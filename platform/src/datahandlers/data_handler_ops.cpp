// The platform's data handlers as components, the group 2 operations that
// find and open them, and the internal interface other families use.
#include <lumora/data_handler.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include "aliases/alias_record.h"
#include "components/registry.h"
#include "core/movie_error.h"
#include "core/ops.h"
#include "datahandlers/alias_data_handler.h"
#include "datahandlers/data_handler_internal.h"
#include "files/file_io.h"
#include "memory/blocks.h"

namespace lumora::platform::datahandlers {
namespace {

constexpr OSType kManufacturer = FourCharCode("lumo");

// Describes the handler to the registry by component type, data reference type and capabilities.
// The entry set here is also the mark by which HandlerOf recognises our instances.
void RegisterDataHandlers() {
  components::ComponentRecord record;
  record.description = {kDataHandlerComponentType, kAliasDataReferenceType, kManufacturer,
                        static_cast<std::uint32_t>(kDataHandlerCanRead | kDataHandlerCanWrite), 0};
  record.name = "Alias data handler";
  record.info = "Reads and writes the file an alias data reference names";
  record.version = 0x00010000;
  record.entry = &AliasDataHandlerEntry;
  components::RegisterComponent(std::move(record));
}

// Adds the registrar while the program's static objects are initialised; the comma expression only
// serves to give the constant a value.
[[maybe_unused]] const bool kRegistered = (components::AddRegistrar(&RegisterDataHandlers), true);

// Our handler behind an instance, or nullptr for anything else.
AliasDataHandler* HandlerOf(DataHandler instance) {
  components::InstanceRecord* record = components::InstanceOf(instance);
  // Comparing the entry is what makes the cast below valid: AliasDataHandlerEntry stores an
  // AliasDataHandler pointer at open, while another component's storage could hold anything.
  if (!record || !record->component || record->component->entry != &AliasDataHandlerEntry)
    return nullptr;
  return reinterpret_cast<AliasDataHandler*>(record->storage);
}

}  // namespace

bool IsDataHandler(DataHandler handler) {
  return HandlerOf(handler) != nullptr;
}

OSErr TargetPath(DataHandler handler, std::string* path) {
  AliasDataHandler* h = HandlerOf(handler);
  if (!h) return kCantOpenHandlerErr;
  if (!path) return kParamErr;
  if (!h->HasReference()) return kInvalidDataRefErr;
  *path = h->path();
  return kNoErr;
}

OSErr DataReferenceRecord(DataHandler handler, std::vector<std::uint8_t>* record) {
  AliasDataHandler* h = HandlerOf(handler);
  if (!h) return kCantOpenHandlerErr;
  if (!record) return kParamErr;
  if (!h->HasReference()) return kInvalidDataRefErr;
  *record = h->record();
  return kNoErr;
}

// The output is set even when the data is not open for writing: it then receives -1 together with
// kFileNotOpenErr.
OSErr WriteDescriptor(DataHandler handler, int* fd) {
  AliasDataHandler* h = HandlerOf(handler);
  if (!h) return kCantOpenHandlerErr;
  if (!fd) return kParamErr;
  *fd = h->writeDescriptor();
  return *fd >= 0 ? OSErr{kNoErr} : OSErr{kFileNotOpenErr};
}

OSErr DataSize(DataHandler handler, std::int64_t* size) {
  AliasDataHandler* h = HandlerOf(handler);
  if (!h) return kCantOpenHandlerErr;
  return h->Size(size);
}

OSErr WriteBytesAt(DataHandler handler, const void* data, std::size_t size, std::int64_t offset) {
  AliasDataHandler* h = HandlerOf(handler);
  if (!h) return kCantOpenHandlerErr;
  // Write takes a signed size, and a larger value would turn negative in the conversion.
  if (size > static_cast<std::size_t>(INT64_MAX)) return kParamErr;
  return h->Write(data, offset, static_cast<std::int64_t>(size));
}

}  // namespace lumora::platform::datahandlers

namespace lumora::platform::ops {

// Searches by type and flags alone; the reference itself is not looked at. A reference type of
// zero finds nothing, without a search. The outcome, success included, replaces the last movie
// error.
Component FindDataHandlerFor(Handle /*dataRef*/, OSType dataRefType, std::int32_t flags) {
  // The capabilities asked for are the component flags the handler must have.
  const auto wanted = static_cast<std::uint32_t>(flags);
  // The wanted bits serve as both value and mask, so a handler may have more capabilities than
  // were asked for: asking only for reading still finds one that also writes.
  const ComponentDescription want{kDataHandlerComponentType, dataRefType, 0, wanted, wanted};
  Component found = dataRefType ? FindComponentMatching(nullptr, &want) : nullptr;
  SetLastMovieError(found ? OSErr{kNoErr} : OSErr{kCantFindHandlerErr});
  return found;
}

// Finds a handler, opens an instance, gives it the anchor and then the reference. The anchor must
// come first, because setting the reference resolves the alias at once. Without a reference the
// instance is returned open but unset, for the caller to set later. On every failure past the
// first check the output stays null.
OSErr OpenDataHandlerFor(Handle dataRef, OSType dataRefType, Handle anchorDataRef,
                         OSType anchorDataRefType, TimeBase /*timeBase*/, std::int32_t flags,
                         DataHandler* out) {
  if (!out) return SetLastMovieError(kParamErr);
  *out = nullptr;
  Component component = FindDataHandlerFor(dataRef, dataRefType, flags);
  if (!component) return SetLastMovieError(kCantFindHandlerErr);
  ComponentInstance instance = nullptr;
  if (OSErr err = OpenComponentInstance(component, &instance))
    return SetLastMovieError(err ? err : OSErr{kCantOpenHandlerErr});

  // A relative alias is found from the file the anchor names.
  if (auto* handler = datahandlers::HandlerOf(instance);
      handler && anchorDataRef && anchorDataRefType == kAliasDataReferenceType) {
    // An anchor whose handle is unknown is passed over, and opening goes on without one.
    if (memory::HandleBlock* block = memory::Lookup(anchorDataRef))
      handler->SetAnchor(
          aliases::ResolveAliasRecord(reinterpret_cast<const std::uint8_t*>(block->data),
                                      static_cast<std::size_t>(block->size)));
  }
  if (dataRef) {
    // Sent as a component call and not through HandlerOf, so that a handler from another component
    // receives its reference too.
    const ComponentResult result =
        components::CallInstance(instance, kDataHandlerSetDataReferenceSelect, {ToWord(dataRef)});
    if (result != 0) {
      // The caller gets no instance on failure, so it has to be closed here or it would stay open.
      CloseComponentInstance(instance);
      return SetLastMovieError(static_cast<OSErr>(result));
    }
  }
  *out = instance;
  return SetLastMovieError(kNoErr);
}

}  // namespace lumora::platform::ops
