// The Flattener's request handlers live beside their subjects:
// flattener_component.cpp (instance life, questions, ValidateMovie),
// flattener_settings.cpp (GetSettings, SetSettings), export_driver.cpp
// (ExportToFile, ExportToDataReference) and settings_dialog.cpp (the dialog
// RunSettingsDialog shows).
#include "flattener/flattener_requests.h"

#include <lumora/result_codes.h>

#include "flattener/settings_dialog.h"

namespace vrx::flattener {

// Track, start and duration do not matter to the dialog.
ComponentResult RunSettingsDialog(FlattenerGlobals* storage, lumora::Movie movie, lumora::Track,
                                  lumora::TimeValue, lumora::TimeValue,
                                  lumora::Boolean* cancelled) {
  const ComponentResult result =
      storage ? RunFlattenerSettingsDialog(*storage, movie) : lumora::kParamErr;
  if (cancelled) *cancelled = result == lumora::kUserCanceledErr ? 1 : 0;
  return result;
}

}  // namespace vrx::flattener
