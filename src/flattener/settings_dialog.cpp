/*
 * Lets the user edit the preview settings of one instance storage in a modal dialog. The
 * constructor fills the controls from the storage, Run answers one item hit per turn, and
 * StoreSettings reads the controls back, so until OK the controls themselves hold the pending
 * choices. Compression has no control of its own: it is edited in working_, a copy taken at
 * construction. RunFlattenerSettingsDialog sets up what the dialog depends on and turns exceptions
 * into result codes.
 */
#include "flattener/settings_dialog.h"

#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <new>

#include "flattener/flattener_settings.h"
#include "flattener/movie_range_guard.h"
#include "flattener/settings_dialog_compression.h"
#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/dialog_items.h"
#include "model/movie_kind.h"

namespace vrx::flattener {
namespace {

using lumora::ComponentResult;
using model::EnableDialogItem;
using model::GetDialogItemValue;
using model::SetDialogItemValue;

// These numbers are positions in the dialog's item list and must agree with its 'DITL'. Items 5
// and 7 have no name here; a hit on either falls to the default case in Run and changes nothing.
enum Item : std::int16_t {
  kOkItem = 1,
  kCancelItem = 2,
  kCompressionItem = 3,  // "Settings…"
  kDescriptionItem = 4,
  kBlurItem = 6,
  kQuarterItem = 8,
  kHalfItem = 9,
  kImportItem = 10,
  kCreateItem = 11,
  kGroupFrameItem = 12,
};

bool IsOn(lumora::DialogRef dialog, std::int16_t item) {
  return GetDialogItemValue(dialog, item) != 0;
}

bool IsPanorama(lumora::Movie movie) {
  if (!movie) return true;
  // The guard is a named local so that it lives across the detection call; an unnamed temporary
  // would be gone before the next line.
  const WholeMovieRange wholeMovie(movie);
  const model::MovieKind kind = model::DetectMovieKind(movie);
  return kind == model::kPanoramaV1 || kind == model::kPanoramaV2;
}

}  // namespace

FlattenerSettingsDialog::FlattenerSettingsDialog(FlattenerGlobals& storage, bool panorama)
    : storage_(storage), working_(storage.previewCompression), dialog_(kSettingsDialogId) {
  const lumora::DialogRef dialog = dialog_.Get();
  // Since storage_ is a reference, this is the address of the caller's storage, which therefore
  // has to outlive the dialog.
  host::SetWindowReference(dialog, lumora::ToWord(&storage_));
  host::SetDialogDefaultButton(dialog, kOkItem);
  host::SetDialogCancelButton(dialog, kCancelItem);
  model::InstallGroupFrame(dialog, kGroupFrameItem);
  ShowDescription();
  SetInitialItems(panorama);
}

// Whether a control is enabled depends on the movie, but its value doesn't. With createPreview 1
// and a movie that is no panorama, the create box is disabled yet still on, so OK stores 1 again
// instead of losing the setting.
void FlattenerSettingsDialog::SetInitialItems(bool panorama) {
  const lumora::DialogRef dialog = dialog_.Get();
  const bool create = storage_.createPreview != 0;
  const bool import = storage_.importPreviewImage != 0;
  EnableDialogItem(dialog, kCreateItem, panorama);
  SetDialogItemValue(dialog, kCreateItem, create ? 1 : 0);
  EnableDialogItem(dialog, kBlurItem, create && panorama);
  SetDialogItemValue(dialog, kBlurItem, storage_.blurPreview ? 1 : 0);
  // The size buttons also go off while an image is imported, whereas the import box stays enabled
  // so that the choice can be undone.
  EnableDialogItem(dialog, kQuarterItem, create && panorama && !import);
  EnableDialogItem(dialog, kHalfItem, create && panorama && !import);
  // Any divisor other than kQuarterSizeDivisor shows as half size, so exactly one of the two
  // buttons starts on.
  const bool quarter = storage_.previewDivisor == kQuarterSizeDivisor;
  SetDialogItemValue(dialog, kQuarterItem, quarter ? 1 : 0);
  SetDialogItemValue(dialog, kHalfItem, quarter ? 0 : 1);
  EnableDialogItem(dialog, kCompressionItem, create && panorama);
  EnableDialogItem(dialog, kImportItem, create && panorama);
  SetDialogItemValue(dialog, kImportItem, import ? 1 : 0);
}

void FlattenerSettingsDialog::ShowDescription() {
  std::uint8_t text[256] = {0};
  DescribeCompression(working_, text);
  model::SetDialogItemText(dialog_.Get(), kDescriptionItem, text);
}

// Expects the create box to be flipped already, as it reads the new value. It can leave the
// panorama test out because SetInitialItems enables that box for panoramas alone.
void FlattenerSettingsDialog::CreatePreviewChanged() {
  const lumora::DialogRef dialog = dialog_.Get();
  const bool create = IsOn(dialog, kCreateItem);
  const bool sizes = create && !IsOn(dialog, kImportItem);
  EnableDialogItem(dialog, kBlurItem, create);
  EnableDialogItem(dialog, kQuarterItem, sizes);
  EnableDialogItem(dialog, kHalfItem, sizes);
  EnableDialogItem(dialog, kCompressionItem, create);
  EnableDialogItem(dialog, kImportItem, create);
}

void FlattenerSettingsDialog::ImportPreviewChanged() {
  const lumora::DialogRef dialog = dialog_.Get();
  const bool sizes = !IsOn(dialog, kImportItem);
  EnableDialogItem(dialog, kQuarterItem, sizes);
  EnableDialogItem(dialog, kHalfItem, sizes);
}

// Disabled controls are read too, so choices survive switching the preview off: with quarter on
// and create off, kQuarterSizeDivisor is still stored.
void FlattenerSettingsDialog::StoreSettings() {
  const lumora::DialogRef dialog = dialog_.Get();
  storage_.previewCompression = working_;
  storage_.blurPreview = IsOn(dialog, kBlurItem) ? 1 : 0;
  storage_.createPreview = IsOn(dialog, kCreateItem) ? 1 : 0;
  storage_.previewDivisor = IsOn(dialog, kQuarterItem) ? kQuarterSizeDivisor : kHalfSizeDivisor;
  storage_.importPreviewImage = IsOn(dialog, kImportItem) ? 1 : 0;
}

ComponentResult FlattenerSettingsDialog::Run() {
  const lumora::DialogRef dialog = dialog_.Get();
  host::ShowWindowNow(dialog);
  for (;;) {
    std::int16_t item = 0;
    host::RunModalDialog(nullptr, &item);
    switch (item) {
      case kOkItem:
        StoreSettings();
        return lumora::kNoErr;
      case kCancelItem:
        return lumora::kUserCanceledErr;
      case kCompressionItem:
        // The result can be ignored because working_ changes only when the request succeeds; after
        // a cancel or an error the same description is shown again.
        RequestCompressionSettings(working_);
        ShowDescription();
        break;
      case kBlurItem:
        model::FlipDialogItem(dialog, kBlurItem);
        break;
      case kQuarterItem:
      case kHalfItem:
        // Both buttons are set from the item hit, which keeps exactly one on, even when the hit
        // button was on already.
        SetDialogItemValue(dialog, kQuarterItem, item == kQuarterItem ? 1 : 0);
        SetDialogItemValue(dialog, kHalfItem, item == kHalfItem ? 1 : 0);
        break;
      case kImportItem:
        model::FlipDialogItem(dialog, kImportItem);
        ImportPreviewChanged();
        break;
      case kCreateItem:
        model::FlipDialogItem(dialog, kCreateItem);
        CreatePreviewChanged();
        break;
      default:
        // The loop reports only items of the dialog; no item at all means
        // it could not run, and waiting for another answer would never end.
        if (item < 1 || item > host::CountDialogItems(dialog)) {
          const lumora::OSErr error = host::LastDialogError();
          // The fallback code keeps a dialog that failed without a recorded error from returning
          // 0, which the caller would take for OK.
          return error != 0 ? error : lumora::kNoDialogErr;
        }
        break;
    }
  }
}

ComponentResult RunFlattenerSettingsDialog(FlattenerGlobals& storage, lumora::Movie movie) {
  try {
    // Declared before the dialog so that it is destroyed after it: the dialog is built, run and
    // torn down while this object exists.
    const model::OwnResourceFile resources(storage.common.self);
    const bool panorama = IsPanorama(movie);
    FlattenerSettingsDialog dialog(storage, panorama);
    return dialog.Run();
  } catch (const ResultCode& failure) {
    return failure.code;
  } catch (const std::bad_alloc&) {
    return lumora::kMemFullErr;
  }
}

}  // namespace vrx::flattener
