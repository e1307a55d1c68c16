// Dialogs from the current resource files ('DLOG', 'DITL', 'CNTL', 'MENU',
// 'dctb', 'dlgx') and from item lists built in code.
#include <lumora/result_codes.h>

#include <algorithm>
#include <functional>

#include "core/ops.h"
#include "dialogs/dialog_state.h"
#include "dialogs/dialog_templates.h"
#include "memory/blocks.h"
#include "resources/resource_files.h"

namespace lumora::platform::dialogs {
namespace {

// A dialog larger than this is taken for a damaged template: its port (four
// bytes a pixel) stays within 16 MB.
constexpr int kMaxDialogSide = 2048;

constexpr std::int16_t kPushButtonProc = 0;
constexpr std::int16_t kCheckBoxProc = 1;
constexpr std::int16_t kRadioButtonProc = 2;

// Thrown by the helpers below while a dialog is being built. The two building functions catch it,
// free the text handles made so far, store the code as the last dialog error and return nullptr.
struct Failure {
  OSErr code;
};

// A resource's bytes; kResNotFoundErr when no open file has it. Optional
// resources leave the resource error as it was.
bool LoadResource(OSType type, std::int16_t id, std::vector<std::uint8_t>* data, bool optional) {
  const OSErr before = resources::LastResourceErrorCode();
  const bool found = resources::FindResourceData(type, id, data);
  if (optional) resources::SetLastResourceError(before);
  return found;
}

std::vector<std::uint8_t> RequiredResource(OSType type, std::int16_t id) {
  std::vector<std::uint8_t> data;
  if (!LoadResource(type, id, &data, false)) throw Failure{kResNotFoundErr};
  return data;
}

// The sides are computed as int, so even corners at -32768 and 32767 give 65535 and are refused
// instead of wrapping round. Empty and inverted rectangles fail too; a side of exactly 2048
// passes.
bool SaneBounds(const Rect& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  return w > 0 && h > 0 && w <= kMaxDialogSide && h <= kMaxDialogSide;
}

Handle NewTextHandle(const std::string& text) {
  Handle h = memory::NewHandleFromBytes(text.data(), static_cast<BlockSize>(text.size()));
  if (!h) throw Failure{kMemFullErr};
  return h;
}

// Pop-up values count entries from 1, so the range is 1 to the number of entries. An empty menu
// still gets the range 1 to 1, which keeps the clamp valid; its value then names no entry and
// DrawPopup shows a blank. The caller must set control.value before this call, because it is
// clamped in place here: with three entries, 0 becomes 1 and 5 becomes 3.
void SetPopupMenu(OpaqueControl& control, std::vector<std::string> items) {
  control.menuItems = std::move(items);
  control.minimum = 1;
  control.maximum = static_cast<std::int16_t>(std::max<std::size_t>(1, control.menuItems.size()));
  control.value = std::clamp<std::int16_t>(control.value, control.minimum, control.maximum);
}

// The control of a control item, from its 'CNTL' (and 'MENU' for pop-ups).
std::unique_ptr<OpaqueControl> ControlFromResource(OpaqueDialog& dialog, std::int16_t item,
                                                   std::int16_t id) {
  const std::vector<std::uint8_t> cntl = RequiredResource(FourCharCode("CNTL"), id);
  ControlTemplate t;
  if (!ParseControlTemplate(cntl.data(), cntl.size(), &t)) throw Failure{kDialogTemplateErr};
  auto control = MakeControl(dialog, item, t.procId, t.title);
  // Set before either branch below, since both clamp the value that is already in the control.
  control->value = t.value;
  control->visible = t.visible;
  if (IsPopupProc(t.procId)) {
    // A pop-up keeps its menu's id where other controls keep the minimum.
    const std::vector<std::uint8_t> data = RequiredResource(FourCharCode("MENU"), t.minimum);
    MenuTemplate menu;
    if (!ParseMenuTemplate(data.data(), data.size(), &menu)) throw Failure{kDialogTemplateErr};
    control->menuTitle = menu.title;
    SetPopupMenu(*control, std::move(menu.items));
  } else {
    // A template may give its limits in either order, but std::clamp needs the lower one first.
    // Limits of 10 and 2 become the range 2 to 10, and a value of 12 then ends up as 10.
    control->minimum = std::min(t.minimum, t.maximum);
    control->maximum = std::max(t.minimum, t.maximum);
    control->value = std::clamp(control->value, control->minimum, control->maximum);
  }
  return control;
}

std::int16_t ButtonProcOf(std::int16_t kind) {
  switch (kind) {
    case kCheckBoxDialogItem:
      return kCheckBoxProc;
    case kRadioButtonDialogItem:
      return kRadioButtonProc;
    default:
      return kPushButtonProc;
  }
}

bool IsButtonKind(std::int16_t kind) {
  return kind == kButtonDialogItem || kind == kCheckBoxDialogItem || kind == kRadioButtonDialogItem;
}

bool IsTextKind(std::int16_t kind) {
  return kind == kStaticTextDialogItem || kind == kEditTextDialogItem;
}

using ControlMaker = std::function<std::unique_ptr<OpaqueControl>(
    OpaqueDialog& dialog, std::int16_t number, const ItemTemplate& item)>;

// Items with their controls and text handles; the first edit text takes
// the keys.
void AddItems(OpaqueDialog& dialog, const std::vector<ItemTemplate>& items,
              const ControlMaker& makeControl) {
  dialog.items.reserve(items.size());
  for (const ItemTemplate& t : items) {
    // The record joins the dialog before its control or handle is made. If a later item throws,
    // the handles already stored are found in dialog.items by DisposeTextHandles. The number is
    // the size after adding, so the first item is 1.
    dialog.items.emplace_back();
    DialogItemRecord& item = dialog.items.back();
    const auto number = static_cast<std::int16_t>(dialog.items.size());
    item.kind = t.kind;
    item.disabled = t.disabled;
    item.rect = t.rect;
    if (IsButtonKind(t.kind)) {
      item.control = MakeControl(dialog, number, ButtonProcOf(t.kind), t.text);
    } else if (t.kind == kControlDialogItem) {
      item.control = makeControl(dialog, number, t);
    } else if (IsTextKind(t.kind)) {
      // The text is cut before the handle is made from it, so both hold the same bytes. 255 is the
      // longest text whose length fits the single length byte that GetDialogItemString writes.
      item.text = t.text.substr(0, 255);
      item.textHandle = NewTextHandle(item.text);
      if (t.kind == kEditTextDialogItem && dialog.editItem == 0) dialog.editItem = number;
    }
  }
  // Stays 0 when the dialog has no edit text.
  dialog.focusItem = dialog.editItem;
}

// For dialogs that fail before OpenDialog takes them. The controls go with their records, but a
// text handle is a plain pointer that no destructor frees.
void DisposeTextHandles(OpaqueDialog& dialog) {
  for (DialogItemRecord& item : dialog.items)
    if (item.textHandle) ops::DisposeHandleBlock(item.textHandle);
}

// Builds a dialog in the order its resources depend on each other: the 'DLOG' comes first because
// it names the 'DITL', while the optional 'dctb' and 'dlgx' share the dialog's own id. Storage
// supplied by the caller is refused with kParamErr, as the record is allocated here. Every failure
// returns nullptr with the last dialog error set.
DialogRef DialogFromResource(std::int16_t id, Ptr storage, std::int32_t flags) {
  if (storage) {
    SetLastDialogError(kParamErr);
    return nullptr;
  }
  // Declared outside the try block so that the handler can still reach the items and free their
  // handles.
  auto dialog = std::make_unique<OpaqueDialog>();
  try {
    const std::vector<std::uint8_t> dlog = RequiredResource(FourCharCode("DLOG"), id);
    DialogTemplate t;
    if (!ParseDialogTemplate(dlog.data(), dlog.size(), &t) || !SaneBounds(t.bounds))
      throw Failure{kDialogTemplateErr};
    const std::vector<std::uint8_t> ditl = RequiredResource(FourCharCode("DITL"), t.itemListId);
    std::vector<ItemTemplate> items;
    if (!ParseItemList(ditl.data(), ditl.size(), &items)) throw Failure{kDialogTemplateErr};

    dialog->resourceId = id;
    dialog->bounds = t.bounds;
    dialog->title = t.title;
    dialog->visible = t.visible;
    dialog->reference = t.reference;
    dialog->windowKind = t.windowKind;
    dialog->creationFlags = flags;

    // A missing optional resource is no failure, but one that is present and cannot be parsed
    // stops the whole dialog. From the colour table only entries with value 0 count; if there are
    // several the last wins, and with none the background stays white.
    std::vector<std::uint8_t> data;
    if (LoadResource(FourCharCode("dctb"), id, &data, true)) {
      std::vector<ColorEntry> colors;
      if (!ParseColorTable(data.data(), data.size(), &colors)) throw Failure{kDialogTemplateErr};
      for (const ColorEntry& e : colors)
        if (e.value == 0) dialog->background = e.color;
    }
    if (LoadResource(FourCharCode("dlgx"), id, &data, true)) {
      ExtendedDialogFlags x;
      if (!ParseExtendedFlags(data.data(), data.size(), &x)) throw Failure{kDialogTemplateErr};
      dialog->extendedFlags = x.flags;
    }
    // Items come last, so the failures above happen before any text handle exists. A missing or
    // damaged 'CNTL' or 'MENU' can still throw part way through the list.
    AddItems(*dialog, items, [](OpaqueDialog& d, std::int16_t number, const ItemTemplate& item) {
      return ControlFromResource(d, number, item.controlId);
    });
  } catch (const Failure& f) {
    DisposeTextHandles(*dialog);
    SetLastDialogError(f.code);
    return nullptr;
  }
  // Ownership passes to OpenDialog, which also frees the text handles if it fails, so nothing is
  // left to release here.
  return OpenDialog(std::move(dialog));
}

}  // namespace

DialogRef CreateDialogFromItems(const Rect& bounds, const std::string& title,
                                const std::vector<ItemSpec>& specs) {
  if (!SaneBounds(bounds) || specs.size() > static_cast<std::size_t>(kMaxDialogItems)) {
    SetLastDialogError(kParamErr);
    return nullptr;
  }
  auto dialog = std::make_unique<OpaqueDialog>();
  // Fields not set here keep the defaults of OpaqueDialog: the dialog starts hidden, with item 1
  // as its default button and a white background.
  dialog->bounds = bounds;
  dialog->title = title;
  try {
    std::vector<ItemTemplate> items;
    for (const ItemSpec& spec : specs) {
      ItemTemplate t;
      t.kind = spec.kind;
      t.disabled = spec.disabled;
      t.rect = spec.rect;
      t.text = spec.text;
      items.push_back(t);
    }
    AddItems(*dialog, items, [&](OpaqueDialog& d, std::int16_t number, const ItemTemplate& t) {
      // AddItems numbers the templates from 1 in the order of specs, so item 3 comes from
      // specs[2].
      const ItemSpec& spec = specs[static_cast<std::size_t>(number - 1)];
      auto control = MakeControl(d, number, spec.procId, t.text);
      control->value = spec.value;
      if (IsPopupProc(spec.procId)) {
        SetPopupMenu(*control, spec.menu);
      } else {
        // Without a menu the range is 0 to 32767, the largest 16-bit value, so only negative
        // values need raising: -5 becomes 0.
        control->maximum = 32767;
        control->value = std::max<std::int16_t>(0, spec.value);
      }
      return control;
    });
    // AddItems makes push buttons, check boxes and radio buttons itself, without a value, so
    // theirs is filled in afterwards. Any positive value counts as 1 and a negative one as 0.
    // Control items are skipped because the lambda above has already set them, possibly to values
    // beyond 1.
    for (std::size_t i = 0; i < specs.size(); ++i)
      if (OpaqueControl* button = dialog->items[i].control.get();
          button && IsButtonKind(specs[i].kind))
        button->value = std::clamp<std::int16_t>(specs[i].value, 0, 1);
  } catch (const Failure& f) {
    DisposeTextHandles(*dialog);
    SetLastDialogError(f.code);
    return nullptr;
  }
  return OpenDialog(std::move(dialog));
}

}  // namespace lumora::platform::dialogs

namespace lumora::platform::ops {

using namespace lumora::platform::dialogs;

// The window argument is ignored, here and in CreateDialogFromResource.
DialogRef NewDialogFromResource(std::int16_t id, Ptr storage, WindowRef) {
  return DialogFromResource(id, storage, 0);
}

DialogRef CreateDialogFromResource(std::int16_t id, Ptr storage, WindowRef, std::int32_t flags) {
  return DialogFromResource(id, storage, flags);
}

// The reference is dead once CloseDialog returns, since the record is destroyed there. A second
// call with it finds no live dialog and reports kNoDialogErr.
void DisposeDialogWindow(DialogRef ref) {
  OpaqueDialog* dialog = LiveDialog(ref);
  if (!dialog) return SetLastDialogError(kNoDialogErr);
  CloseDialog(dialog);
  SetLastDialogError(kNoErr);
}

}  // namespace lumora::platform::ops
