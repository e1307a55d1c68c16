// The open dialogs: the records behind DialogRef and ControlRef, found
// again by pointer so that stale references are refused, and the port
// resolver that lets the drawing operations take a dialog for its port.
#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/ops.h"
#include "dialogs/dialog_state.h"
#include "dialogs/event_sources.h"
#include "graphics/current_port.h"
#include "graphics/port.h"
#include "memory/blocks.h"

namespace lumora::platform::dialogs {
namespace {

struct Registry {
  // Each record has its own allocation, so its address, which callers hold as their reference,
  // stays the same when the vector grows or another dialog closes.
  std::vector<std::unique_ptr<OpaqueDialog>> open;  // back is front
  OSErr lastError = kNoErr;
};

// The registry is allocated once and not deleted, so it can still be used by code that runs while
// static objects are destroyed at exit.
Registry& TheRegistry() {
  static auto* registry = new Registry();
  return *registry;
}

// Gives null for any pointer that is not an open dialog. The pointer is only compared, not read,
// so other kinds of object can be passed in.
GWorldPtr PortOfDialog(void* object) {
  OpaqueDialog* dialog = LiveDialog(static_cast<DialogRef>(object));
  return dialog ? dialog->port : nullptr;
}

void EnsurePortResolver() {
  // The initializer of a static local runs once, so opening many dialogs still adds a single
  // resolver.
  static const bool added = [] {
    graphics::AddPortResolver(&PortOfDialog);
    return true;
  }();
  (void)added;
}

}  // namespace

void SetLastDialogError(OSErr err) {
  TheRegistry().lastError = err;
}

OSErr LastDialogErrorCode() {
  return TheRegistry().lastError;
}

// The argument is compared with the open records and not dereferenced, which is why a pointer to a
// closed dialog may be passed.
OpaqueDialog* LiveDialog(DialogRef dialog) {
  if (!dialog) return nullptr;
  for (const auto& d : TheRegistry().open)
    if (d.get() == dialog) return d.get();
  return nullptr;
}

// Searches the items of every open dialog. A control lives exactly as long as its item record, so
// after its dialog closes it is no longer found; one in a dialog still being built is not found
// yet.
OpaqueControl* LiveControl(ControlRef control) {
  if (!control) return nullptr;
  for (const auto& d : TheRegistry().open)
    for (const DialogItemRecord& item : d->items)
      if (item.control.get() == control) return control;
  return nullptr;
}

OpaqueDialog* FrontDialog() {
  auto& open = TheRegistry().open;
  return open.empty() ? nullptr : open.back().get();
}

// Takes ownership whether it succeeds or not. The port has the size of the bounds but starts at 0,
// 0: bounds with top 100, left 50, bottom 300 and right 350 give 200 rows of 300 pixels.
DialogRef OpenDialog(std::unique_ptr<OpaqueDialog> dialog) {
  EnsurePortResolver();
  const Rect size{0, 0, static_cast<std::int16_t>(dialog->bounds.bottom - dialog->bounds.top),
                  static_cast<std::int16_t>(dialog->bounds.right - dialog->bounds.left)};
  GWorldPtr port = nullptr;
  if (const OSErr err = ops::NewOffscreenImage(&port, 32, &size, nullptr, nullptr, 0)) {
    // The caller has already given the dialog away, so its text handles must be freed here before
    // the record is destroyed.
    for (DialogItemRecord& item : dialog->items)
      if (item.textHandle) ops::DisposeHandleBlock(item.textHandle);
    SetLastDialogError(err);
    return nullptr;
  }
  dialog->port = port;
  if (OpaqueGWorld* record = graphics::PortRecord(port)) record->backColor = dialog->background;
  dialog->changed = true;
  // Read before the move, which leaves the local pointer empty.
  DialogRef ref = dialog.get();
  TheRegistry().open.push_back(std::move(dialog));
  SetLastDialogError(kNoErr);
  return ref;
}

void CloseDialog(OpaqueDialog* dialog) {
  auto& open = TheRegistry().open;
  auto it =
      std::find_if(open.begin(), open.end(), [&](const auto& d) { return d.get() == dialog; });
  if (it == open.end()) return;
  // The event source is told while the record is still whole and registered. Handles and port are
  // released next, and erasing comes last because it destroys the record; the dialog pointer must
  // not be used after that.
  NotifyDialogClosed(*dialog);
  for (DialogItemRecord& item : dialog->items)
    if (item.textHandle) ops::DisposeHandleBlock(item.textHandle);
  if (dialog->port) ops::DisposeOffscreen(dialog->port);
  open.erase(it);
  // The dialog behind comes to the front: it shows again at its next loop.
  if (OpaqueDialog* front = FrontDialog()) front->changed = true;
}

DialogItemRecord* ItemAt(OpaqueDialog& dialog, std::int16_t item) {
  if (item < 1 || static_cast<std::size_t>(item) > dialog.items.size()) return nullptr;
  return &dialog.items[static_cast<std::size_t>(item - 1)];
}

// Null is refused first, because items without text have a null handle and the first of them would
// match. The owner is written only on a match, so callers set it beforehand.
DialogItemRecord* ItemOfTextHandle(Handle handle, OpaqueDialog** owner) {
  if (!handle) return nullptr;
  for (const auto& d : TheRegistry().open)
    for (DialogItemRecord& item : d->items)
      if (item.textHandle == handle) {
        if (owner) *owner = d.get();
        return &item;
      }
  return nullptr;
}

// Cuts the text to 255 bytes so that its length fits one byte. It does not mark the dialog as
// changed; the caller has to.
void SetItemText(DialogItemRecord& item, std::string text) {
  if (text.size() > 255) text.resize(255);
  item.text = std::move(text);
  // The handle mirrors the text for callers that read it directly; when it
  // cannot grow, the item's own copy still holds the text.
  if (item.textHandle &&
      memory::Resize(item.textHandle, static_cast<BlockSize>(item.text.size())) &&
      !item.text.empty())
    std::memcpy(*item.textHandle, item.text.data(), item.text.size());
}

// Without a cancel button this picks item 2, or item 1 in a shorter dialog. A dialog with no items
// also gives 1, so the result need not name an existing item.
std::int16_t FallbackItem(const OpaqueDialog& dialog) {
  if (dialog.cancelItem > 0) return dialog.cancelItem;
  return dialog.items.size() >= 2 ? 2 : 1;
}

// Texts and user items have no control and take hits unless disabled. A control must also be
// visible and not inactive; a pressed one still counts.
bool ItemTakesHits(const DialogItemRecord& item) {
  if (item.disabled) return false;
  if (item.control) return item.control->visible && item.control->highlight != kControlInactive;
  return true;
}

// The owner is kept as a plain pointer, which stays right because OpenDialog moves the owning
// pointer and not the record. The remaining fields keep their defaults, a value of 0 in the range
// 0 to 1, which suits buttons and check boxes; other controls need their range set by the caller.
std::unique_ptr<OpaqueControl> MakeControl(OpaqueDialog& owner, std::int16_t item,
                                           std::int16_t procId, std::string title) {
  auto control = std::make_unique<OpaqueControl>();
  control->owner = &owner;
  control->item = item;
  control->procId = procId;
  control->title = std::move(title);
  return control;
}

}  // namespace lumora::platform::dialogs
