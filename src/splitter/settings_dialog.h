// The Splitter's settings dialog ('DLOG' -19560): the five Splitter
// settings, and through "Options…" the Flattener's own dialog, whose
// settings the Splitter keeps for every node.
#pragma once

#include <lumora/dialogs.h>
#include <lumora/types.h>

#include "model/dialog_scope.h"
#include "splitter/splitter_globals.h"

namespace vrx::splitter {

inline constexpr std::int16_t kSettingsDialogId = -19560;

// The dialog's event filter: Return and Enter choose OK, Escape and
// command-period Cancel; the chosen button flashes. Other events are left
// to the dialog manager (false).
lumora::Boolean SplitterDialogFilter(lumora::DialogRef dialog, lumora::EventRecord* event,
                                     std::int16_t* itemHit);

// The dialog over one instance storage, built from the current resource
// files (-192 thrown when they lack it). The five settings change only on
// OK; the Flattener's settings change whenever its dialog is confirmed.
class SplitterSettingsDialog {
 public:
  explicit SplitterSettingsDialog(SplitterGlobals& storage);

  // 0 after OK, -128 after Cancel, Escape or command-period.
  lumora::ComponentResult Run();

  lumora::DialogRef Dialog() const { return dialog_.Get(); }

 private:
  void SetInitialItems();
  void RunFlattenerOptions();
  void StoreSettings();

  SplitterGlobals& storage_;
  model::ResourceDialog dialog_;
};

// The whole request: own resources opened, the dialog run, everything given
// back. 0, -128, the resource error or -192.
lumora::ComponentResult RunSplitterSettingsDialog(SplitterGlobals& storage);

}  // namespace vrx::splitter
