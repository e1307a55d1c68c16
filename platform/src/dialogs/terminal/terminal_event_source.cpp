/*
 * Runs dialogs on a text terminal, turning keys and clicks into key-down and mouse-down events.
 * NextEvent draws first, handles focus moves and redraws itself, and returns when there is an
 * event for the caller or no more input; ChoosePopupItem runs its own key loop over an open list.
 * Both rely on grid_, the cells of the last drawing, and shown_ tells which dialog those belong
 * to. The focus lives in the dialog itself, and Draw settles it again before laying out the cells.
 */
#include "dialogs/terminal/terminal_event_source.h"

#include <lumora/result_codes.h>
#include <unistd.h>

#include "core/ops.h"
#include "dialogs/terminal/curses_wide.h"
#include "dialogs/terminal/dialog_view.h"
#include "dialogs/terminal/focus_order.h"
#include "dialogs/terminal/key_translation.h"
#include "dialogs/terminal/terminal_screen.h"

namespace lumora::platform::dialogs {
namespace terminal {
namespace {

class TerminalSource;
// Not owned: the source made last registers itself here and its destructor clears it.
TerminalSource* gLiveSource = nullptr;

class TerminalSource final : public EventSource {
 public:
  explicit TerminalSource(std::unique_ptr<TerminalScreen> screen)
      : screen_(std::move(screen)), view_(*screen_) {
    gLiveSource = this;
  }
  ~TerminalSource() override {
    // An older source destroyed after a newer one was made must leave the newer one registered.
    if (gLiveSource == this) gLiveSource = nullptr;
  }

  bool NextEvent(OpaqueDialog& dialog, EventRecord* event) override;
  int ChoosePopupItem(OpaqueDialog& dialog, std::int16_t item) override;
  void DialogChanged(OpaqueDialog& dialog) override;
  void DialogClosed(OpaqueDialog& dialog) override;

 private:
  void Draw(OpaqueDialog& dialog);
  void MoveFocus(OpaqueDialog& dialog, std::int16_t to);
  static EventRecord Event(std::uint16_t what);

  // Must stay declared before view_, which is built from a reference to this screen and must be
  // destroyed before it.
  std::unique_ptr<TerminalScreen> screen_;
  DialogView view_;
  // Compared by address, never followed. DialogClosed resets it.
  OpaqueDialog* shown_ = nullptr;  // the dialog on the screen, if any
  CellGrid grid_;                  // its cells as drawn
  bool drawing_ = false, drawAgain_ = false;
};

EventRecord TerminalSource::Event(std::uint16_t what) {
  EventRecord e{};
  e.what = what;
  e.when = ops::TickCount();
  return e;
}

void TerminalSource::Draw(OpaqueDialog& dialog) {
  // Laying out the cells runs the user items' procedures, which may change
  // the dialog again: that change is drawn once this drawing is done.
  if (drawing_) {
    drawAgain_ = true;
    return;
  }
  drawing_ = true;
  do {
    drawAgain_ = false;
    screen_->Show();
    shown_ = &dialog;
    // The item that had the focus may have been hidden or disabled since the last drawing, so the
    // focus is settled before the cells are laid out.
    dialog.focusItem = SettleFocus(dialog);
    grid_ = LayoutDialogCells(dialog);
    view_.Draw(dialog, grid_, dialog.focusItem);
  } while (drawAgain_);
  drawing_ = false;
}

// Repaints from the existing grid_ without a new layout, so a focus move does not run the user
// items' procedures. A target of 0, the answer when no item can take the focus, changes nothing.
void TerminalSource::MoveFocus(OpaqueDialog& dialog, std::int16_t to) {
  if (to == 0) return;
  dialog.focusItem = to;
  // Keys typed now go to the edit text the focus rests on.
  const DialogItemRecord& record = dialog.items[static_cast<std::size_t>(to - 1)];
  // Moving on to a button leaves editItem at the last edit text visited.
  if (record.kind == kEditTextDialogItem) dialog.editItem = to;
  view_.Draw(dialog, grid_, dialog.focusItem);
}

bool TerminalSource::NextEvent(OpaqueDialog& dialog, EventRecord* event) {
  // The caller may have changed the dialog while handling the last event; drawing here also makes
  // grid_ fit the dialog before a click is looked up in it.
  Draw(dialog);
  for (;;) {
    TerminalKey key;
    if (!screen_->ReadKey(&key)) return false;
    // Tested before TranslateKey, which has no action for the mouse.
    if (key.keyCode && key.value == KEY_MOUSE) {
      int screenRow = 0, screenColumn = 0, row = 0, column = 0;
      if (!screen_->MouseCell(&screenRow, &screenColumn) ||
          !view_.CellAt(screenRow, screenColumn, &row, &column))
        continue;
      // A click on a static text or an empty cell leaves the focus alone but is still reported as
      // an event.
      if (const std::int16_t item = grid_.itemAt[std::size_t(row)][std::size_t(column)];
          CanTakeFocus(dialog, item))
        MoveFocus(dialog, item);
      *event = Event(kMouseDown);
      // Aims at the middle of the clicked cell: row 2, column 3 gives two and a half cell heights
      // down and three and a half cell widths across.
      event->where = Point{static_cast<std::int16_t>(row * kCellHeight + kCellHeight / 2),
                           static_cast<std::int16_t>(column * kCellWidth + kCellWidth / 2)};
      return true;
    }
    const KeyAction action = TranslateKey(key);
    const std::int16_t focus = dialog.focusItem;
    switch (action.kind) {
      case KeyAction::kNothing:
        // Inside this switch, continue goes back to reading the next key without returning an
        // event.
        continue;
      case KeyAction::kRedraw:
        Draw(dialog);
        continue;
      case KeyAction::kFocusNext:
        MoveFocus(dialog, NextFocus(dialog, focus, true));
        continue;
      case KeyAction::kFocusPrevious:
        MoveFocus(dialog, NextFocus(dialog, focus, false));
        continue;
      case KeyAction::kFocusUp:
        MoveFocus(dialog, FocusToward(dialog, focus, Direction::kUp));
        continue;
      case KeyAction::kFocusDown:
        MoveFocus(dialog, FocusToward(dialog, focus, Direction::kDown));
        continue;
      case KeyAction::kFocusLeft:
        MoveFocus(dialog, FocusToward(dialog, focus, Direction::kLeft));
        continue;
      case KeyAction::kFocusRight:
        MoveFocus(dialog, FocusToward(dialog, focus, Direction::kRight));
        continue;
      case KeyAction::kPress: {
        // Also guards the index below, since the focus is 0 when no item can take it.
        if (!CanTakeFocus(dialog, focus)) continue;
        if (dialog.items[static_cast<std::size_t>(focus - 1)].kind == kEditTextDialogItem) {
          *event = Event(kKeyDown);
          event->message = ' ';
          return true;
        }
        *event = Event(kMouseDown);
        // A press is reported as a click at the item's centre, so the caller needs no separate
        // case for it.
        event->where = ItemCentre(dialog, focus);
        return true;
      }
      case KeyAction::kKeyDown:
        *event = Event(kKeyDown);
        // The character fills the low byte and the key code the next one: Return, 0x0D with code
        // 0x24, gives 0x240D.
        event->message = Word(action.character) | (Word(action.keyCode) << 8);
        event->modifiers = action.modifiers;
        return true;
    }
  }
}

// Returns the chosen entry, counted from 1, or 0 when the list is cancelled, input ends or the
// item has no menu.
int TerminalSource::ChoosePopupItem(OpaqueDialog& dialog, std::int16_t item) {
  if (item < 1 || item > static_cast<int>(dialog.items.size())) return 0;
  const OpaqueControl* control = dialog.items[static_cast<std::size_t>(item - 1)].control.get();
  if (!control || control->menuItems.empty()) return 0;
  // A reference, not a copy: the control and its menu must stay in place until the loop ends,
  // through the drawings inside it too.
  const std::vector<std::string>& entries = control->menuItems;
  const int count = static_cast<int>(entries.size());
  int selected = control->value >= 1 && control->value <= count ? control->value : 1;
  // DrawMenu places the list by the grid and origin of the last drawing, so this dialog has to be
  // the one on the screen.
  if (shown_ != &dialog) Draw(dialog);
  // -1 means still choosing; 0 or more ends the loop.
  int answer = -1;
  while (answer < 0) {
    view_.DrawMenu(grid_, item, entries, selected);
    TerminalKey key;
    if (!screen_->ReadKey(&key)) {
      answer = 0;
      break;
    }
    if (key.keyCode) {
      switch (key.value) {
        case KEY_UP:
          // Wraps around: with four entries, Up from 1 goes to 4.
          selected = selected > 1 ? selected - 1 : count;
          break;
        case KEY_DOWN:
          selected = selected < count ? selected + 1 : 1;
          break;
        case KEY_HOME:
          selected = 1;
          break;
        case KEY_END:
          selected = count;
          break;
        case KEY_ENTER:
          answer = selected;
          break;
        case KEY_RESIZE:
          // Centres the dialog anew for the changed size; the next pass puts the list back on top.
          Draw(dialog);
          break;
        default:
          break;
      }
      continue;
    }
    const KeyAction action = TranslateKey(key);
    // Space and Return pick. Escape, Ctrl-C, Alt+. and Tab close without a choice, and other
    // characters leave the list open.
    if (action.kind == KeyAction::kPress ||
        (action.kind == KeyAction::kKeyDown && action.character == kReturnChar))
      answer = selected;
    else if (action.kind == KeyAction::kKeyDown &&
             (action.character == kEscapeChar || action.modifiers & kCommandKey))
      answer = 0;
    else if (action.kind == KeyAction::kFocusNext || action.kind == KeyAction::kFocusPrevious)
      answer = 0;
  }
  // Erases the list, whichever way the loop ended.
  Draw(dialog);
  return answer;
}

void TerminalSource::DialogChanged(OpaqueDialog& dialog) {
  // A dialog behind the one shown does not paint over it.
  if (!dialog.visible || (shown_ && shown_ != &dialog)) return;
  Draw(dialog);
}

void TerminalSource::DialogClosed(OpaqueDialog& dialog) {
  // Closing a dialog that is not the one shown leaves the screen as it is.
  if (shown_ != &dialog) return;
  // With no dialog shown, the next visible one that reports a change may draw itself.
  shown_ = nullptr;
  screen_->Hide();
}

}  // namespace

// The source takes over the screen; without a screen the result is null. The error pointer may be
// null here, and success stores kNoErr in it.
std::unique_ptr<EventSource> MakeTerminalEventSourceOn(int inFd, int outFd,
                                                       const char* terminalType, OSErr* error) {
  std::unique_ptr<TerminalScreen> screen = TerminalScreen::Open(inFd, outFd, terminalType, error);
  if (!screen) return nullptr;
  if (error) *error = kNoErr;
  return std::make_unique<TerminalSource>(std::move(screen));
}

}  // namespace terminal

// The pointer is borrowed and is null while no source is registered.
EventSource* TerminalEventSource() {
  return terminal::gLiveSource;
}

std::unique_ptr<EventSource> MakeTerminalEventSource(OSErr* error) {
  return terminal::MakeTerminalEventSourceOn(STDIN_FILENO, STDOUT_FILENO, nullptr, error);
}

}  // namespace lumora::platform::dialogs
