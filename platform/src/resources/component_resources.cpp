// A component's own resources: the fork of the library it came from, opened
// as a resource file.
#include <lumora/result_codes.h>

#include "components/registry.h"
#include "core/ops.h"
#include "resources/resource_files.h"

namespace lumora::platform::ops {

using namespace lumora::platform::resources;

std::int16_t OpenComponentResources(Component c) {
  components::ComponentRecord* record = components::RecordOf(c);
  if (!record) {
    SetLastResourceError(kInvalidComponentErr);
    return kNoResourceFile;
  }
  if (record->resourceFork.empty()) {
    SetLastResourceError(kResFileNotFoundErr);
    return kNoResourceFile;
  }
  return OpenResourceFork(record->resourceFork);
}

OSErr CloseComponentResources(std::int16_t ref) {
  return CloseResourceFork(ref);
}

}  // namespace lumora::platform::ops
