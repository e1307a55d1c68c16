// Dialogs built item by item for the terminal source's tests.
#pragma once

#include <memory>
#include <string>

#include "dialogs/dialog_model.h"

namespace dialogterm_test {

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
  if (kind == lumora::kButtonDialogItem || kind == lumora::kCheckBoxDialogItem ||
      kind == lumora::kRadioButtonDialogItem || kind == lumora::kControlDialogItem) {
    item.control = std::make_unique<lumora::OpaqueControl>();
    item.control->item = static_cast<std::int16_t>(dialog.items.size() + 1);
    item.control->title = text;
    item.control->value = options.value;
    item.control->highlight = options.inactive ? lumora::kControlInactive : 0;
  }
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
  AddItem(d, lumora::kCheckBoxDialogItem, {5, 15, 22, 135}, "Create", {false, true, 1});
  AddItem(d, lumora::kCheckBoxDialogItem, {93, 250, 111, 315}, "Blur", {false, false, 1});
  AddItem(d, lumora::kRadioButtonDialogItem, {93, 152, 111, 211}, "Half");
  AddItem(d, lumora::kEditTextDialogItem, {22, 144, 39, 214}, "12");
  AddItem(d, lumora::kControlDialogItem, {53, 140, 73, 220}, "Block", {false, false, 1});
  d.items.back().control->menuItems = {"1 X 1", "3 X 3", "5 X 5"};
  d.items.back().control->maximum = 3;
  AddItem(d, lumora::kButtonDialogItem, {130, 20, 150, 100}, "Never", {true, false, 0});
}

}  // namespace dialogterm_test
