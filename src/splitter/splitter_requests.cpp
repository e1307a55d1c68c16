#include "splitter/splitter_requests.h"

#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <new>

#include "host/host_ops.h"

namespace vrx::splitter {

using lumora::kBadComponentSelector;

ComponentResult OpenInstance(SplitterGlobals*, lumora::ComponentInstance self) {
  lumora::Ptr block = host::AllocClearedBlock(sizeof(SplitterGlobals));
  if (lumora::OSErr err = host::LastMemoryError()) return err;
  if (!block) return lumora::kMemFullErr;
  auto* globals = ::new (block) SplitterGlobals{};
  globals->common.self = self;
  host::SetInstanceStorage(self, lumora::ToWord(globals));
  return lumora::kNoErr;
}

ComponentResult CloseInstance(SplitterGlobals* storage, lumora::ComponentInstance) {
  if (storage) host::FreeBlock(reinterpret_cast<lumora::Ptr>(storage));
  return lumora::kNoErr;
}

ComponentResult ExportToFile(SplitterGlobals*, const lumora::FileSpec*, lumora::Movie,
                             lumora::Track, lumora::TimeValue, lumora::TimeValue) {
  return kBadComponentSelector;
}

ComponentResult ExportToDataReference(SplitterGlobals*, lumora::Handle, lumora::OSType,
                                      lumora::Movie, lumora::Track, lumora::TimeValue,
                                      lumora::TimeValue) {
  return kBadComponentSelector;
}

ComponentResult RunSettingsDialog(SplitterGlobals*, lumora::Movie, lumora::Track, lumora::TimeValue,
                                  lumora::TimeValue, lumora::Boolean*) {
  return kBadComponentSelector;
}

ComponentResult ValidateMovie(SplitterGlobals*, lumora::Movie, lumora::Track, lumora::Boolean*) {
  return kBadComponentSelector;
}

ComponentResult GetSettings(SplitterGlobals*, lumora::AtomContainer*) {
  return kBadComponentSelector;
}

ComponentResult SetSettings(SplitterGlobals*, lumora::AtomContainer) {
  return kBadComponentSelector;
}

}  // namespace vrx::splitter
