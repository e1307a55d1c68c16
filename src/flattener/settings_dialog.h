// The Flattener's "Flatten Settings" dialog ('DLOG' -19550): preview on or
// off, its size, blur, an imported preview image instead of a rendered one,
// and the preview's compression through the standard image compression
// component's dialog.
#pragma once

#include <lumora/types.h>

#include "flattener/flattener_globals.h"
#include "model/dialog_scope.h"

namespace vrx::flattener {

inline constexpr std::int16_t kSettingsDialogId = -19550;

// The dialog over one instance storage. Building it takes the 'DLOG' and
// 'DITL' from the current resource files (-192 thrown when they are
// missing) and sets the items from the storage; the storage changes only
// when Run ends with OK.
class FlattenerSettingsDialog {
 public:
  // `panorama`: whether the preview controls apply to the movie at all.
  FlattenerSettingsDialog(FlattenerGlobals& storage, bool panorama);

  // Shows the dialog and runs it: 0 after OK (settings stored), -128 after
  // Cancel (nothing stored), or the dialog manager's error.
  lumora::ComponentResult Run();

  lumora::DialogRef Dialog() const { return dialog_.Get(); }

 private:
  void SetInitialItems(bool panorama);
  void ShowDescription();
  void CreatePreviewChanged();
  void ImportPreviewChanged();
  void StoreSettings();

  FlattenerGlobals& storage_;
  SpatialCompressionSettings working_;
  model::ResourceDialog dialog_;
};

// The whole request: the component's resources opened for the dialog, the
// movie classified (no movie counts as a panorama), the dialog run, the
// resources closed again. 0, -128, the resource error or -192.
lumora::ComponentResult RunFlattenerSettingsDialog(FlattenerGlobals& storage, lumora::Movie movie);

}  // namespace vrx::flattener
