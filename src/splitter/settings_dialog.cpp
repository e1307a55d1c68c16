/*
 * Runs the modal dialog in which the user sets the split options. RunSplitterSettingsDialog opens
 * the resources, builds a SplitterSettingsDialog on the caller's globals and turns failures into
 * result codes. The constructor loads the items from the globals, Run flips check boxes in the
 * dialog alone, and StoreSettings copies them back on OK, so Cancel leaves those flags untouched.
 * The Flattener's own settings take another path: RunFlattenerOptions replaces them in the globals
 * as soon as its dialog is confirmed.
 */
#include "splitter/settings_dialog.h"

#include <lumora/component_call.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <initializer_list>
#include <new>

#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/dialog_items.h"

namespace vrx::splitter {
namespace {

using lumora::ComponentResult;
using model::EnableDialogItem;
using model::GetDialogItemValue;
using model::SetDialogItemValue;

enum Item : std::int16_t {
  kOkItem = 1,
  kCancelItem = 2,
  kHtmlItem = 3,
  kOverwriteItem = 4,
  kUseFlattenerItem = 5,
  kOptionsItem = 6,
  kControllerItem = 7,
  kTargetItem = 8,
};

constexpr std::uint8_t kPeriodChar = '.';

ComponentResult CallFlattener(lumora::ComponentInstance instance, std::int16_t selector,
                              std::initializer_list<lumora::Word> params) {
  // Holds at most eight words. paramSize is in bytes, so five parameters count as five times the
  // size of a Word.
  lumora::ComponentRequest<8> request{};
  request.head.what = selector;
  request.head.paramSize = static_cast<std::uint8_t>(params.size() * sizeof(lumora::Word));
  std::size_t n = 0;
  for (lumora::Word w : params) request.params[n++] = w;
  return host::CallComponent(instance, &request.head);
}

// The button a key chooses, or 0.
std::int16_t ButtonForKey(const lumora::EventRecord& event) {
  // The character is the low byte of the message: 0x1234 yields 0x34. With the Command key down
  // only the period counts, so Command-Return chooses no button.
  const auto character = static_cast<std::uint8_t>(event.message & 0xFF);
  if (event.modifiers & lumora::kCommandKey) return character == kPeriodChar ? kCancelItem : 0;
  switch (character) {
    case lumora::kReturnChar:
    case lumora::kEnterChar:
      return kOkItem;
    case lumora::kEscapeChar:
      return kCancelItem;
    default:
      return 0;
  }
}

lumora::Boolean ValueOf(lumora::DialogRef dialog, std::int16_t item) {
  return GetDialogItemValue(dialog, item) != 0 ? 1 : 0;
}

}  // namespace

// Answers 1 with itemHit set when a key stands for OK or Cancel, and 0 for other events, which are
// left to the modal loop.
lumora::Boolean SplitterDialogFilter(lumora::DialogRef dialog, lumora::EventRecord* event,
                                     std::int16_t* itemHit) {
  if (!event || !itemHit || event->what != lumora::kKeyDown) return 0;
  const std::int16_t button = ButtonForKey(*event);
  if (button == 0) return 0;
  *itemHit = button;
  model::FlashDialogButton(dialog, button);
  return 1;
}

SplitterSettingsDialog::SplitterSettingsDialog(SplitterGlobals& storage)
    : storage_(storage), dialog_(kSettingsDialogId) {
  host::SetWindowReference(dialog_.Get(), lumora::ToWord(&storage_));
  SetInitialItems();
  host::SetDialogDefaultButton(dialog_.Get(), kOkItem);
}

void SplitterSettingsDialog::SetInitialItems() {
  const lumora::DialogRef dialog = dialog_.Get();
  const struct {
    std::int16_t item;
    lumora::Boolean value;
  } boxes[] = {{kHtmlItem, storage_.generateHtml},
               {kOverwriteItem, storage_.overwriteFiles},
               {kControllerItem, storage_.showController},
               {kTargetItem, storage_.targetMyself}};
  for (const auto& box : boxes) {
    EnableDialogItem(dialog, box.item, true);
    SetDialogItemValue(dialog, box.item, box.value ? 1 : 0);
  }
  EnableDialogItem(dialog, kUseFlattenerItem, storage_.flattenerAvailable != 0);
  SetDialogItemValue(dialog, kUseFlattenerItem, storage_.useFlattener ? 1 : 0);
  // The options button is usable while the Flattener box is checked; Run applies the same rule
  // each time the box flips.
  EnableDialogItem(dialog, kOptionsItem, storage_.useFlattener != 0);
}

// A Flattener instance of its own runs its dialog on the settings held so
// far; confirmed settings replace them at once, whatever happens to this
// dialog afterwards. Without an instance nothing changes.
void SplitterSettingsDialog::RunFlattenerOptions() {
  lumora::ComponentInstance instance = nullptr;
  if (host::OpenComponentInstance(storage_.flattener, &instance) != 0 || !instance) return;
  if (storage_.flattenerSettings)
    CallFlattener(instance, lumora::kMovieExportSetSettingsSelect,
                  {lumora::ToWord(storage_.flattenerSettings)});
  lumora::Boolean flattenerCancelled = 0;
  CallFlattener(instance, lumora::kMovieExportDoUserDialogSelect,
                {lumora::Word(0), lumora::Word(0), lumora::Word(0), lumora::Word(0),
                 lumora::ToWord(&flattenerCancelled)});
  // The component hands over a container that the globals hold from here on. The old one is
  // disposed only once the new one has arrived, so a failed fetch keeps the earlier settings.
  if (!flattenerCancelled) {
    lumora::AtomContainer settings = nullptr;
    if (CallFlattener(instance, lumora::kMovieExportGetSettingsSelect,
                      {lumora::ToWord(&settings)}) == 0 &&
        settings) {
      if (storage_.flattenerSettings) host::DisposeAtomContainer(storage_.flattenerSettings);
      storage_.flattenerSettings = settings;
    }
  }
  host::CloseComponentInstance(instance);
}

// Called for OK alone. The Flattener's settings are absent because RunFlattenerOptions has stored
// them already.
void SplitterSettingsDialog::StoreSettings() {
  const lumora::DialogRef dialog = dialog_.Get();
  storage_.generateHtml = ValueOf(dialog, kHtmlItem);
  storage_.overwriteFiles = ValueOf(dialog, kOverwriteItem);
  storage_.useFlattener = ValueOf(dialog, kUseFlattenerItem);
  storage_.showController = ValueOf(dialog, kControllerItem);
  storage_.targetMyself = ValueOf(dialog, kTargetItem);
}

ComponentResult SplitterSettingsDialog::Run() {
  const lumora::DialogRef dialog = dialog_.Get();
  host::ShowWindowNow(dialog);
  for (;;) {
    // Reset on each turn, so that a modal loop that fails without writing an item leaves 0 and
    // ends in the default case instead of repeating the last item.
    std::int16_t item = 0;
    host::RunModalDialog(reinterpret_cast<lumora::ProcAddress>(&SplitterDialogFilter), &item);
    switch (item) {
      case kOkItem:
        StoreSettings();
        return lumora::kNoErr;
      case kCancelItem:
        return lumora::kUserCanceledErr;
      case kHtmlItem:
      case kOverwriteItem:
      case kControllerItem:
      case kTargetItem:
        model::FlipDialogItem(dialog, item);
        break;
      case kUseFlattenerItem:
        model::FlipDialogItem(dialog, item);
        // Reads the value after the flip, so the button follows the new state of the box.
        EnableDialogItem(dialog, kOptionsItem, GetDialogItemValue(dialog, item) != 0);
        break;
      case kOptionsItem:
        RunFlattenerOptions();
        break;
      default:
        // No item at all means the loop could not run; asking again would
        // never end.
        if (item < 1 || item > host::CountDialogItems(dialog)) {
          // A missing error code becomes kNoDialogErr, because returning kNoErr would look like OK
          // to the caller.
          const lumora::OSErr error = host::LastDialogError();
          return error != 0 ? error : lumora::kNoDialogErr;
        }
        break;
    }
  }
}

ComponentResult RunSplitterSettingsDialog(SplitterGlobals& storage) {
  try {
    // The dialog is built from these resources, so the file is opened first; being declared first,
    // it is also released last, after the dialog is gone.
    const model::OwnResourceFile resources(storage.common.self);
    SplitterSettingsDialog dialog(storage);
    return dialog.Run();
  } catch (const ResultCode& failure) {
    return failure.code;
  } catch (const std::bad_alloc&) {
    return lumora::kMemFullErr;
  }
}

}  // namespace vrx::splitter
