// Drawing a dialog into its port: the background, each item in the
// platform's bitmap font and frames, then the user items through their
// procedures with the dialog's port current.
#include "dialogs/dialog_drawing.h"

#include <lumora/result_codes.h>

#include "core/ops.h"
#include "dialogs/dialog_state.h"
#include "dialogs/event_sources.h"
#include "graphics/painter.h"
#include "graphics/port.h"

namespace lumora::platform::dialogs {
namespace {

constexpr std::int16_t kTextModeOr = 1;
constexpr std::int16_t kTextModeGrayish = 0x31;
constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr int kGlyphRows = 8;
constexpr int kBoxSide = 12;  // check box and radio button squares

// Takes int so that callers can add and subtract without casts; each side is narrowed to 16 bits
// only here.
Rect R(int top, int left, int bottom, int right) {
  return Rect{static_cast<std::int16_t>(top), static_cast<std::int16_t>(left),
              static_cast<std::int16_t>(bottom), static_cast<std::int16_t>(right)};
}

// The lines lie inside r, whose bottom and right edges are exclusive. A rectangle 20 high and 60
// wide at 0, 0 gets rows 0 and 19 and columns 0 and 59. An empty one draws nothing.
void Frame(graphics::Painter& p, const Rect& r, const RGBColor& color) {
  if (r.bottom <= r.top || r.right <= r.left) return;
  p.Fill(R(r.top, r.left, r.top + 1, r.right), color);
  p.Fill(R(r.bottom - 1, r.left, r.bottom, r.right), color);
  p.Fill(R(r.top, r.left, r.bottom, r.left + 1), color);
  p.Fill(R(r.top, r.right - 1, r.bottom, r.right), color);
}

// One line of text, vertically centred in r.
void Text(OpaqueGWorld& port, const std::string& text, const Rect& r, std::int16_t justification,
          bool active) {
  // In a rectangle 20 pixels high, (20 - 8) / 2 - 1 puts the box 5 rows below r.top; at a height
  // of 8 it starts one row above. The bottom stays that of r.
  const int top = r.top + (r.bottom - r.top - kGlyphRows) / 2 - 1;
  const Rect box = R(top, r.left, r.bottom, r.right);
  // The mode stays set in the port afterwards, so every path in DrawItem that draws text sets its
  // own mode first.
  port.textMode = active ? kTextModeOr : kTextModeGrayish;
  ops::DrawTextInBox(text.data(), static_cast<std::int32_t>(text.size()), &box, justification);
}

void DrawButton(OpaqueGWorld& port, const OpaqueDialog& dialog, std::int16_t number,
                const DialogItemRecord& item) {
  const OpaqueControl& c = *item.control;
  graphics::Painter p(port);
  const Rect& r = item.rect;
  // Any highlight strictly between 0 and kControlInactive counts as pressed and is drawn inverted,
  // with a white title on black.
  const bool pressed = c.highlight > 0 && c.highlight < kControlInactive;
  if (pressed) p.Fill(r, kBlack);
  // The default item gets a second frame two pixels further out, which leaves one pixel of
  // background between the two.
  Frame(p, r, kBlack);
  if (number == dialog.defaultItem)
    Frame(p, R(r.top - 2, r.left - 2, r.bottom + 2, r.right + 2), kBlack);
  // Text takes its colour from the port, whereas the painter is given one with each call. Black is
  // put back afterwards, or the static and edit texts drawn after a pressed button would be white
  // too.
  port.foreColor = pressed ? kWhite : kBlack;
  Text(port, c.title, r, 1, c.highlight != kControlInactive);
  port.foreColor = kBlack;
}

void DrawMark(OpaqueGWorld& port, const DialogItemRecord& item, bool radio) {
  const OpaqueControl& c = *item.control;
  graphics::Painter p(port);
  const Rect& r = item.rect;
  // Centres the 12-pixel box in the item: with a top of 100 and a height of 16 it covers rows 102
  // to 113. The title starts 4 pixels to the right of the box.
  const int top = r.top + (r.bottom - r.top - kBoxSide) / 2;
  const Rect box = R(top, r.left + 1, top + kBoxSide, r.left + 1 + kBoxSide);
  const bool active = c.highlight != kControlInactive;
  const RGBColor ink = active ? kBlack : RGBColor{0x8080, 0x8080, 0x8080};
  Frame(p, box, ink);
  if (c.value != 0) {
    if (radio) {
      // An inset of 3 on each side leaves a filled square of 6 by 6 pixels.
      p.Fill(R(box.top + 3, box.left + 3, box.bottom - 3, box.right - 3), ink);
    } else {
      // Each step plots one pixel on both diagonals. With i from 2 to 9, row 2 gets columns 2 and
      // 9 and row 9 gets 9 and 2, so the cross stays one pixel clear of the frame.
      for (int i = 2; i < kBoxSide - 2; ++i) {
        p.Plot(box.left + i, box.top + i, ink);
        p.Plot(box.right - 1 - i, box.top + i, ink);
      }
    }
  }
  Text(port, c.title, R(r.top, box.right + 4, r.bottom, r.right), 0, active);
}

void DrawPopup(OpaqueGWorld& port, const DialogItemRecord& item) {
  const OpaqueControl& c = *item.control;
  graphics::Painter p(port);
  const Rect& r = item.rect;
  Frame(p, r, kBlack);
  const bool active = c.highlight != kControlInactive;
  // Value 1 is menuItems[0]. A value with no entry, such as the 1 of an empty menu, draws as blank
  // text instead of indexing past the list.
  const std::string chosen = c.value >= 1 && static_cast<std::size_t>(c.value) <= c.menuItems.size()
                                 ? c.menuItems[static_cast<std::size_t>(c.value - 1)]
                                 : std::string();
  // The 14 pixels kept free on the right hold the arrow.
  Text(port, chosen, R(r.top, r.left + 3, r.bottom, r.right - 14), 0, active);
  // The menu's down arrow.
  const int mid = (r.top + r.bottom) / 2;
  // Each row starts one pixel further right and ends one further left, so the widths are 7, 5, 3
  // and 1.
  for (int row = 0; row < 4; ++row)
    p.Fill(R(mid - 2 + row, r.right - 11 + row, mid - 1 + row, r.right - 4 - row), kBlack);
}

// Controls that are not pop-ups show their value as a number in a frame; their title is not drawn.
void DrawControl(OpaqueGWorld& port, const DialogItemRecord& item) {
  const OpaqueControl& c = *item.control;
  if (IsPopupProc(c.procId)) return DrawPopup(port, item);
  graphics::Painter p(port);
  Frame(p, item.rect, kBlack);
  Text(port, std::to_string(c.value), item.rect, 1, c.highlight != kControlInactive);
}

void DrawItem(OpaqueGWorld& port, const OpaqueDialog& dialog, std::int16_t number,
              const DialogItemRecord& item) {
  switch (item.kind) {
    case kButtonDialogItem:
      return DrawButton(port, dialog, number, item);
    case kCheckBoxDialogItem:
    case kRadioButtonDialogItem:
      return DrawMark(port, item, item.kind == kRadioButtonDialogItem);
    case kControlDialogItem:
      return DrawControl(port, item);
    case kStaticTextDialogItem: {
      port.textMode = kTextModeOr;
      ops::DrawTextInBox(item.text.data(), static_cast<std::int32_t>(item.text.size()), &item.rect,
                         0);
      return;
    }
    case kEditTextDialogItem: {
      graphics::Painter p(port);
      const Rect& r = item.rect;
      // The frame lies 3 pixels outside the item's rectangle, so the text keeps the full rectangle
      // and neighbouring items need that much room.
      Frame(p, R(r.top - 3, r.left - 3, r.bottom + 3, r.right + 3), kBlack);
      port.textMode = kTextModeOr;
      ops::DrawTextInBox(item.text.data(), static_cast<std::int32_t>(item.text.size()), &r, 0);
      return;
    }
    // User items draw nothing here; CallUserItems runs their procedures after this pass.
    default:
      return;
  }
}

// Makes the dialog's port current for the time of a drawing pass, with
// the drawing state the items expect, and gives the previous port back.
class DialogPortScope {
 public:
  explicit DialogPortScope(OpaqueDialog& dialog) {
    ops::GetCurrentGWorld(&savedPort_, &savedDevice_);
    // The dialog itself is passed as the port. This relies on the resolver that OpenDialog
    // registers, which maps an open dialog to its pixels.
    ops::SetCurrentGWorld(reinterpret_cast<GWorldPtr>(&dialog), nullptr);
    port_ = graphics::PortRecord(dialog.port);
    // The port outlives each pass, so whatever clip, colours or text settings the last one left
    // are reset. The clip is opened almost to the full 16-bit range so that it cuts nothing off.
    if (port_) {
      port_->clip = graphics::Region(Rect{-32767, -32767, 32767, 32767});
      port_->foreColor = kBlack;
      port_->backColor = dialog.background;
      port_->textSize = 0;
      port_->textFace = 0;
    }
  }
  // Runs even when the dialog has no port and PaintDialog returns early, so the caller's port and
  // device come back either way.
  ~DialogPortScope() { ops::SetCurrentGWorld(savedPort_, savedDevice_); }
  DialogPortScope(const DialogPortScope&) = delete;
  DialogPortScope& operator=(const DialogPortScope&) = delete;

  OpaqueGWorld* port() const { return port_; }

 private:
  GWorldPtr savedPort_ = nullptr;
  GDHandle savedDevice_ = nullptr;
  OpaqueGWorld* port_ = nullptr;
};

// The procedure receives the item number counted from 1, as in the other dialog calls. User items
// with no procedure are passed over and show only the background.
void CallUserItems(OpaqueDialog& dialog) {
  const DialogRef ref = &dialog;
  for (std::size_t i = 0; i < dialog.items.size() && LiveDialog(ref); ++i) {
    const DialogItemRecord& item = dialog.items[i];
    if (item.kind != kUserDialogItem || !item.userProc) continue;
    reinterpret_cast<UserItemProc>(item.userProc)(ref, static_cast<std::int16_t>(i + 1));
    // A procedure that changed the current port or its clip leaves the
    // others undisturbed.
    ops::SetCurrentGWorld(reinterpret_cast<GWorldPtr>(ref), nullptr);
    if (OpaqueGWorld* port = graphics::PortRecord(dialog.port))
      port->clip = graphics::Region(Rect{-32767, -32767, 32767, 32767});
  }
}

}  // namespace

// The scope lasts until the user procedures have run, so they draw with the dialog's port current.
// Items are painted in list order, so a later one covers an earlier one where they overlap, and
// user items go on top of the rest.
void PaintDialog(OpaqueDialog& dialog, bool userItemsOnly) {
  DialogPortScope scope(dialog);
  OpaqueGWorld* port = scope.port();
  if (!port) return;
  graphics::Painter(*port).Fill(port->portRect, dialog.background);
  if (!userItemsOnly)
    for (std::size_t i = 0; i < dialog.items.size(); ++i)
      DrawItem(*port, dialog, static_cast<std::int16_t>(i + 1), dialog.items[i]);
  CallUserItems(dialog);
}

void DrawDialog(OpaqueDialog& dialog) {
  const DialogRef ref = &dialog;
  // Cleared before painting, not after: a user procedure that changes an item while it draws sets
  // the mark again, and that request for another draw is kept.
  dialog.changed = false;
  PaintDialog(dialog, false);
  if (LiveDialog(ref)) NotifyDialogChanged(dialog);
}

}  // namespace lumora::platform::dialogs
