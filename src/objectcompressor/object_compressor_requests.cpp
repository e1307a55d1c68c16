// The Object Compressor's request handlers live beside their subjects:
// object_compressor_component.cpp (instance life and questions),
// object_compressor_settings.cpp (GetSettings, SetSettings) and
// export_driver.cpp (the exports and sources). The settings dialog is not
// built yet and answers the unimplemented-selector code.
#include "objectcompressor/object_compressor_requests.h"

#include <lumora/result_codes.h>

namespace vrx::objectcompressor {

ComponentResult RunSettingsDialog(ObjectCompressorGlobals*, lumora::Movie, lumora::Track,
                                  lumora::TimeValue, lumora::TimeValue, lumora::Boolean*) {
  return lumora::kBadComponentSelector;
}

}  // namespace vrx::objectcompressor
