// Dialogs built item by item for the terminal source's tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialogs/dialog_model.h"

namespace dialogterm_test {

// Builds one nine-item sample in two ways, so tests can use a bare record or a live dialog.
// FillSample appends items to a dialog the caller owns through AddItem, while MakeLiveSample hands
// specs to CreateDialogFromItems and then adjusts the result. Rectangles, kinds and numbering are
// written out twice and must be changed together. Tests rely on the item numbers, which are places
// in the list counted from 1.
struct ItemOptions {
  bool disabled = false;
  bool inactive = false;  // control highlight 255
  std::int16_t value = 0;
};

inline void AddItem(lumora::OpaqueDialog& dialog, std::int16_t kind, lumora::Rect rect,
                    const std::string& text, ItemOptions options = {}) {
  lumora::DialogItemRecord item;
  item.kind = kind;
  item.disabled = options.disabled;
  item.rect = rect;
  item.text = text;
  // Just these kinds get a control. For labels and edit texts the value and inactive options have
  // no effect, and the control stays null.
  if (kind == lumora::kButtonDialogItem || kind == lumora::kCheckBoxDialogItem ||
      kind == lumora::kRadioButtonDialogItem || kind == lumora::kControlDialogItem) {
    item.control = std::make_unique<lumora::OpaqueControl>();
    // Taken before the item is appended, hence the 1: the first item finds an empty list and gets
    // number 1.
    item.control->item = static_cast<std::int16_t>(dialog.items.size() + 1);
    item.control->title = text;
    item.control->value = options.value;
    item.control->highlight = options.inactive ? lumora::kControlInactive : 0;
  }
  // Moved because the item owns its control through a unique_ptr and can't be copied.
  dialog.items.push_back(std::move(item));
}

// 1 OK and 2 Cancel at the bottom right, 3 a label, 4 an inactive check
// box, 5 "Blur" and 6 "Half" on one row, 7 an edit text, 8 a pop-up with
// three entries, 9 a disabled button.
inline void FillSample(lumora::OpaqueDialog& d) {
  d.title = "Sample";
  d.bounds = lumora::Rect{0, 0, 200, 360};
  d.visible = true;
  AddItem(d, lumora::kButtonDialogItem, {171, 292, 191, 350}, "OK");
  AddItem(d, lumora::kButtonDialogItem, {171, 208, 191, 279}, "Cancel");
  AddItem(d, lumora::kStaticTextDialogItem, {94, 34, 110, 72}, "Size:");
  // Checked but inactive: the item itself is enabled, and its control alone refuses hits. Item 9
  // is the opposite case, a disabled item with an active control.
  AddItem(d, lumora::kCheckBoxDialogItem, {5, 15, 22, 135}, "Create", {false, true, 1});
  AddItem(d, lumora::kCheckBoxDialogItem, {93, 250, 111, 315}, "Blur", {false, false, 1});
  AddItem(d, lumora::kRadioButtonDialogItem, {93, 152, 111, 211}, "Half");
  AddItem(d, lumora::kEditTextDialogItem, {22, 144, 39, 214}, "12");
  AddItem(d, lumora::kControlDialogItem, {53, 140, 73, 220}, "Block", {false, false, 1});
  // AddItem takes no menu, so it is filled in here, before item 9 is added and back() changes. The
  // maximum has to equal the number of entries.
  d.items.back().control->menuItems = {"1 X 1", "3 X 3", "5 X 5"};
  d.items.back().control->maximum = 3;
  AddItem(d, lumora::kButtonDialogItem, {130, 20, 150, 100}, "Never", {true, false, 0});
}

// The same dialog made by the dialog family, live (its cells laid out by
// LayoutDialogCells); item 4 is made inactive afterwards.
inline lumora::DialogRef MakeLiveSample() {
  using lumora::platform::dialogs::ItemSpec;
  // The three arrays below run in step with this list; index i describes item i + 1.
  std::vector<ItemSpec> items(9);
  const lumora::Rect rects[9] = {{171, 292, 191, 350}, {171, 208, 191, 279}, {94, 34, 110, 72},
                                 {5, 15, 22, 135},     {93, 250, 111, 315},  {93, 152, 111, 211},
                                 {22, 144, 39, 214},   {53, 140, 73, 220},   {130, 20, 150, 100}};
  const std::int16_t kinds[9] = {
      lumora::kButtonDialogItem,   lumora::kButtonDialogItem,   lumora::kStaticTextDialogItem,
      lumora::kCheckBoxDialogItem, lumora::kCheckBoxDialogItem, lumora::kRadioButtonDialogItem,
      lumora::kEditTextDialogItem, lumora::kControlDialogItem,  lumora::kButtonDialogItem};
  const char* texts[9] = {"OK", "Cancel", "Size:", "Create", "Blur", "Half", "12", "", "Never"};
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].kind = kinds[i];
    items[i].rect = rects[i];
    items[i].text = texts[i];
  }
  // Indexes 3 and 4 are items 4 and 5, the two check boxes.
  items[3].value = items[4].value = 1;
  items[7].procId = 1008;
  items[7].menu = {"1 X 1", "3 X 3", "5 X 5"};
  items[7].value = 1;
  items[8].disabled = true;
  lumora::DialogRef ref =
      lumora::platform::dialogs::CreateDialogFromItems({0, 0, 200, 360}, "Sample", items);
  // If creation failed there is no live dialog to adjust, and the caller gets the failed reference
  // back to check.
  if (lumora::OpaqueDialog* d = lumora::platform::dialogs::LiveDialog(ref)) {
    d->items[3].control->highlight = lumora::kControlInactive;
    // A dialog made from specs starts hidden, so it is marked visible to match FillSample.
    d->visible = true;
  }
  return ref;
}

}  // namespace dialogterm_test
