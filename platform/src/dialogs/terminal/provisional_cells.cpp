/*
 * Builds a dialog's cell grid from its records in one pass: a blank grid sized from the bounds,
 * then each item's text on the row of its top edge. Characters and item numbers are written
 * together, so a cell's text and its owner agree.
 */
#include "dialogs/terminal/provisional_cells.h"

#include <algorithm>

namespace lumora::platform::dialogs::terminal {
namespace {

// The label comes from the control when there is one, else from the item's own text. Kinds without
// a case give no text and therefore own no cells.
std::string ItemText(const DialogItemRecord& item) {
  const OpaqueControl* control = item.control.get();
  const std::string title = control ? control->title : item.text;
  switch (item.kind) {
    case kButtonDialogItem:
      return "< " + title + " >";
    case kCheckBoxDialogItem:
      return std::string(control && control->value ? "[x] " : "[ ] ") + title;
    case kRadioButtonDialogItem:
      return std::string(control && control->value ? "(*) " : "( ) ") + title;
    case kControlDialogItem: {
      std::string chosen;
      // The value counts menu entries from 1; outside the menu the item shows as "[ v]".
      if (control && control->value >= 1 &&
          control->value <= static_cast<int>(control->menuItems.size()))
        chosen = control->menuItems[static_cast<std::size_t>(control->value - 1)];
      return "[" + chosen + " v]";
    }
    case kEditTextDialogItem:
      return "[" + item.text + "]";
    case kStaticTextDialogItem:
      return item.text;
    default:
      return "";
  }
}

}  // namespace

CellGrid ProvisionalCells(const OpaqueDialog& dialog) {
  CellGrid grid;
  const int width = dialog.bounds.right - dialog.bounds.left;
  const int height = dialog.bounds.bottom - dialog.bounds.top;
  // Rounds up, so a width of three cells and one unit gives four columns. An empty or inverted
  // rectangle still gives one cell.
  grid.columns = std::max(1, (width + kCellWidth - 1) / kCellWidth);
  grid.rows = std::max(1, (height + kCellHeight - 1) / kCellHeight);
  grid.lines.assign(static_cast<std::size_t>(grid.rows),
                    std::string(static_cast<std::size_t>(grid.columns), ' '));
  grid.itemAt.assign(static_cast<std::size_t>(grid.rows),
                     std::vector<std::int16_t>(static_cast<std::size_t>(grid.columns), 0));
  for (std::size_t i = 0; i < dialog.items.size(); ++i) {
    const DialogItemRecord& item = dialog.items[i];
    const int row = item.rect.top / kCellHeight;
    const int column = item.rect.left / kCellWidth;
    if (row < 0 || row >= grid.rows || column < 0) continue;
    const std::string text = ItemText(item);
    // Text is cut at the grid's right edge, not at the item's own. Where items overlap, the later
    // one takes over both character and owner.
    for (std::size_t k = 0; k < text.size() && column + int(k) < grid.columns; ++k) {
      grid.lines[std::size_t(row)][std::size_t(column) + k] = text[k];
      grid.itemAt[std::size_t(row)][std::size_t(column) + k] = static_cast<std::int16_t>(i + 1);
    }
  }
  return grid;
}

}  // namespace lumora::platform::dialogs::terminal
