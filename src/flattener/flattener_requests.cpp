// The Flattener's request handlers live beside their subjects:
// flattener_component.cpp (instance life, questions, ValidateMovie),
// flattener_settings.cpp (GetSettings, SetSettings) and export_driver.cpp
// (ExportToFile, ExportToDataReference). The settings dialog is not built
// yet and answers the unimplemented-selector code.
#include "flattener/flattener_requests.h"

#include <lumora/result_codes.h>

namespace vrx::flattener {

ComponentResult RunSettingsDialog(FlattenerGlobals*, lumora::Movie, lumora::Track,
                                  lumora::TimeValue, lumora::TimeValue, lumora::Boolean*) {
  return lumora::kBadComponentSelector;
}

}  // namespace vrx::flattener
