#include "flattener/flattener_requests.h"

#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <new>

#include "host/host_ops.h"

namespace vrx::flattener {

using lumora::kBadComponentSelector;

ComponentResult OpenInstance(FlattenerGlobals*, lumora::ComponentInstance self) {
  lumora::Ptr block = host::AllocClearedBlock(sizeof(FlattenerGlobals));
  if (lumora::OSErr err = host::LastMemoryError()) return err;
  if (!block) return lumora::kMemFullErr;
  auto* globals = ::new (block) FlattenerGlobals{};
  globals->common.self = self;
  host::SetInstanceStorage(self, lumora::ToWord(globals));
  return lumora::kNoErr;
}

ComponentResult CloseInstance(FlattenerGlobals* storage, lumora::ComponentInstance) {
  if (storage) host::FreeBlock(reinterpret_cast<lumora::Ptr>(storage));
  return lumora::kNoErr;
}

ComponentResult ExportToFile(FlattenerGlobals*, const lumora::FileSpec*, lumora::Movie,
                             lumora::Track, lumora::TimeValue, lumora::TimeValue) {
  return kBadComponentSelector;
}

ComponentResult ExportToDataReference(FlattenerGlobals*, lumora::Handle, lumora::OSType,
                                      lumora::Movie, lumora::Track, lumora::TimeValue,
                                      lumora::TimeValue) {
  return kBadComponentSelector;
}

ComponentResult RunSettingsDialog(FlattenerGlobals*, lumora::Movie, lumora::Track,
                                  lumora::TimeValue, lumora::TimeValue, lumora::Boolean*) {
  return kBadComponentSelector;
}

ComponentResult ValidateMovie(FlattenerGlobals*, lumora::Movie, lumora::Track, lumora::Boolean*) {
  return kBadComponentSelector;
}

ComponentResult GetSettings(FlattenerGlobals*, lumora::AtomContainer*) {
  return kBadComponentSelector;
}

ComponentResult SetSettings(FlattenerGlobals*, lumora::AtomContainer) {
  return kBadComponentSelector;
}

ComponentResult SetProgressCallback(frame::ExporterGlobals*, lumora::ProcAddress, lumora::Word) {
  return kBadComponentSelector;
}

ComponentResult GetSourceMediaType(frame::ExporterGlobals*, lumora::OSType*) {
  return kBadComponentSelector;
}

ComponentResult GetFileExtension(lumora::Word, lumora::OSType*) {
  return kBadComponentSelector;
}

}  // namespace vrx::flattener
