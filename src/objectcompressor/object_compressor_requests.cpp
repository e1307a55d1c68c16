#include "objectcompressor/object_compressor_requests.h"

#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <new>

#include "host/host_ops.h"

namespace vrx::objectcompressor {

using lumora::kBadComponentSelector;

ComponentResult OpenInstance(ObjectCompressorGlobals*, lumora::ComponentInstance self) {
  lumora::Ptr block = host::AllocClearedBlock(sizeof(ObjectCompressorGlobals));
  if (lumora::OSErr err = host::LastMemoryError()) return err;
  if (!block) return lumora::kMemFullErr;
  auto* globals = ::new (block) ObjectCompressorGlobals{};
  globals->self = self;
  host::SetInstanceStorage(self, lumora::ToWord(globals));
  return lumora::kNoErr;
}

ComponentResult CloseInstance(ObjectCompressorGlobals* storage, lumora::ComponentInstance) {
  if (storage) host::FreeBlock(reinterpret_cast<lumora::Ptr>(storage));
  return lumora::kNoErr;
}

ComponentResult ExportToFile(ObjectCompressorGlobals*, const lumora::FileSpec*, lumora::Movie,
                             lumora::Track, lumora::TimeValue, lumora::TimeValue) {
  return kBadComponentSelector;
}

ComponentResult ExportToDataReference(ObjectCompressorGlobals*, lumora::Handle, lumora::OSType,
                                      lumora::Movie, lumora::Track, lumora::TimeValue,
                                      lumora::TimeValue) {
  return kBadComponentSelector;
}

ComponentResult ExportFromSources(ObjectCompressorGlobals*, lumora::Handle, lumora::OSType) {
  return kBadComponentSelector;
}

ComponentResult AddSource(ObjectCompressorGlobals*, lumora::OSType, lumora::TimeScale,
                          std::int32_t*, lumora::ProcAddress, lumora::ProcAddress, lumora::Word) {
  return kBadComponentSelector;
}

ComponentResult RunSettingsDialog(ObjectCompressorGlobals*, lumora::Movie, lumora::Track,
                                  lumora::TimeValue, lumora::TimeValue, lumora::Boolean*) {
  return kBadComponentSelector;
}

ComponentResult ValidateMovie(ObjectCompressorGlobals*, lumora::Movie, lumora::Track,
                              lumora::Boolean*) {
  return kBadComponentSelector;
}

ComponentResult GetSettings(ObjectCompressorGlobals*, lumora::AtomContainer*) {
  return kBadComponentSelector;
}

ComponentResult SetSettings(ObjectCompressorGlobals*, lumora::AtomContainer) {
  return kBadComponentSelector;
}

ComponentResult SetProgressCallback(ObjectCompressorGlobals*, lumora::ProcAddress, lumora::Word) {
  return kBadComponentSelector;
}

ComponentResult GetShortTypeString(ObjectCompressorGlobals*, std::uint8_t*) {
  return kBadComponentSelector;
}

ComponentResult GetSourceMediaType(ObjectCompressorGlobals*, lumora::OSType*) {
  return kBadComponentSelector;
}

}  // namespace vrx::objectcompressor
