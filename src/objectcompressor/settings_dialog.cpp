/*
 * Runs the modal settings dialog and converts between a target size in thousands of bytes and the
 * data rate the compression component works with. Compression settings are edited on a working
 * copy of the saved state, which OK moves into the instance storage and every other exit discards.
 * Each use of the state opens a temporary component instance, loads the copy and, if something
 * changed, takes a fresh state back. The movie analysis must come first because its time scale and
 * duration drive the conversion. DialogSession owns the copy, the dialog and the open resources,
 * so early returns need no cleanup of their own.
 */
#include "objectcompressor/settings_dialog.h"

#include <lumora/dialogs.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "host/host_ops.h"
#include "objectcompressor/component_request.h"
#include "objectcompressor/object_movie_analysis.h"
#include "objectcompressor/standard_compression.h"

namespace vrx::objectcompressor {
namespace {

using lumora::ToWord;

// Marks resources that were not opened, so the session's destructor knows there is nothing to
// close.
constexpr std::int16_t kNoResourceFile = -1;
constexpr std::int32_t kDialogCreationFlags = 7;
constexpr std::int16_t kTestImageFlags = 7;
constexpr std::uint32_t kThemeStateActive = 1;
constexpr std::int16_t kSummaryFont = -1;
constexpr std::int16_t kSummaryTextSize = 9;
constexpr std::int16_t kSummaryTextMode = 1;  // glyph pixels only
constexpr std::int16_t kAlignLeft = 0;

// The requests of the standard compression component that only the dialog
// makes.
ComponentResult SetTestImagePicture(ComponentInstance instance, lumora::PicHandle picture) {
  return CallRequest(instance, lumora::kSetTestImagePictureSelect,
                     {ToWord(picture), lumora::Word(0), ToWord(kTestImageFlags)});
}

ComponentResult RunCompressionDialog(ComponentInstance instance) {
  return CallRequest(instance, lumora::kRunCompressionDialogSelect, {});
}

ComponentResult GetCompressionSettingsText(ComponentInstance instance, lumora::Handle* text) {
  return CallRequest(instance, lumora::kGetCompressionSettingsTextSelect, {ToWord(text)});
}

// Loads `state` into the instance and replaces its data rate with the one
// `targetSize` means for the analysed movie.
ComponentResult LoadStateWithTargetSize(ComponentInstance instance, lumora::Handle state,
                                        float targetSize, const ObjectMovieInfo& info) {
  if (ComponentResult r = SetPreferences(instance, kCompressionPreferences)) return r;
  if (ComponentResult r = SetSavedState(instance, state)) return r;
  // The whole record is read, one field changed and the record written back, so the other data
  // rate settings of the state survive.
  lumora::DataRateSettings rate{};
  if (ComponentResult r = GetCompressionInfo(instance, lumora::kDataRateSettingsInfo, &rate))
    return r;
  rate.dataRate = DataRateFromTargetSize(targetSize, info.imageTimeScale, info.imageDuration);
  return SetCompressionInfo(instance, lumora::kDataRateSettingsInfo, &rate);
}

// Replaces *state with the instance's saved state.
ComponentResult TakeState(ComponentInstance instance, lumora::Handle* state) {
  // The old handle is disposed of only after the new state has arrived. On failure *state is still
  // the caller's valid handle.
  lumora::Handle fresh = nullptr;
  if (ComponentResult r = GetCompressionInfo(instance, lumora::kSettingsStateInfo, &fresh))
    return r;
  if (*state) host::DisposeHandleBlock(*state);
  *state = fresh;
  return lumora::kNoErr;
}

// Gives the working copy the data rate of the target size (a fresh
// compression instance does the conversion). Without an instance the copy
// stays as it is.
ComponentResult ApplyTargetSize(ObjectCompressorGlobals* storage) {
  CompressionInstance instance;
  if (!instance) return lumora::kNoErr;
  // The rate is set inside the instance first and reaches the working copy only when TakeState
  // succeeds, so a failure on the way leaves the copy unchanged.
  if (ComponentResult r = LoadStateWithTargetSize(instance.get(), storage->dialogCompressionState,
                                                  storage->targetSize, storage->movieInfo))
    return r;
  return TakeState(instance.get(), &storage->dialogCompressionState);
}

struct DialogItem {
  std::int16_t kind = 0;
  lumora::Handle handle = nullptr;
  lumora::Rect rect{0, 0, 0, 0};
};

DialogItem GetItem(lumora::DialogRef dialog, std::int16_t item) {
  // The members start out null and empty, so an item the host does not fill in shows up as a null
  // handle.
  DialogItem result;
  host::GetDialogItemInfo(dialog, item, &result.kind, &result.handle, &result.rect);
  return result;
}

// For a control item the dialog's item handle is the control itself, so a cast is enough.
lumora::ControlRef ControlOf(const DialogItem& item) {
  return reinterpret_cast<lumora::ControlRef>(item.handle);
}

TargetSizeText ReadTargetSize(const DialogItem& item) {
  // A Pascal string: byte 0 is the length, followed by up to 255 characters. The zero fill makes
  // an untouched buffer read as empty text.
  std::uint8_t text[256] = {};
  host::GetDialogItemString(item.handle, text);
  return ParseTargetSizeText(
      std::string_view(reinterpret_cast<const char*>(text + 1), std::size_t(text[0])));
}

void ShowTargetSize(const DialogItem& item, float targetSize) {
  std::uint8_t text[256];
  FormatTargetSize(targetSize, text);
  host::SetDialogItemString(item.handle, text);
}

// Lets the standard filter see every event first; typed characters that
// cannot be part of a number beep and are swallowed.
lumora::Boolean TargetSizeFilter(lumora::DialogRef dialog, lumora::EventRecord* event,
                                 std::int16_t* itemHit) {
  const lumora::Boolean handled = host::StandardDialogFilter(dialog, event, itemHit, 0);
  if (!event) return handled;
  const bool key = event->what == lumora::kKeyDown || event->what == lumora::kAutoKey;
  // Command combinations pass, so editing shortcuts keep working. Text pasted that way escapes
  // this check, which is why ParseTargetSizeText copes with arbitrary input.
  if (key && !(event->modifiers & lumora::kCommandKey)) {
    const auto c = static_cast<std::uint8_t>(event->message & 0xFF);
    // Control characters such as Backspace, Tab and Return fall outside this range and are left to
    // the standard filter's verdict, as are codes above 0x7E.
    const bool printable = c >= 0x20 && c <= 0x7E;
    if (printable && !(c >= '0' && c <= '9') && c != '.') {
      host::Beep(1);
      // Overrides any item the standard filter may have set, so the swallowed key triggers nothing
      // in the dialog loop. Returning 1 reports the event as handled.
      if (itemHit) *itemHit = 0;
      return 1;
    }
  }
  return handled;
}

// Restores the port, text attributes and instance the summary drawing took.
class SummaryDrawing {
 public:
  explicit SummaryDrawing(lumora::DialogRef dialog) {
    // The current port has to be saved before it is switched, or the destructor would have nothing
    // to go back to.
    host::GetCurrentPort(&savedPort_);
    host::SetCurrentPort(reinterpret_cast<lumora::GWorldPtr>(dialog));
  }
  // The text attributes belong to the current port, so they are reset while the dialog's port is
  // still current, and only then is the earlier port restored.
  ~SummaryDrawing() {
    if (text_) host::DisposeHandleBlock(text_);
    if (instance_) host::CloseComponentInstance(instance_);
    host::SetTextFont(0);
    host::SetTextSize(0);
    host::SetTextMode(0);
    host::SetCurrentPort(savedPort_);
  }
  SummaryDrawing(const SummaryDrawing&) = delete;
  SummaryDrawing& operator=(const SummaryDrawing&) = delete;

  // These give out the addresses of the members so that host calls fill them directly. Whatever is
  // written there is released by the destructor.
  ComponentInstance* instance() { return &instance_; }
  lumora::Handle* text() { return &text_; }

 private:
  lumora::GWorldPtr savedPort_ = nullptr;
  ComponentInstance instance_ = nullptr;
  lumora::Handle text_ = nullptr;
};

// Item 5: the working compression settings as text in a frame.
void DrawSummary(lumora::DialogRef dialog, std::int16_t item) {
  // A draw procedure receives only the dialog and the item number, so the storage travels in the
  // window reference that CreateDialog sets.
  auto* storage = reinterpret_cast<ObjectCompressorGlobals*>(host::GetWindowReference(dialog));
  SummaryDrawing drawing(dialog);
  const DialogItem summary = GetItem(dialog, item);
  // A copy, because the box is inset for the text below while the full rectangle is still needed
  // at the end.
  lumora::Rect box = summary.rect;
  // The conditions run in order and each relies on the one before: the instance must be open
  // before preferences and state can be loaded. If one fails nothing is drawn, and the item is
  // still marked as drawn.
  if (storage &&
      host::OpenDefaultComponentInstance(lumora::kStandardCompressionType,
                                         lumora::kStandardCompressionSubType,
                                         drawing.instance()) == 0 &&
      *drawing.instance() && SetPreferences(*drawing.instance(), kCompressionPreferences) == 0 &&
      SetSavedState(*drawing.instance(), storage->dialogCompressionState) == 0) {
    // If no text comes back the handle stays null, and just the frame appears.
    GetCompressionSettingsText(*drawing.instance(), drawing.text());
    if (storage->appearanceAvailable)
      host::DrawThemedFrame(&box, kThemeStateActive);
    else
      host::FrameRectangle(&box);
    host::InsetRectangle(&box, 3, 2);
    host::SetTextFont(kSummaryFont);
    host::SetTextSize(kSummaryTextSize);
    host::SetTextMode(kSummaryTextMode);
    if (lumora::Handle text = *drawing.text()) {
      // The drawing call gets the raw pointer inside the handle, so the block must not move while
      // it runs.
      host::PinHandleBlock(text);
      host::DrawTextInBox(*text, std::int32_t(host::GetHandleBlockSize(text)), &box, kAlignLeft);
    }
    host::SetTextMode(kSummaryTextMode);
  }
  host::MarkRectangleDrawn(&summary.rect);
}

// What the dialog holds while it runs, released in this order on every
// path: the working copy of the compression state, the dialog, the
// component's resources; then the resource file that was current before
// is current again.
class DialogSession {
 public:
  // The current resource file is recorded at construction, before OpenResources can change it.
  explicit DialogSession(ObjectCompressorGlobals* storage)
      : storage_(storage), savedResourceFile_(host::GetCurrentResourceFile()) {}
  ~DialogSession() {
    // After OK this pointer is already null, because the copy has become the saved state. Without
    // that the destructor would free a handle still in use.
    if (storage_->dialogCompressionState) {
      host::DisposeHandleBlock(storage_->dialogCompressionState);
      storage_->dialogCompressionState = nullptr;
    }
    if (dialog_) host::DisposeDialogWindow(dialog_);
    if (resources_ != kNoResourceFile) host::CloseComponentResources(resources_);
    host::UseResourceFile(savedResourceFile_);
  }
  DialogSession(const DialogSession&) = delete;
  DialogSession& operator=(const DialogSession&) = delete;

  ComponentResult OpenResources() {
    resources_ = host::OpenComponentResources(reinterpret_cast<lumora::Component>(storage_->self));
    if (resources_ != kNoResourceFile) return lumora::kNoErr;
    // A file number of -1 must end in an error even when the host reports none, hence the
    // fallback.
    const lumora::OSErr err = host::LastResourceError();
    return err ? err : lumora::kResNotFoundErr;
  }

  ComponentResult CreateDialog() {
    dialog_ = host::CreateDialogFromResource(kSettingsDialogId, nullptr,
                                             lumora::kInFrontOfAllWindows, kDialogCreationFlags);
    if (!dialog_) return lumora::kResNotFoundErr;
    // Must be set before the window is shown, since DrawSummary reads the storage from it.
    host::SetWindowReference(dialog_, ToWord(storage_));
    return lumora::kNoErr;
  }

  lumora::DialogRef dialog() const { return dialog_; }

 private:
  ObjectCompressorGlobals* storage_;
  std::int16_t savedResourceFile_;
  std::int16_t resources_ = kNoResourceFile;
  lumora::DialogRef dialog_ = nullptr;
};

// "Compression…": the standard compression dialog on the working copy,
// with the target size as its data rate and the movie's current picture
// as its test image. A confirmed dialog's data rate becomes the target
// size.
ComponentResult RunCompressionButton(ObjectCompressorGlobals* storage, lumora::Movie movie,
                                     lumora::Track onlyThisTrack, const DialogItem& targetItem) {
  CompressionInstance instance;
  // The typed size is taken over before the instance is tested, so it is kept even if the
  // compression component cannot be opened.
  storage->targetSize = ReadTargetSize(targetItem).value;
  if (!instance) return lumora::kNoErr;
  if (ComponentResult r = LoadStateWithTargetSize(instance.get(), storage->dialogCompressionState,
                                                  storage->targetSize, storage->movieInfo))
    return r;

  lumora::PicHandle picture = nullptr;
  // Without a movie there is no current time, and 0 is used for the track's picture.
  const lumora::TimeValue now = movie ? host::GetMovieCurrentTime(movie, nullptr) : 0;
  // When a single track is exported the test image shows that track alone, otherwise the whole
  // movie.
  if (onlyThisTrack)
    picture = host::GetTrackPicture(onlyThisTrack, now);
  else if (movie)
    picture = host::GetMoviePicture(movie, now);
  if (picture) SetTestImagePicture(instance.get(), picture);

  // A nonzero result from the compression dialog leaves the working copy and target size alone.
  // The function still returns kNoErr, so the settings dialog stays open.
  if (RunCompressionDialog(instance.get()) == 0 &&
      TakeState(instance.get(), &storage->dialogCompressionState) == 0) {
    lumora::DataRateSettings rate{};
    if (GetCompressionInfo(instance.get(), lumora::kDataRateSettingsInfo, &rate) == 0) {
      // The rate chosen in the compression dialog is turned back into a size and displayed, which
      // keeps the text field and the working copy in agreement.
      storage->targetSize = TargetSizeFromDataRate(rate.dataRate, storage->movieInfo.imageTimeScale,
                                                   storage->movieInfo.imageDuration);
      ShowTargetSize(targetItem, storage->targetSize);
    }
  }
  // Released only now because the instance was given this picture for its dialog. A cancelled
  // dialog reaches this line as well.
  if (picture) host::DisposePictureData(picture);
  return lumora::kNoErr;
}

}  // namespace

// The rate is bytes per second: size * 1000 divided by duration / timeScale. With 500 thousand
// bytes, scale 600 and duration 6000 (10 seconds) it is 600 * 500 / 6000 * 1000 = 50000.
std::uint32_t DataRateFromTargetSize(float targetSize, std::int32_t timeScale,
                                     std::int32_t duration) {
  // A duration of 0 would divide by zero, and neither value means anything when negative, so the
  // rate is 0.
  if (timeScale <= 0 || duration <= 0) return 0;
  const double rate = double(timeScale) * double(targetSize) / double(duration) * 1000.0;
  if (!(rate > 0)) return 0;  // also NaN
  // Converting a double of 2^32 or more to a 32-bit integer is undefined, so the rate saturates at
  // the largest value.
  if (rate >= 4294967296.0) return 0xFFFFFFFFu;
  return std::uint32_t(rate);
}

// The inverse of DataRateFromTargetSize: 50000 with scale 600 and duration 6000 is displayed as
// 500.000 again. Unusable timing gives 0.
float TargetSizeFromDataRate(std::uint32_t dataRate, std::int32_t timeScale,
                             std::int32_t duration) {
  if (timeScale <= 0 || duration <= 0) return 0;
  return float(double(dataRate) * double(0.001f) * double(duration) / double(timeScale));
}

void FormatTargetSize(float targetSize, std::uint8_t text[256]) {
  // Large enough for every float: the greatest has 39 digits before the point, and the sign, the
  // point and three decimals add only 5 characters.
  char buffer[320];
  const int n = std::snprintf(buffer, sizeof buffer, "%.3f", double(targetSize));
  // The length must fit the single length byte, and a formatting failure (negative n) becomes an
  // empty string. 500 gives length 7 and "500.000".
  const std::size_t length = std::min<std::size_t>(n > 0 ? std::size_t(n) : 0, 255);
  text[0] = std::uint8_t(length);
  std::memcpy(text + 1, buffer, length);
}

TargetSizeText ParseTargetSizeText(std::string_view text) {
  // A minus is accepted only as the very first character. This refuses "1-2" and "1e-5", and also
  // " -5", where a space comes first.
  if (text.find('-', 1) != std::string_view::npos) return {};
  if (std::count(text.begin(), text.end(), '.') > 1) return {};

  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  // The sign is consumed here and applied at the end, because std::from_chars does not accept a
  // leading plus.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t start = i;
  // Digits on both sides of the point are counted together, so "5." and ".5" are both numbers.
  std::size_t digits = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && isDigit(text[i]); ++i) ++digits;
  // Empty text, a lone point or plain letters count as a valid 0, not as invalid text.
  if (digits == 0) return {true, 0};
  // The end moves past the exponent only if that has a digit: "12e3" is read as 12000, while "12e"
  // and "12abc" are read as 12.
  std::size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && text[j] == '+') ++j;  // a '-' made the text invalid
    if (j < text.size() && isDigit(text[j])) {
      while (j < text.size() && isDigit(text[j])) ++j;
      end = j;
    }
  }

  // Without a negative exponent a number out of a double's range is too
  // large; the value is kept within a float's.
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  double value = 0;
  // std::from_chars leaves value untouched when the number is out of range, so it has to be set
  // explicitly.
  if (std::from_chars(text.data() + start, text.data() + end, value).ec ==
      std::errc::result_out_of_range)
    value = kFloatMax;
  // Clamped while still a double, because narrowing a value beyond the float range is undefined.
  value = std::min(value, kFloatMax);
  return {true, float(negative ? -value : value)};
}

ComponentResult RunObjectCompressorSettingsDialog(ObjectCompressorGlobals* storage,
                                                  lumora::Movie movie, lumora::Track onlyThisTrack,
                                                  lumora::Boolean* cancelled) {
  if (!storage) return lumora::kParamErr;
  // Created before anything can fail, so each return below releases what was acquired up to then.
  DialogSession session(storage);
  if (cancelled) *cancelled = 0;

  // An analysis of another movie would give this one its data size and
  // duration.
  ObjectMovieInfo& info = storage->movieInfo;
  // An existing analysis is reused for the same movie, and also when movie is null. A null movie
  // with no analysis yet ends in AnalyseObjectMovie's kParamErr.
  if (!info.analysed || (movie && info.sourceMovie != movie)) {
    if (ComponentResult r = AnalyseObjectMovie(movie, &info)) return r;
  }
  // No size has been chosen yet, so the proposal is the source movie's own data size.
  if (storage->targetSize < 0.001f) storage->targetSize = info.sourceDataSize;
  if (!storage->compressionState) {
    if (ComponentResult r = MakeFirstSavedState(storage)) return r;
  }
  // A leftover copy is released first, since the next assignment would lose its handle.
  if (storage->dialogCompressionState) host::DisposeHandleBlock(storage->dialogCompressionState);
  // Editing a duplicate is what lets Cancel drop the compression changes without touching the
  // saved state.
  storage->dialogCompressionState = host::DuplicateHandleBlock(storage->compressionState);
  if (lumora::OSErr err = host::LastMemoryError()) return err;
  if (!storage->dialogCompressionState) return lumora::kMemFullErr;

  // The resources have to be open before CreateDialog, which builds the window from one of them.
  if (ComponentResult r = session.OpenResources()) return r;
  if (ComponentResult r = session.CreateDialog()) return r;
  const lumora::DialogRef dialog = session.dialog();
  const DialogItem compressionButton = GetItem(dialog, kCompressionItem);
  const DialogItem blockSize = GetItem(dialog, kBlockSizeItem);
  const DialogItem targetSize = GetItem(dialog, kTargetSizeItem);
  const DialogItem summary = GetItem(dialog, kSummaryItem);
  // This control is indispensable: it is set below and read again on OK.
  if (!blockSize.handle) return lumora::kResNotFoundErr;

  // Done before the window appears, so that the first summary already shows the data rate matching
  // the target size.
  ApplyTargetSize(storage);
  // For a user item the handle slot holds the draw procedure. Kind and rectangle are passed back
  // as they were read.
  host::SetDialogItemInfo(dialog, kSummaryItem, summary.kind,
                          reinterpret_cast<lumora::Handle>(&DrawSummary), &summary.rect);
  // The control counts from 1, so edges 1, 3, 5 and 7 are the values 1 to 4.
  host::SetControlValueOf(ControlOf(blockSize), std::int16_t((storage->blockEdge + 1) / 2));
  ShowTargetSize(targetSize, storage->targetSize);

  host::SetControlHighlight(ControlOf(compressionButton), 0);
  // The window is shown only after its values and draw procedure are in place.
  if (!host::IsWindowShown(dialog)) host::ShowWindowNow(dialog);
  // Only OK, Cancel or an error from the compression button ends the loop. Other items, such as
  // typing in the size field, just go round again.
  for (;;) {
    std::int16_t item = 0;
    host::RunModalDialog(reinterpret_cast<lumora::ProcAddress>(&TargetSizeFilter), &item);
    if (item == kOkItem) {
      storage->blockIndex = host::GetControlValueOf(ControlOf(blockSize));
      // Reverses the mapping used to fill the control: value 3 gives edge 5.
      storage->blockEdge = 2 * storage->blockIndex - 1;
      storage->targetSize = ReadTargetSize(targetSize).value;
      // Runs before the hand-over so that the state about to be saved carries the rate for the
      // size just read.
      ApplyTargetSize(storage);
      if (storage->compressionState) host::DisposeHandleBlock(storage->compressionState);
      storage->compressionState = storage->dialogCompressionState;
      // Ownership has moved to compressionState. Clearing the pointer keeps the session's
      // destructor from disposing of the same handle.
      storage->dialogCompressionState = nullptr;
      return lumora::kNoErr;
    }
    if (item == kCancelItem) {
      if (cancelled) *cancelled = 1;
      return lumora::kNoErr;
    }
    if (item == kCompressionItem) {
      if (ComponentResult r = RunCompressionButton(storage, movie, onlyThisTrack, targetSize))
        return r;
    }
  }
}

}  // namespace vrx::objectcompressor
