/*
 * Paints a dialog's character cells, and pop-up lists over them, into one curses window. Draw
 * centres the grid on the screen and stores its origin and size; DrawMenu and CellAt work from
 * those stored numbers, so they need a Draw before them and describe the dialog drawn last. Text
 * goes through PutRoman, which converts and clips cell by cell, while frame lines go straight to
 * curses. Draw erases the window first, but DrawMenu paints over what is there, so closing a list
 * takes another Draw.
 */
#include "dialogs/terminal/dialog_view.h"

#include <algorithm>
#include <cstring>

#include "dialogs/terminal/curses_wide.h"
#include "dialogs/terminal/roman_unicode.h"

namespace lumora::platform::dialogs::terminal {
namespace {

constexpr char kDialogKeys[] =
    "Tab/arrows: move  Space: press  Return: default  Esc/Ctrl-C: cancel  Alt+.: cmd-.";
constexpr char kMenuKeys[] = "Up/Down: choose  Return/Space: pick  Esc/Ctrl-C: close";

// Item numbers run from 1, so 0, the mark of a cell without an item, gets plain text. The
// attributes add up: a focused default button is both reverse and bold.
int ItemAttributes(const OpaqueDialog& dialog, std::int16_t item, std::int16_t focus) {
  if (item < 1 || item > static_cast<int>(dialog.items.size())) return A_NORMAL;
  const OpaqueControl* control = dialog.items[static_cast<std::size_t>(item - 1)].control.get();
  int attributes = A_NORMAL;
  if (item == focus) attributes |= A_REVERSE;
  if (control && control->highlight == kControlInactive) attributes |= A_DIM;
  // A button shown pressed (the manager flashes it when its key is typed).
  if (control && control->highlight > 0 && control->highlight < kControlInactive)
    attributes |= A_REVERSE | A_BOLD;
  if (item == dialog.defaultItem) attributes |= A_BOLD;
  return attributes;
}

}  // namespace

// Cuts the text from the item's first to its last cell in a row, then trims the spaces, so another
// item's cells lying between those two come along. A row where the span is blank is passed over
// for the next one; with no text at all, item 7 gives "item 7".
std::string DialogView::ItemLabel(const CellGrid& grid, std::int16_t item) {
  for (int r = 0; r < grid.rows; ++r) {
    int first = -1, last = -1;
    for (int c = 0; c < grid.columns; ++c)
      if (grid.itemAt[std::size_t(r)][std::size_t(c)] == item) {
        if (first < 0) first = c;
        last = c;
      }
    if (first < 0) continue;
    std::string text =
        grid.lines[std::size_t(r)].substr(std::size_t(first), std::size_t(last - first + 1));
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) continue;
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
  }
  return "item " + std::to_string(item);
}

// One byte takes one cell, and cells off the screen are skipped but still count towards the width.
// Writing "abcd" at column -2 shows "cd" in columns 0 and 1.
void DialogView::PutRoman(int row, int column, const std::string& text, int attributes, int width) {
  WINDOW* w = screen_.window();
  if (row < 0 || row >= screen_.rows()) return;
  for (int i = 0; i < static_cast<int>(text.size()) && i < width; ++i) {
    const int x = column + i;
    if (x < 0 || x >= screen_.columns()) continue;
    const auto byte = static_cast<std::uint8_t>(text[std::size_t(i)]);
    // Curses would act on a control character, moving the cursor or expanding it, and upset the
    // one byte, one cell rule; a space keeps the columns in line.
    char32_t c = byte < 0x20 || byte == 0x7F ? U' ' : RomanToUnicode(byte);
    if (!screen_.unicode() && c >= 0x80) c = U'?';
    const wchar_t wide[2] = {static_cast<wchar_t>(c), 0};
    cchar_t cell;
    setcchar(&cell, wide, static_cast<attr_t>(attributes), 0, nullptr);
    mvwadd_wch(w, row, x, &cell);
  }
}

void DialogView::Draw(const OpaqueDialog& dialog, const CellGrid& grid, std::int16_t focus) {
  WINDOW* w = screen_.window();
  werase(w);
  rows_ = grid.rows;
  columns_ = grid.columns;
  const int height = rows_ + 2 + 2;  // frame, then the two lines below
  const int width = columns_ + 2;
  // The 1 added leaves room for the frame, and the max keeps the frame on the screen's first row
  // or column when the dialog is too large, so the overflow is lost at the bottom and right. Ten
  // rows on a 24-line screen need 14 lines: the frame starts on row 5 and top_ is 6.
  top_ = std::max(0, (screen_.rows() - height) / 2) + 1;
  left_ = std::max(0, (screen_.columns() - width) / 2) + 1;

  // The frame and the title in its top edge.
  const int frameTop = top_ - 1, frameBottom = top_ + rows_;
  const int frameLeft = left_ - 1, frameRight = left_ + columns_;
  mvwhline(w, frameTop, left_, ACS_HLINE, columns_);
  mvwhline(w, frameBottom, left_, ACS_HLINE, columns_);
  mvwvline(w, top_, frameLeft, ACS_VLINE, rows_);
  mvwvline(w, top_, frameRight, ACS_VLINE, rows_);
  mvwaddch(w, frameTop, frameLeft, ACS_ULCORNER);
  mvwaddch(w, frameTop, frameRight, ACS_URCORNER);
  mvwaddch(w, frameBottom, frameLeft, ACS_LLCORNER);
  mvwaddch(w, frameBottom, frameRight, ACS_LRCORNER);
  if (!dialog.title.empty()) {
    const std::string title = " " + dialog.title + " ";
    // The title is cut to the inner width so that it cannot overwrite the corners. "Save" with its
    // two spaces is 6 wide, so in 20 columns it starts 7 cells in.
    const int shown = std::min<int>(static_cast<int>(title.size()), columns_);
    PutRoman(frameTop, left_ + (columns_ - shown) / 2, title, A_BOLD, shown);
  }

  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c) {
      const std::int16_t item = grid.itemAt[std::size_t(r)][std::size_t(c)];
      // Written cell by cell because neighbouring cells may belong to different items and need
      // different attributes.
      PutRoman(top_ + r, left_ + c, std::string(1, grid.lines[std::size_t(r)][std::size_t(c)]),
               ItemAttributes(dialog, item, focus), 1);
    }

  const std::string where = focus ? "focus: " + ItemLabel(grid, focus) : "focus: none";
  PutRoman(frameBottom + 1, frameLeft, where, A_NORMAL, screen_.columns());
  PutRoman(frameBottom + 2, HelpColumn(kDialogKeys), kDialogKeys, A_DIM, screen_.columns());
  // Painted last so that the note stays on top of whatever already occupies row 0.
  if (screen_.rows() < height || screen_.columns() < width) {
    const std::string note = " " + std::to_string(width) + " x " + std::to_string(height) +
                             " cells needed: enlarge the terminal ";
    PutRoman(0, 0, note, A_REVERSE, screen_.columns());
  }
  wrefresh(w);
}

void DialogView::DrawMenu(const CellGrid& grid, std::int16_t item,
                          const std::vector<std::string>& entries, int selected) {
  WINDOW* w = screen_.window();
  // Takes the item's first cell in reading order. An item without cells leaves 0, 0, and the list
  // opens at the dialog's top left.
  int itemRow = 0, itemColumn = 0;
  bool found = false;
  for (int r = 0; r < grid.rows && !found; ++r)
    for (int c = 0; c < grid.columns && !found; ++c)
      if (grid.itemAt[std::size_t(r)][std::size_t(c)] == item)
        itemRow = r, itemColumn = c, found = true;

  // The lines under the dialog first, so that a long list may cover them.
  const int below = top_ + rows_ + 1;
  const std::string blank(std::size_t(screen_.columns()), ' ');
  const std::string chosen = selected >= 1 && selected <= int(entries.size())
                                 ? entries[std::size_t(selected - 1)]
                                 : std::string();
  // The old text may be longer than the new, so the row is blanked before writing.
  PutRoman(below, 0, blank, A_NORMAL, screen_.columns());
  PutRoman(below, left_ - 1, "choose: " + chosen, A_NORMAL, screen_.columns());
  PutRoman(below + 1, 0, blank, A_NORMAL, screen_.columns());
  PutRoman(below + 1, HelpColumn(kMenuKeys), kMenuKeys, A_DIM, screen_.columns());

  // The list opens below the item when it fits above those lines, else
  // above the item, else wherever the screen has room.
  int width = 0;
  for (const std::string& e : entries) width = std::max(width, static_cast<int>(e.size()));
  width += 2;
  const int height = static_cast<int>(entries.size()) + 2;
  // With top_ 6 and 10 rows, below is 17. Four entries make a height of 6: for an item on row 2
  // the list starts at 9 and ends in time; for one on row 8 it would start at 15 and run past 17,
  // so it starts at 8 and ends just above the item.
  int top = top_ + itemRow + 1;
  if (top + height > below) top = top_ + itemRow - height;
  // A list taller than the screen starts at row 0 and loses its last entries.
  if (top < 0) top = std::max(0, std::min(top_ + itemRow + 1, screen_.rows() - height));
  const int left = std::min(left_ + itemColumn, std::max(0, screen_.columns() - width - 2));

  for (int r = 0; r < height; ++r)
    PutRoman(top + r, left, std::string(std::size_t(width + 2), ' '), A_NORMAL, width + 2);
  mvwhline(w, top, left + 1, ACS_HLINE, width);
  mvwhline(w, top + height - 1, left + 1, ACS_HLINE, width);
  mvwvline(w, top + 1, left, ACS_VLINE, height - 2);
  mvwvline(w, top + 1, left + width + 1, ACS_VLINE, height - 2);
  mvwaddch(w, top, left, ACS_ULCORNER);
  mvwaddch(w, top, left + width + 1, ACS_URCORNER);
  mvwaddch(w, top + height - 1, left, ACS_LLCORNER);
  mvwaddch(w, top + height - 1, left + width + 1, ACS_LRCORNER);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string line = " " + entries[i];
    // Padding to the full width makes the reverse bar span the list, not just the entry's text.
    line.resize(std::size_t(width), ' ');
    PutRoman(top + 1 + int(i), left + 1, line, int(i) + 1 == selected ? A_REVERSE : A_NORMAL,
             width);
  }
  wrefresh(w);
}

// With left_ at 30 on an 80-column screen, a 60-character help starts at column 20, not 29. One
// longer than the screen starts at 0 and loses its end.
int DialogView::HelpColumn(const char* help) const {
  const int length = static_cast<int>(std::strlen(help));
  return std::max(0, std::min(left_ - 1, screen_.columns() - length));
}

// The frame and everything outside it give false and leave row and column untouched. With top_ 6
// and left_ 30, screen cell 8, 33 is dialog cell 2, 3.
bool DialogView::CellAt(int screenRow, int screenColumn, int* row, int* column) const {
  const int r = screenRow - top_, c = screenColumn - left_;
  if (r < 0 || r >= rows_ || c < 0 || c >= columns_) return false;
  *row = r;
  *column = c;
  return true;
}

}  // namespace lumora::platform::dialogs::terminal
