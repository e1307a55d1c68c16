// The dialog as character cells and as text: the terminal shows the cells,
// RenderDialogText and the script's "snapshot" steps give the text.
#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>

#include "core/ops.h"
#include "dialogs/dialog_drawing.h"
#include "dialogs/dialog_state.h"
#include "dialogs/event_sources.h"
#include "dialogs/glyph_reader.h"
#include "dialogs/terminal/roman_unicode.h"
#include "graphics/painter.h"
#include "graphics/port.h"

namespace lumora::platform::dialogs {
namespace {

// Turns a dialog into a grid of character cells and that grid into text. LayoutDialogCells sizes
// the grid from the dialog's bounds, places what user procedures drew (painted into a scratch
// image and read back as letters and ink), then writes the other items over it. RenderDialogAsText
// frames the grid and appends a numbered list of the items. The text leaves through
// RenderDialogText, or collects in one shared transcript that AppendSnapshotOfFrontDialog extends
// and the transcript calls read and clear. Cells hold Roman bytes, one per cell; UTF-8 is made
// only for the output text.
std::string& TheTranscript() {
  // Allocated once and not deleted, so the string stays usable while other statics are destroyed
  // at exit.
  static auto* transcript = new std::string();
  return *transcript;
}

int CellColumn(int h) {
  return h / kCellWidth;
}

// Text placed into the grid from a cell on, clipped to the grid and to
// `width` cells.
void Put(CellGrid& grid, int row, int column, const std::string& text, int width,
         std::int16_t item) {
  if (row < 0 || row >= grid.rows) return;
  const int n = std::min<int>(static_cast<int>(text.size()), width);
  for (int i = 0; i < n; ++i) {
    // Cells left of the grid are skipped one by one rather than ending the loop, so text starting
    // at column -2 still shows from its third character on.
    const int c = column + i;
    if (c < 0 || c >= grid.columns) continue;
    grid.lines[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] =
        text[static_cast<std::size_t>(i)];
    grid.itemAt[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] = item;
  }
}

// Menu values count from 1: value 1 is menuItems[0]. Zero, a negative value or one past the last
// entry gives an empty string, which ItemLine shows as "[v]".
std::string PopupText(const OpaqueControl& c) {
  if (c.value >= 1 && static_cast<std::size_t>(c.value) <= c.menuItems.size())
    return c.menuItems[static_cast<std::size_t>(c.value - 1)];
  return std::string();
}

// What an item shows in one line of cells, `width` cells wide.
std::string ItemLine(const DialogItemRecord& item, int width) {
  const OpaqueControl* c = item.control.get();
  switch (item.kind) {
    case kButtonDialogItem:
      return "< " + c->title + " >";
    case kCheckBoxDialogItem:
      return std::string(c->value ? "[x] " : "[ ] ") + c->title;
    case kRadioButtonDialogItem:
      return std::string(c->value ? "(*) " : "( ) ") + c->title;
    case kControlDialogItem:
      return IsPopupProc(c->procId) ? "[" + PopupText(*c) + "v]"
                                    : "[" + std::to_string(c->value) + "]";
    case kEditTextDialogItem: {
      // Two cells go to the brackets. With width 8, inner is 6 and "filename.txt" shows as
      // "[me.txt]"; a shorter text is padded with blanks to the same length. A width below 3 still
      // gives one inner cell, so the result can be wider than asked.
      const int inner = std::max(1, width - 2);
      std::string shown = item.text;
      // The end of a long text shows, where typing happens.
      if (static_cast<int>(shown.size()) > inner) shown = shown.substr(shown.size() - inner);
      shown.resize(static_cast<std::size_t>(inner), ' ');
      return "[" + shown + "]";
    }
    default:
      return item.text;
  }
}

// Words of a static text wrapped into lines of `width` cells.
std::vector<std::string> Wrap(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  // A width below 1 would keep the loop that splits long words from ending.
  width = std::max(1, width);
  while (i <= text.size()) {
    const bool end = i == text.size();
    // The end of the text is handled as one more line break, which pushes the last line. Empty
    // text therefore gives one empty line, and a text ending in a break gives an empty line after
    // it.
    const char ch = end ? '\r' : text[i];
    if (ch == '\r' || ch == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
      if (end) break;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\r' && text[j] != '\n') ++j;
    std::string word = text.substr(i, j - i);
    const std::size_t blank = line.empty() ? 0 : 1;
    // The joining blank counts towards the width. At width 10, "Save changes now" becomes three
    // lines, since "Save changes" needs 12 cells and "changes now" needs 11.
    if (!line.empty() && static_cast<int>(line.size() + blank + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    // A word wider than the line is cut into full-width pieces, and its rest starts the next line:
    // "abcdefgh" at width 5 gives "abcde" and then "fgh". The line is empty here, because the test
    // above has already pushed it.
    while (static_cast<int>(word.size()) > width) {
      lines.push_back(word.substr(0, static_cast<std::size_t>(width)));
      word.erase(0, static_cast<std::size_t>(width));
    }
    if (!line.empty()) line += ' ';
    line += word;
    i = j;
    while (i < text.size() && text[i] == ' ') ++i;
  }
  return lines;
}

// Which pixels of the port (32 bits deep, ours) differ from the dialog's
// background, read straight from its pixels.
InkMap InkOf(const OpaqueDialog& dialog, const OpaqueGWorld& port, const Rect& size) {
  InkMap map;
  map.width = size.right;
  map.height = size.bottom;
  map.ink.assign(static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height), 0);
  const PixMap& pm = port.pixMap;
  // Colour components have 16 bits in the dialog and 8 in the port, so the high byte is what can
  // be compared.
  const std::uint8_t background[3] = {static_cast<std::uint8_t>(dialog.background.red >> 8),
                                      static_cast<std::uint8_t>(dialog.background.green >> 8),
                                      static_cast<std::uint8_t>(dialog.background.blue >> 8)};
  for (int v = 0; v < map.height; ++v) {
    // Rows are stepped by the port's own row bytes, which may be more than four times the width.
    const auto* row = reinterpret_cast<const std::uint8_t*>(pm.baseAddr) +
                      static_cast<std::ptrdiff_t>(v) * RowBytesOf(pm);
    std::uint8_t* out = &map.ink[static_cast<std::size_t>(v) * static_cast<std::size_t>(map.width)];
    for (int h = 0; h < map.width; ++h) {
      const std::uint8_t* p = row + 4 * h;
      // Byte 0 of each pixel is left out; bytes 1 to 3 are compared with red, green and blue, and
      // a difference in any of them counts as ink.
      out[h] = (p[1] ^ background[0]) | (p[2] ^ background[1]) | (p[3] ^ background[2]) ? 1 : 0;
    }
  }
  return map;
}

// One user item's cells: the text it drew as characters, one line of text
// per row of cells (lines closer than a cell go to the next row), and every
// other pixel it drew as '#'.
void PlaceUserItem(const InkMap& map, const Rect& item, std::int16_t number, CellGrid& grid) {
  // The item is clipped to the map first, because the pixel mask below is sized by this rectangle
  // and indexed relative to its top left corner.
  const Rect r{std::max<std::int16_t>(item.top, 0), std::max<std::int16_t>(item.left, 0),
               std::min<std::int16_t>(item.bottom, static_cast<std::int16_t>(map.height)),
               std::min<std::int16_t>(item.right, static_cast<std::int16_t>(map.width))};
  if (r.bottom <= r.top || r.right <= r.left) return;
  const std::vector<ReadGlyph> glyphs = ReadGlyphs(map, r);
  const auto width = static_cast<std::size_t>(r.right - r.left);
  // Marks the pixels covered by recognised characters, so that the second pass does not draw them
  // again as '#'.
  std::vector<bool> text(width * static_cast<std::size_t>(r.bottom - r.top), false);
  const auto cell = [&](int row, int column) -> std::pair<char*, std::int16_t*> {
    if (row < 0 || row >= grid.rows || column < 0 || column >= grid.columns)
      return {nullptr, nullptr};
    return {&grid.lines[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)],
            &grid.itemAt[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]};
  };
  // Marks the cells that hold a character, so that a frame or line crossing the same cell cannot
  // replace the letter with '#'.
  std::vector<bool> lettered(static_cast<std::size_t>(grid.rows * grid.columns), false);
  int lastTop = -1, lastRow = -1;
  for (const ReadGlyph& g : glyphs) {
    if (g.v != lastTop) {
      const int natural = (g.v + kReadGlyphHeight / 2) / kCellHeight;
      // A new line of text takes the row nearest its middle, but at least the one after the
      // previous line. Two lines that both fall on row 3 land on rows 3 and 4. This counts a line
      // whenever v changes, so glyphs of one line must come one after another.
      lastRow = std::max(natural, lastRow + 1);
      lastTop = g.v;
    }
    for (int y = 0; y < kReadGlyphHeight; ++y)
      for (int x = 0; x < kReadGlyphWidth; ++x)
        text[static_cast<std::size_t>(g.v + y - r.top) * width +
             static_cast<std::size_t>(g.h + x - r.left)] = true;
    // The glyph's centre picks the column, so a glyph straddling two cells goes to the one holding
    // its middle.
    const int column = (g.h + kReadGlyphWidth / 2) / kCellWidth;
    if (auto [c, at] = cell(lastRow, column); c) {
      *c = g.character;
      *at = number;
      lettered[static_cast<std::size_t>(lastRow * grid.columns + column)] = true;
    }
  }
  for (int v = r.top; v < r.bottom; ++v)
    for (int h = r.left; h < r.right; ++h) {
      if (!map.At(h, v) ||
          text[static_cast<std::size_t>(v - r.top) * width + static_cast<std::size_t>(h - r.left)])
        continue;
      const int row = v / kCellHeight, column = h / kCellWidth;
      auto [c, at] = cell(row, column);
      if (!c || lettered[static_cast<std::size_t>(row * grid.columns + column)]) continue;
      *c = '#';
      *at = number;
    }
}

// The cells of user items from what their procedures drew: each procedure
// draws alone into a blank port so that the other items' pixels do not
// count.
void PlaceUserItems(OpaqueDialog& dialog, CellGrid& grid) {
  // Without a user procedure there is nothing to read back, so the offscreen image is not made.
  bool any = false;
  for (const DialogItemRecord& item : dialog.items)
    any = any || (item.kind == kUserDialogItem && item.userProc);
  if (!any) return;
  const Rect size{0, 0, static_cast<std::int16_t>(dialog.bounds.bottom - dialog.bounds.top),
                  static_cast<std::int16_t>(dialog.bounds.right - dialog.bounds.left)};
  GWorldPtr scratch = nullptr;
  // When the image cannot be made, the user items' cells stay blank and the rest of the dialog is
  // still laid out.
  if (ops::NewOffscreenImage(&scratch, 32, &size, nullptr, nullptr, 0) != kNoErr) return;
  const GWorldPtr real = dialog.port;
  // The dialog draws into the scratch image only while its port is swapped. The real port must be
  // back before the scratch is disposed, or the dialog would keep a dangling port.
  dialog.port = scratch;
  PaintDialog(dialog, true);
  const InkMap map = InkOf(dialog, *graphics::PortRecord(scratch), size);
  dialog.port = real;
  ops::DisposeOffscreen(scratch);
  // One map serves the user items together; each takes its own rectangle from it. Item numbers
  // start at 1, as 0 in itemAt means no item.
  for (std::size_t i = 0; i < dialog.items.size(); ++i) {
    const DialogItemRecord& item = dialog.items[i];
    if (item.kind == kUserDialogItem && item.userProc)
      PlaceUserItem(map, item.rect, static_cast<std::int16_t>(i + 1), grid);
  }
}

void PlaceItem(CellGrid& grid, std::int16_t number, const DialogItemRecord& item) {
  const Rect& r = item.rect;
  const int column = CellColumn(r.left);
  const int width = std::max(1, CellColumn(r.right) - column);
  if (item.kind == kStaticTextDialogItem) {
    const int height = r.bottom - r.top;
    const int rows = std::max(1, height / kCellHeight);
    // Centres the whole rows in the item's height and rounds to the nearest row. With cells 16
    // high, an item at top 10 and 40 high has 2 rows and 8 pixels over: (10 + 4 + 8) / 16 puts the
    // first line on row 1.
    const int first = (r.top + (height - rows * kCellHeight) / 2 + kCellHeight / 2) / kCellHeight;
    const std::vector<std::string> lines = Wrap(item.text, width);
    for (int i = 0; i < rows && i < static_cast<int>(lines.size()); ++i)
      Put(grid, first + i, column, lines[static_cast<std::size_t>(i)], width, number);
    return;
  }
  const int row = (r.top + r.bottom) / 2 / kCellHeight;
  const std::string text = ItemLine(item, width);
  // Buttons centre their label in their width.
  const int offset =
      item.kind == kButtonDialogItem ? std::max(0, (width - static_cast<int>(text.size())) / 2) : 0;
  // The width passed is at least the text's length, so a label longer than its item is shown whole
  // and only the grid's edge cuts it. A 12-cell button titled "OK" gives "< OK >" at offset 3.
  Put(grid, row, column + offset, text, std::max(width - offset, static_cast<int>(text.size())),
      number);
}

const char* KindName(const DialogItemRecord& item) {
  switch (item.kind) {
    case kUserDialogItem:
      return "user";
    case kButtonDialogItem:
      return "button";
    case kCheckBoxDialogItem:
      return "checkbox";
    case kRadioButtonDialogItem:
      return "radio";
    case kControlDialogItem:
      return item.control && IsPopupProc(item.control->procId) ? "popup" : "control";
    case kStaticTextDialogItem:
      return "static";
    case kEditTextDialogItem:
      return "edit";
    default:
      return "unknown";
  }
}

// Roman bytes as UTF-8 for the text rendering; control bytes show as '?'.
std::string ToUtf8(const std::string& roman) {
  std::string out;
  for (const char ch : roman) {
    const auto c = static_cast<std::uint8_t>(ch);
    const char32_t u = c < 0x20 || c == 0x7F ? U'?' : terminal::RomanToUnicode(c);
    // Encodes one, two or three bytes by size: U+00E9 becomes C3 A9 and U+2022 becomes E2 80 A2.
    // There is no four-byte form, so the mapping must stay below U+10000.
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// Returns the full length without the ending zero, even when the copy is cut, so a caller can pass
// a null buffer to learn the size and then supply one byte more. A 10-byte text with size 4 copies
// 3 bytes and a zero, and returns 10.
BlockSize CopyOut(const std::string& text, char* buffer, BlockSize size) {
  if (buffer && size > 0) {
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
  }
  return static_cast<BlockSize>(text.size());
}

}  // namespace

CellGrid LayoutDialogCells(OpaqueDialog& dialog) {
  CellGrid grid;
  const int width = dialog.bounds.right - dialog.bounds.left;
  const int height = dialog.bounds.bottom - dialog.bounds.top;
  // Rounds up, so a partly covered cell at the right or bottom edge still counts: with cells 8
  // wide, 100 pixels need 13 columns.
  grid.columns = (width + kCellWidth - 1) / kCellWidth;
  grid.rows = (height + kCellHeight - 1) / kCellHeight;
  grid.lines.assign(static_cast<std::size_t>(grid.rows),
                    std::string(static_cast<std::size_t>(grid.columns), ' '));
  grid.itemAt.assign(static_cast<std::size_t>(grid.rows),
                     std::vector<std::int16_t>(static_cast<std::size_t>(grid.columns), 0));
  const DialogRef ref = &dialog;
  PlaceUserItems(dialog, grid);
  if (!LiveDialog(ref)) return grid;
  // These items come after the user items and overwrite them where cells overlap; among
  // themselves, the later item wins.
  for (std::size_t i = 0; i < dialog.items.size(); ++i)
    if (dialog.items[i].kind != kUserDialogItem)
      PlaceItem(grid, static_cast<std::int16_t>(i + 1), dialog.items[i]);
  return grid;
}

std::string RenderDialogAsText(OpaqueDialog& dialog) {
  const int width = dialog.bounds.right - dialog.bounds.left;
  const int height = dialog.bounds.bottom - dialog.bounds.top;
  const CellGrid grid = LayoutDialogCells(dialog);
  std::string out = "Dialog \"" + ToUtf8(dialog.title) + "\" (" + std::to_string(width) + " x " +
                    std::to_string(height) + ")\n";
  const std::string rule = "+" + std::string(static_cast<std::size_t>(grid.columns), '-') + "+\n";
  out += rule;
  for (const std::string& line : grid.lines) out += "|" + ToUtf8(line) + "|\n";
  out += rule;
  for (std::size_t i = 0; i < dialog.items.size(); ++i) {
    const DialogItemRecord& item = dialog.items[i];
    out += "  " + std::to_string(i + 1) + " " + KindName(item);
    if (item.disabled) out += " disabled";
    if (item.control && item.control->highlight == kControlInactive) out += " inactive";
    if (item.control) out += " value=" + std::to_string(item.control->value);
    std::string text;
    // A popup is listed by its chosen entry, other controls by their title.
    if (item.control)
      text = IsPopupProc(item.control->procId) ? PopupText(*item.control) : item.control->title;
    else
      text = item.text;
    if (item.kind != kUserDialogItem) out += " \"" + ToUtf8(text) + "\"";
    out += "\n";
  }
  return out;
}

void AppendSnapshotOfFrontDialog() {
  OpaqueDialog* dialog = FrontDialog();
  // With no dialog in front a line is still added, so the transcript shows that a snapshot was
  // taken.
  TheTranscript() += dialog ? RenderDialogAsText(*dialog) : std::string("No dialog\n");
}

}  // namespace lumora::platform::dialogs

namespace lumora::platform::ops {

using namespace lumora::platform::dialogs;

BlockSize RenderDialogText(DialogRef ref, char* buffer, BlockSize size) {
  OpaqueDialog* dialog = LiveDialog(ref);
  if (!dialog) {
    SetLastDialogError(kNoDialogErr);
    // Copying an empty string ends the caller's buffer properly, and the length returned is 0.
    return CopyOut(std::string(), buffer, size);
  }
  SetLastDialogError(kNoErr);
  return CopyOut(RenderDialogAsText(*dialog), buffer, size);
}

BlockSize GetDialogTranscript(char* buffer, BlockSize size) {
  return CopyOut(TheTranscript(), buffer, size);
}

void ClearDialogTranscript() {
  TheTranscript().clear();
}

}  // namespace lumora::platform::ops
