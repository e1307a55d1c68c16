/*
 * Lets a person browse folders and choose one file in a modal dialog. Run creates the dialog,
 * fills it through Enter and then acts on one item hit at a time until a file is chosen or the
 * dialog ends. Enter rebuilds menu_ and the pop-up together, so that pop-up value n stands for
 * menu_[n - 1]; Picked and Open rely on this. Names stay in UTF-8 as on disk in menu_ and are
 * converted to Roman for display, and the listing rule has the last word on a file.
 */
#include "chooser/chooser_dialog.h"

#include <lumora/chooser.h>
#include <lumora/result_codes.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "chooser/folder_listing.h"
#include "chooser/roman_names.h"
#include "core/ops.h"
#include "dialogs/dialog_model.h"
#include "files/file_table.h"

namespace lumora::platform::chooser {
namespace {

namespace fs = std::filesystem;
using dialogs::ItemSpec;

// Item numbers count from 1 and must follow the order in which Create pushes the items; vectors of
// items are indexed by number - 1.
enum : std::int16_t {
  kOpenItem = 1,
  kCancelItem,
  kFolderText,
  kEntriesLabel,
  kEntriesPopup,
  kNameLabel,
  kNameField,
  kStatusText,
};

constexpr int kColumns = 64;
constexpr int kRows = 12;
constexpr int kTextColumns = kColumns - 4;
constexpr std::int16_t kPopupProc = 1008;
// Also the mark by which Picked and Open recognise the way up: a name on disk cannot contain a
// slash.
constexpr const char* kParentEntry = "../";
constexpr const char* kNothingEntry = "(nothing to choose here)";

// Gives a box one row high, in top, left, bottom, right order. Cells(3, 9, 53) runs from column 9
// up to column 62.
Rect Cells(int row, int column, int width) {
  using dialogs::kCellHeight;
  using dialogs::kCellWidth;
  return Rect{std::int16_t(row * kCellHeight), std::int16_t(column * kCellWidth),
              std::int16_t((row + 1) * kCellHeight), std::int16_t((column + width) * kCellWidth)};
}

ItemSpec Item(std::int16_t kind, Rect rect, std::string text) {
  ItemSpec item;
  item.kind = kind;
  item.rect = rect;
  item.text = std::move(text);
  return item;
}

// The end of a text that does not fit, after "...".
std::string Fitted(const std::string& text, std::size_t width) {
  if (text.size() <= width) return text;
  // Keeps the end so that the innermost folder of a long path stays visible: 70 characters at
  // width 60 become "..." and the last 57. The width must be at least 3.
  return "..." + text.substr(text.size() - (width - 3));
}

// Owns the dialog window and disposes of it on destruction, hence no copying. The rule is held by
// reference and must outlive the object.
class ChooserDialog {
 public:
  explicit ChooserDialog(const ListingRule& rule) : rule_(rule) {}
  ~ChooserDialog() {
    if (dialog_) ops::DisposeDialogWindow(dialog_);
  }
  ChooserDialog(const ChooserDialog&) = delete;
  ChooserDialog& operator=(const ChooserDialog&) = delete;

  // Returns an error only when the dialog cannot be created; how the session ended goes into
  // *outcome, and *chosen is written only with kChooserChose.
  OSErr Run(FileSpec* chosen, std::int32_t* outcome) {
    std::error_code ec;
    folder_ = fs::current_path(ec);
    // The current directory may have been removed or be unreadable; browsing then starts at the
    // root.
    if (ec) folder_ = "/";
    if (OSErr err = Create()) return err;
    Enter(folder_);
    ops::SetDialogDefaultButton(dialog_, kOpenItem);
    ops::SetDialogCancelButton(dialog_, kCancelItem);
    ops::ShowWindowNow(dialog_);
    for (;;) {
      std::int16_t hit = 0;
      ops::RunModalDialog(nullptr, &hit);
      switch (hit) {
        case kOpenItem:
          // False also covers entering a folder, so the dialog stays up and the loop goes on.
          if (Open(chosen)) {
            *outcome = kChooserChose;
            return kNoErr;
          }
          break;
        // A Cancel hit also arrives when the events run out; the dialog error tells that apart
        // from a real cancel.
        case kCancelItem:
          *outcome =
              ops::LastDialogError() == kNoEventSourceErr ? kChooserNoAnswer : kChooserCancelled;
          return kNoErr;
        case kEntriesPopup:
          Picked();
          break;
        default:
          if (hit <= 0) {  // the manager could not run this dialog
            *outcome = kChooserNoAnswer;
            return kNoErr;
          }
          break;
      }
    }
  }

 private:
  OSErr Create() {
    std::vector<ItemSpec> items;
    items.push_back(Item(kButtonDialogItem, Cells(kRows - 2, kColumns - 12, 10), "Open"));
    items.push_back(Item(kButtonDialogItem, Cells(kRows - 2, kColumns - 24, 10), "Cancel"));
    items.push_back(Item(kStaticTextDialogItem, Cells(1, 2, kTextColumns), ""));
    items.push_back(Item(kStaticTextDialogItem, Cells(3, 2, 6), "Files:"));
    ItemSpec popup = Item(kControlDialogItem, Cells(3, 9, kColumns - 11), "");
    popup.procId = kPopupProc;
    popup.menu = {kNothingEntry};
    popup.value = 1;
    items.push_back(std::move(popup));
    items.push_back(Item(kStaticTextDialogItem, Cells(5, 2, 6), "Name:"));
    items.push_back(Item(kEditTextDialogItem, Cells(5, 9, kColumns - 11), ""));
    items.push_back(Item(kStaticTextDialogItem, Cells(7, 2, kTextColumns), ""));
    items.back().disabled = true;
    items[kFolderText - 1].disabled = true;
    items[kEntriesLabel - 1].disabled = true;
    items[kNameLabel - 1].disabled = true;
    const Rect bounds{0, 0, std::int16_t(kRows * dialogs::kCellHeight),
                      std::int16_t(kColumns * dialogs::kCellWidth)};
    dialog_ = dialogs::CreateDialogFromItems(bounds, "Choose a File", items);
    if (dialog_) return kNoErr;
    // A missing dialog must yield a non-zero error, or Run would carry on with a null dialog_.
    const OSErr err = ops::LastDialogError();
    return err ? err : kNoDialogErr;
  }

  Handle ItemHandle(std::int16_t item) const {
    std::int16_t kind = 0;
    Handle handle = nullptr;
    Rect box{};
    ops::GetDialogItemInfo(dialog_, item, &kind, &handle, &box);
    return kind < 0 ? nullptr : handle;
  }

  // Builds a Pascal string, a length byte and then the text, so anything past 255 bytes is cut.
  void SetText(std::int16_t item, const std::string& text) {
    Handle handle = ItemHandle(item);
    if (!handle) return;
    std::uint8_t pascal[256];
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    pascal[0] = std::uint8_t(n);
    std::copy_n(text.begin(), n, pascal + 1);
    ops::SetDialogItemString(handle, pascal);
  }

  std::string Text(std::int16_t item) const {
    Handle handle = ItemHandle(item);
    if (!handle) return {};
    std::uint8_t pascal[256] = {};
    ops::GetDialogItemString(handle, pascal);
    return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
  }

  // Beeps for a non-empty message. Status that is no complaint goes through SetText instead, as
  // Enter does for the count of entries left out.
  void Say(const std::string& message) {
    SetText(kStatusText, Fitted(message, kTextColumns));
    if (!message.empty()) ops::Beep(1);
  }

  bool AtRoot() const { return folder_ == folder_.root_path(); }

  // Lists a folder and shows it: the parent first (except at the root),
  // then the entries; the first file is selected.
  void Enter(const fs::path& folder) {
    folder_ = folder.lexically_normal();
    // Normalising keeps a trailing slash: "/a/b/" has an empty file name and becomes "/a/b" here.
    // The root "/" has no relative part and is left alone.
    if (folder_.has_relative_path() && !folder_.has_filename()) folder_ = folder_.parent_path();
    const FolderListing listing = ListFolder(folder_, rule_);
    menu_.clear();
    if (!AtRoot()) menu_.push_back({kParentEntry, true});
    for (const FolderEntry& e : listing.entries) menu_.push_back(e);
    std::vector<std::string> texts;
    std::int16_t selected = 0;
    for (std::size_t i = 0; i < menu_.size(); ++i) {
      const std::string shown = RomanFromUtf8(menu_[i].name);
      texts.push_back(menu_[i].folder && menu_[i].name != kParentEntry ? shown + "/" : shown);
      // Holds a 1-based pop-up value, with 0 for no file yet. For "../", "docs/", "a.txt" it ends
      // as 3; without a file the pop-up falls back to 1.
      if (!selected && !menu_[i].folder) selected = std::int16_t(i + 1);
    }
    // The placeholder goes into the pop-up but not into menu_, so its value 1 is out of range
    // there: Picked ignores it and Open says that nothing is chosen.
    if (texts.empty()) texts.push_back(kNothingEntry);
    if (OpaqueDialog* live = dialogs::LiveDialog(dialog_)) {
      OpaqueControl* popup = live->items[kEntriesPopup - 1].control.get();
      if (popup) {
        popup->menuItems = std::move(texts);
        popup->minimum = 1;
        // Counted from the control's own list, as texts has just been moved from.
        popup->maximum = std::int16_t(popup->menuItems.size());
        popup->value = selected ? selected : 1;
      }
    }
    SetText(kFolderText, Fitted(RomanFromUtf8(folder_.string()), kTextColumns));
    // Open prefers the name field to the pop-up, so a name left over from the previous folder
    // would be looked up in the new one.
    SetText(kNameField, "");
    picked_ = {};
    if (!listing.readable)
      Say("This folder cannot be read.");
    else if (listing.leftOut)
      SetText(kStatusText, std::to_string(listing.leftOut) + " more not shown: type a name.");
    else
      SetText(kStatusText, "");
    if (OpaqueDialog* live = dialogs::LiveDialog(dialog_)) dialogs::DrawDialog(*live);
  }

  // A pop-up choice: a folder is entered at once, a file's name goes into
  // the name field.
  void Picked() {
    const std::int16_t value =
        ops::GetControlValueOf(reinterpret_cast<ControlRef>(ItemHandle(kEntriesPopup)));
    if (value < 1 || std::size_t(value) > menu_.size()) return;
    const FolderEntry& entry = menu_[std::size_t(value) - 1];
    // Enter clears menu_ and so ends the life of entry; the path passed to it is a temporary built
    // beforehand. For a file, picked_ keeps the shown and the disk name together for Open.
    if (entry.folder)
      Enter(entry.name == kParentEntry ? folder_.parent_path() : folder_ / entry.name);
    else
      SetText(kNameField, (picked_ = {RomanFromUtf8(entry.name), entry.name}).shown);
  }

  // Open: the typed name or path when there is one, else the pop-up's
  // entry. True when a file was chosen.
  bool Open(FileSpec* chosen) {
    const std::string typed = Text(kNameField);
    fs::path target;
    if (!typed.empty()) {
      // A name picked from the pop-up is used as it is on disk, even when
      // the dialog could not show all of its characters.
      const fs::path path(typed == picked_.shown ? picked_.name : Utf8FromRoman(typed));
      target = path.is_absolute() ? path : folder_ / path;
    } else {
      const std::int16_t value =
          ops::GetControlValueOf(reinterpret_cast<ControlRef>(ItemHandle(kEntriesPopup)));
      if (value < 1 || std::size_t(value) > menu_.size()) {
        Say("Nothing is chosen.");
        return false;
      }
      const FolderEntry& entry = menu_[std::size_t(value) - 1];
      target = entry.name == kParentEntry ? folder_.parent_path() : folder_ / entry.name;
    }
    std::error_code ec;
    // Folders are entered, whether typed or selected, before the rule is asked. A failed test
    // counts as not a folder and leaves the verdict to the steps below.
    if (fs::is_directory(target, ec)) {
      Enter(target);
      return false;
    }
    const std::string shown = typed.empty() ? RomanFromUtf8(target.filename().string()) : typed;
    // Dots are resolved in the text alone: "/a/b/../c" becomes "/a/c".
    const auto spec = files::SpecForPath(target.lexically_normal().string());
    if (!spec) {
      Say(shown + ": no such folder, or not a file name");
      return false;
    }
    // A typed name has to pass the rule just like a listed one, so typing cannot get round the
    // filter.
    switch (rule_.Offer(*spec)) {
      case kChooserChose:
        *chosen = *spec;
        return true;
      case kChooserMissing:
        Say(shown + ": no such file");
        return false;
      default:
        Say(shown + ": not one of the files that can be chosen here");
        return false;
    }
  }

  const ListingRule& rule_;
  DialogRef dialog_ = nullptr;
  fs::path folder_;
  std::vector<FolderEntry> menu_;  // the pop-up's entries, from item 1
  // Both strings are empty when nothing was picked in this folder. Open compares only non-empty
  // text with shown, so an empty pick matches nothing.
  struct PickedName {
    std::string shown;  // in the name field (Roman)
    std::string name;   // on disk (UTF-8)
  } picked_;
};

}  // namespace

OSErr RunChooserDialog(const ListingRule& rule, FileSpec* chosen, std::int32_t* outcome) {
  *outcome = kChooserNoAnswer;
  // The temporary lives until Run has returned, so the window is disposed of before the caller
  // continues. If creation fails, *outcome keeps the value set above.
  return ChooserDialog(rule).Run(chosen, outcome);
}

}  // namespace lumora::platform::chooser
