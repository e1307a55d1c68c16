/*
 * Finds dialog items by number and works on the handle the lookup yields, taken as a control, a
 * text or a drawing procedure. The control functions share one lookup and pass over a null handle,
 * so callers need no check of their own. InstallGroupFrame ties DrawGroupFrame to a user item.
 * When that procedure runs, it switches to the dialog's port, cuts the title's rectangle out of
 * the clip if the two overlap, and hands the frame to DrawGrayFrame. That function picks between a
 * true gray, chosen device by device, and a patterned pen.
 */
#include "model/dialog_items.h"

#include <lumora/dialogs.h>
#include <lumora/words.h>

#include "host/host_ops.h"

namespace vrx::model {
namespace {

using lumora::DialogRef;
using lumora::Rect;

constexpr std::uint32_t kFlashTicks = 10;
constexpr std::int16_t kPressed = 1;
constexpr std::int16_t kActive = 0;
constexpr std::int32_t kBlackColorIndex = 33;
constexpr std::int32_t kGrayFrameSystemVersion = 0x700;
constexpr std::uint8_t kCheckerboard[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

struct ItemInfo {
  std::int16_t kind = -1;
  lumora::Handle handle = nullptr;
  Rect rect{0, 0, 0, 0};
};

// The fields keep their defaults if the lookup writes nothing, so a null handle is the sign of
// "nothing there" that callers test for.
ItemInfo InfoOf(DialogRef dialog, std::int16_t item) {
  ItemInfo info;
  host::GetDialogItemInfo(dialog, item, &info.kind, &info.handle, &info.rect);
  return info;
}

// Takes the item's handle as a control without looking at its kind, so the number has to be that
// of a control item. A null handle comes through as null.
lumora::ControlRef ControlOf(DialogRef dialog, std::int16_t item) {
  return reinterpret_cast<lumora::ControlRef>(InfoOf(dialog, item).handle);
}

// A region of the drawing layer, disposed at the end of the scope.
class ScopedRegion {
 public:
  ScopedRegion() : region_(host::NewRegion()) {}
  ~ScopedRegion() {
    if (region_) host::DisposeRegion(region_);
  }
  ScopedRegion(const ScopedRegion&) = delete;
  ScopedRegion& operator=(const ScopedRegion&) = delete;
  lumora::RgnHandle Get() const { return region_; }

 private:
  lumora::RgnHandle region_;
};

// The current port and its clip region, given back at the end of the scope.
class SavedPortAndClip {
 public:
  SavedPortAndClip() {
    host::GetCurrentPort(&port_);
    if (clip_.Get()) host::GetClipRegion(clip_.Get());
  }
  ~SavedPortAndClip() {
    if (clip_.Get()) host::SetClipRegion(clip_.Get());
    host::SetCurrentPort(port_);
  }
  SavedPortAndClip(const SavedPortAndClip&) = delete;
  SavedPortAndClip& operator=(const SavedPortAndClip&) = delete;

 private:
  lumora::GWorldPtr port_ = nullptr;
  ScopedRegion clip_;
};

// The comparisons are strict, so rectangles that merely share an edge do not overlap: with
// a.bottom 10 and b.top 10, the test 10 > 10 fails.
bool Overlap(const Rect& a, const Rect& b) {
  return a.top < b.bottom && a.bottom > b.top && a.left < b.right && a.right > b.left;
}

// Clips the current port to its rectangle minus `hole`.
void ClipAround(const Rect& hole) {
  lumora::GWorldPtr port = nullptr;
  host::GetCurrentPort(&port);
  Rect portRect{0, 0, 0, 0};
  host::GetPortBoundsRect(port, &portRect);
  ScopedRegion holeRegion;
  ScopedRegion clip;
  // Without both regions the clip stays as it was, and the frame is then drawn straight through
  // the title.
  if (!holeRegion.Get() || !clip.Get()) return;
  host::SetRegionToRect(holeRegion.Get(), &hole);
  // Setting the clip to the port's rectangle and reading it back gives that rectangle as a region,
  // from which the hole can be subtracted. The earlier clip plays no part in the result.
  host::ClipToRect(&portRect);
  host::GetClipRegion(clip.Get());
  host::SubtractRegion(clip.Get(), holeRegion.Get(), clip.Get());
  host::SetClipRegion(clip.Get());
}

void FrameWithCheckerboard(const Rect& rect) {
  host::SetPenPattern(kCheckerboard);
  host::FrameRectangle(&rect);
  // Without this the pattern would stay in the port's pen and show in whatever is drawn next.
  host::ResetPen();
}

// Called once per screen device the frame's port shows on; userData is the
// rectangle.
void FrameOnDevice(std::int16_t, std::int16_t, lumora::GDHandle device, lumora::Word userData) {
  // userData carries the address DrawGrayFrame was given, not a copy, so the rectangle has to stay
  // alive until the device loop is over.
  const Rect& rect = *reinterpret_cast<const Rect*>(userData);
  host::ResetPen();
  lumora::RGBColor foreground{}, background{};
  host::GetForegroundColor(&foreground);
  host::GetBackgroundColor(&background);
  // The foreground goes in by address and is the colour set next, so on success it holds the gray.
  // A device that offers no such gray gets the checkerboard instead, while other devices may still
  // show the gray.
  if (host::FindMidGray(device, &background, &foreground)) {
    host::SetForegroundColor(&foreground);
    host::FrameRectangle(&rect);
    host::SetForegroundColorIndex(kBlackColorIndex);
  } else {
    FrameWithCheckerboard(rect);
  }
}

}  // namespace

// Blocks the caller for the whole wait. The highlight ends as active, whatever it was before the
// call.
void FlashDialogButton(DialogRef dialog, std::int16_t item) {
  const lumora::ControlRef control = ControlOf(dialog, item);
  if (!control) return;
  host::SetControlHighlight(control, kPressed);
  std::uint32_t finalTicks = 0;
  host::WaitTicks(kFlashTicks, &finalTicks);
  host::SetControlHighlight(control, kActive);
}

void EnableDialogItem(DialogRef dialog, std::int16_t item, bool enabled) {
  if (const lumora::ControlRef control = ControlOf(dialog, item))
    host::SetControlHighlight(control, enabled ? kActive : lumora::kControlInactive);
}

// A result of 0 can mean a value of 0 or no control at all; the two cannot be told apart here.
std::int16_t GetDialogItemValue(DialogRef dialog, std::int16_t item) {
  const lumora::ControlRef control = ControlOf(dialog, item);
  return control ? host::GetControlValueOf(control) : 0;
}

void SetDialogItemValue(DialogRef dialog, std::int16_t item, std::int16_t value) {
  if (const lumora::ControlRef control = ControlOf(dialog, item))
    host::SetControlValueOf(control, value);
}

// For an item without a control the read gives 0 and the write of 1 is dropped, so nothing
// happens.
void FlipDialogItem(DialogRef dialog, std::int16_t item) {
  SetDialogItemValue(dialog, item, GetDialogItemValue(dialog, item) == 0 ? 1 : 0);
}

void SetDialogItemText(DialogRef dialog, std::int16_t item, const std::uint8_t* text) {
  if (const lumora::Handle handle = InfoOf(dialog, item).handle)
    host::SetDialogItemString(handle, text);
}

lumora::ProcAddress InstallGroupFrame(DialogRef dialog, std::int16_t item) {
  const ItemInfo info = InfoOf(dialog, item);
  // The disabled flag is masked out before the comparison, so a disabled user item is accepted as
  // well.
  if ((info.kind & ~lumora::kDisabledDialogItem) != lumora::kUserDialogItem) return nullptr;
  const lumora::UserItemProc procedure = &DrawGroupFrame;
  // The call sets kind, handle and rectangle together, so kind and rectangle go back as they were
  // read, with the disabled flag still in kind. Only the handle, where a user item keeps its
  // drawing procedure, changes.
  host::SetDialogItemInfo(dialog, item, info.kind, reinterpret_cast<lumora::Handle>(procedure),
                          &info.rect);
  return reinterpret_cast<lumora::ProcAddress>(procedure);
}

void DrawGroupFrame(DialogRef dialog, std::int16_t item) {
  const SavedPortAndClip saved;
  host::SetCurrentPort(reinterpret_cast<lumora::GWorldPtr>(dialog));
  // The title is found by number alone: for a frame that is item 5 it is item 4. Renumbering the
  // dialog's items has to keep each title directly before its frame.
  const Rect title = InfoOf(dialog, static_cast<std::int16_t>(item - 1)).rect;
  const Rect frame = InfoOf(dialog, item).rect;
  if (Overlap(title, frame)) ClipAround(title);
  DrawGrayFrame(frame);
}

void DrawGrayFrame(const Rect& rect) {
  // Both answers start at 0, so a query that fails without writing anything leads to the
  // checkerboard branch.
  std::int32_t systemVersion = 0, colourDrawing = 0;
  host::QuerySystemAttribute(lumora::FourCharCode("sysv"), &systemVersion);
  host::QuerySystemAttribute(lumora::FourCharCode("qd  "), &colourDrawing);
  if (systemVersion >= kGrayFrameSystemVersion && colourDrawing > 0) {
    lumora::GWorldPtr port = nullptr;
    host::GetCurrentPort(&port);
    ScopedRegion visible;
    if (visible.Get()) host::GetPortVisibleRegion(port, visible.Get());
    host::ForEachScreenDevice(visible.Get(), reinterpret_cast<lumora::ProcAddress>(&FrameOnDevice),
                              lumora::ToWord(&rect), 0);
  } else {
    FrameWithCheckerboard(rect);
  }
}

}  // namespace vrx::model
