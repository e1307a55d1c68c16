// The Object Compressor's request handlers live beside their subjects:
// object_compressor_component.cpp (instance life and questions),
// object_compressor_settings.cpp (GetSettings, SetSettings),
// export_driver.cpp (the exports and sources) and settings_dialog.cpp (the
// dialog that RunSettingsDialog shows).
#include "objectcompressor/object_compressor_requests.h"

#include "objectcompressor/settings_dialog.h"

namespace vrx::objectcompressor {

// The start time and duration of the export do not matter to the dialog.
ComponentResult RunSettingsDialog(ObjectCompressorGlobals* storage, lumora::Movie movie,
                                  lumora::Track onlyThisTrack, lumora::TimeValue, lumora::TimeValue,
                                  lumora::Boolean* cancelled) {
  return RunObjectCompressorSettingsDialog(storage, movie, onlyThisTrack, cancelled);
}

}  // namespace vrx::objectcompressor
