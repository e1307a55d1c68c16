// Drawing a dialog's cells on the terminal: framed and titled, centred on
// the screen, the focused item in reverse video, inactive items dimmed, the
// default button bold, and two lines below saying where the focus is and
// which keys do what. Pop-up menus open as a list beside their item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/dialog_model.h"
#include "dialogs/terminal/terminal_screen.h"

namespace lumora::platform::dialogs::terminal {

class DialogView {
 public:
  explicit DialogView(TerminalScreen& screen) : screen_(screen) {}

  void Draw(const OpaqueDialog& dialog, const CellGrid& grid, std::int16_t focus);
  // The menu of pop-up `item` over the dialog drawn last, entry `selected`
  // (from 1) in reverse video.
  void DrawMenu(const CellGrid& grid, std::int16_t item, const std::vector<std::string>& entries,
                int selected);
  // The dialog cell under a screen cell of the dialog drawn last.
  bool CellAt(int screenRow, int screenColumn, int* row, int* column) const;

  // The item's text as it shows in the cells (its first row, trimmed).
  static std::string ItemLabel(const CellGrid& grid, std::int16_t item);

 private:
  // Where a line of key help starts: under the frame, or further left when
  // it would not fit.
  int HelpColumn(const char* help) const;
  void PutRoman(int row, int column, const std::string& text, int attributes, int width);

  TerminalScreen& screen_;
  int top_ = 0, left_ = 0;  // screen cell of the dialog's cell 0, 0
  int rows_ = 0, columns_ = 0;
};

}  // namespace lumora::platform::dialogs::terminal
