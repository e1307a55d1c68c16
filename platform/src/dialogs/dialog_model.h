// The records behind DialogRef and ControlRef, and the calls the dialog
// family offers the other platform families (the terminal event source, the
// image compression dialogs, the file chooser).
#pragma once

#include <lumora/dialogs.h>
#include <lumora/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumora {

struct OpaqueControl {
  DialogRef owner = nullptr;
  std::int16_t item = 0;    // the item it belongs to, from 1
  std::int16_t procId = 0;  // 0 push button, 1 check box, 2 radio button, 1008/1009 pop-up
  std::int16_t value = 0;
  std::int16_t minimum = 0;
  std::int16_t maximum = 1;
  std::int16_t highlight = 0;  // 0 active, 255 inactive
  bool visible = true;
  std::string title;                   // platform (Mac Roman) bytes
  std::vector<std::string> menuItems;  // pop-up menus: the item texts, from item 1
  std::string menuTitle;
};

struct DialogItemRecord {
  std::int16_t kind = 0;  // as stored, without kDisabledDialogItem
  bool disabled = false;  // reports no hits
  Rect rect{0, 0, 0, 0};
  std::string text;                        // static and edit texts; mirrors textHandle
  Handle textHandle = nullptr;             // static and edit texts
  std::unique_ptr<OpaqueControl> control;  // buttons, check boxes, radio buttons, controls
  ProcAddress userProc = nullptr;          // user items
};

struct OpaqueDialog {
  std::int16_t resourceId = 0;
  Rect bounds{0, 0, 0, 0};  // global; the dialog's own coordinates start at 0, 0
  std::string title;
  bool visible = false;
  Word reference = 0;
  std::int16_t defaultItem = 1;
  std::int16_t cancelItem = 0;          // 0: none
  std::int16_t focusItem = 0;           // the item keys go to (terminal focus), 0 none
  std::int16_t editItem = 0;            // the edit text that takes typed characters, 0 none
  std::vector<DialogItemRecord> items;  // items[0] is item 1
  GWorldPtr port = nullptr;             // owned: the dialog's pixels, its size
  std::int16_t windowKind = 0;
  RGBColor background{0xFFFF, 0xFFFF, 0xFFFF};  // from the 'dctb' when there is one
  std::uint32_t extendedFlags = 0;              // from the 'dlgx'
  std::int32_t creationFlags = 0;
  bool changed = true;  // drawn again before the modal loop takes its next event
};

namespace platform::dialogs {

// The live dialog or control, or nullptr for anything else (stale pointers
// included).
OpaqueDialog* LiveDialog(DialogRef dialog);
OpaqueControl* LiveControl(ControlRef control);

// The front (most recently created, still open) dialog, or nullptr.
OpaqueDialog* FrontDialog();

// A dialog built in code, for the platform's own dialogs (image
// compression, the file chooser). Items as a 'DITL' would hold them; for a
// control item, `procId` and `menu` describe it.
struct ItemSpec {
  std::int16_t kind = kStaticTextDialogItem;
  bool disabled = false;
  Rect rect{0, 0, 0, 0};
  std::string text;
  std::int16_t procId = 0;
  std::vector<std::string> menu{};
  std::int16_t value = 0;
};
DialogRef CreateDialogFromItems(const Rect& bounds, const std::string& title,
                                const std::vector<ItemSpec>& items);

// Redraws the dialog into its port (items, then user items through their
// procedures) and tells the event source it changed.
void DrawDialog(OpaqueDialog& dialog);

// The dialog as character cells: one cell per kCellWidth x kCellHeight
// pixels of the dialog, each item's text at its place (buttons "< OK >",
// check boxes "[x] Blur", radio buttons "(*) Half", pop-ups "[ 5 X 5 v]",
// edit texts "[2345.678  ]"), user items from what their procedures drew:
// text in the platform's bitmap font as its characters, any other pixel
// that differs from the background as '#'.
// `marks` tells per cell whether the item there is inactive or has focus.
inline constexpr int kCellWidth = 6;
inline constexpr int kCellHeight = 12;
struct CellGrid {
  int columns = 0;
  int rows = 0;
  std::vector<std::string> lines;                 // rows lines of columns bytes
  std::vector<std::vector<std::int16_t>> itemAt;  // per cell: the item there, 0 none
};
CellGrid LayoutDialogCells(OpaqueDialog& dialog);
// The text rendering RenderDialogText and "snapshot" give: a title line,
// the cell grid in a frame, then one line per item (number, kind, state,
// value, text).
std::string RenderDialogAsText(OpaqueDialog& dialog);

}  // namespace platform::dialogs
}  // namespace lumora
