// The Splitter's instance life, its questions and its two export requests,
// which check the source movie and hand over to the split driver.
#include "splitter/splitter_requests.h"

#include <lumora/component_call.h>
#include <lumora/data_handler.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <initializer_list>
#include <new>

#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/movie_kind.h"
#include "splitter/settings_dialog.h"
#include "splitter/split_driver.h"

namespace vrx::splitter {
namespace {

constexpr lumora::OSType kFlattenerManufacturer = lumora::FourCharCode("vrwe");
constexpr std::int16_t kNoResourceFile = -1;
constexpr std::int32_t kDataHandlerFlags = 1;

// The movie's active range set to the whole movie for a scope, and given
// back at its end on every path.
class WholeMovieRange {
 public:
  explicit WholeMovieRange(lumora::Movie movie) : movie_(movie) {
    // The old range has to be read before the next call replaces it, because the destructor
    // restores from these two fields.
    host::GetMovieActiveRange(movie_, &start_, &duration_);
    host::SetMovieActiveRange(movie_, -1, -1);
  }
  ~WholeMovieRange() { host::SetMovieActiveRange(movie_, start_, duration_); }
  // A copy would restore the range a second time, possibly while another scope still relies on the
  // whole movie.
  WholeMovieRange(const WholeMovieRange&) = delete;
  WholeMovieRange& operator=(const WholeMovieRange&) = delete;

 private:
  lumora::Movie movie_;
  lumora::TimeValue start_ = -1;
  lumora::TimeValue duration_ = -1;
};

// The own resource file, open while a split runs (the embed-tag file takes
// its comment from it). A failed open does not stop the split.
class OwnResources {
 public:
  // The instance is passed where a component is expected, so the file opened is that of the
  // component behind this instance.
  explicit OwnResources(lumora::ComponentInstance self)
      : ref_(host::OpenComponentResources(reinterpret_cast<lumora::Component>(self))) {}
  ~OwnResources() {
    if (ref_ != kNoResourceFile) host::CloseComponentResources(ref_);
  }
  OwnResources(const OwnResources&) = delete;
  OwnResources& operator=(const OwnResources&) = delete;

 private:
  std::int16_t ref_;
};

// The values are given by position and must keep the field order of SplitSettings; swapping two of
// the flags would still compile. The Flattener's settings container is passed on as a handle, and
// the instance remains its owner.
SplitSettings SettingsFrom(const SplitterGlobals& g) {
  return SplitSettings{
      g.common.progressProc, g.common.progressRefCon, g.generateHtml != 0, g.overwriteFiles != 0,
      g.flattener,           g.useFlattener != 0,     g.flattenerSettings, g.showController != 0,
      g.targetMyself != 0};
}

// Sends one request to a data handler. The request has room for two parameters, so params may hold
// at most two; they are stored in the order given, and paramSize counts only those present, for
// example one Word for a single parameter.
ComponentResult CallDataHandler(lumora::DataHandler handler, std::int16_t selector,
                                std::initializer_list<lumora::Word> params) {
  lumora::ComponentRequest<2> request{};
  request.head.what = selector;
  request.head.paramSize = static_cast<std::uint8_t>(params.size() * sizeof(lumora::Word));
  std::size_t i = 0;
  for (lumora::Word w : params) request.params[i++] = w;
  return host::CallComponent(handler, &request.head);
}

}  // namespace

// Creates the storage, which is why the storage argument is ignored. The block is registered with
// the instance before the lookups below, so that everything after that point can fail without
// losing it.
ComponentResult OpenInstance(SplitterGlobals*, lumora::ComponentInstance self) {
  lumora::Ptr block = host::AllocClearedBlock(sizeof(SplitterGlobals));
  if (lumora::OSErr err = host::LastMemoryError()) return err;
  if (!block) return lumora::kMemFullErr;
  auto* globals = ::new (block) SplitterGlobals{};
  globals->common.self = self;
  host::SetInstanceStorage(self, lumora::ToWord(globals));

  lumora::ComponentDescription own{};
  host::GetComponentDescriptionOf(reinterpret_cast<lumora::Component>(self), &own, nullptr, nullptr,
                                  nullptr);
  globals->common.subtype = own.componentSubType;
  globals->common.manufacturer = own.componentManufacturer;

  // Four settings start switched on, the same values SetSettings falls back to. The block starts
  // out zeroed, so useFlattener and flattenerAvailable stay 0 unless the search below finds a
  // component.
  globals->generateHtml = 1;
  globals->overwriteFiles = 1;
  globals->showController = 1;
  globals->targetMyself = 1;
  const lumora::ComponentDescription flattener{
      lumora::FourCharCode("spit"), lumora::FourCharCode("MooV"), kFlattenerManufacturer, 0, 0};
  if (lumora::Component found = host::FindComponentMatching(nullptr, &flattener)) {
    globals->flattener = found;
    globals->flattenerAvailable = 1;
    globals->useFlattener = 1;
    globals->flattenerSettings = nullptr;
  }
  // The block stays registered on failure: CloseInstance frees it.
  std::int32_t systemVersion = 0;
  // Only the error code counts here: it becomes the result of opening the instance, while the
  // version itself goes no further.
  return host::QuerySystemAttribute(lumora::FourCharCode("sysv"), &systemVersion);
}

ComponentResult CloseInstance(SplitterGlobals* storage, lumora::ComponentInstance) {
  // Storage is null when opening failed before the block was registered, and then there is nothing
  // to free.
  if (!storage) return lumora::kNoErr;
  // The Flattener's settings belong to the instance: they go with it.
  if (storage->flattenerSettings) host::DisposeAtomContainer(storage->flattenerSettings);
  host::FreeBlock(reinterpret_cast<lumora::Ptr>(storage));
  return lumora::kNoErr;
}

ComponentResult ValidateMovie(SplitterGlobals*, lumora::Movie movie, lumora::Track,
                              lumora::Boolean* valid) {
  if (!valid) return lumora::kParamErr;
  *valid = 0;
  // A null movie is answered with "not valid" and no error; only a missing result pointer is an
  // error.
  if (!movie) return lumora::kNoErr;
  const WholeMovieRange wholeMovie(movie);
  *valid = model::DetectMovieKind(movie) == model::kMultiNodeV2 ? 1 : 0;
  return lumora::kNoErr;
}

// Ends with kSplitCompleteErr, not kNoErr, after a finished split. A movie that is not VR gives
// kInvalidTrackErr, while any other kind except kMultiNodeV2 gives kNoErr with nothing written.
// The track and time arguments are ignored, as the whole movie is always split.
ComponentResult ExportToFile(SplitterGlobals* storage, const lumora::FileSpec* output,
                             lumora::Movie movie, lumora::Track, lumora::TimeValue,
                             lumora::TimeValue) {
  if (!storage || !output) return lumora::kParamErr;
  if (!movie) return lumora::kInvalidTrackErr;
  // Declared outside the try block, so the caller's active range comes back after success, early
  // return and failure alike.
  const WholeMovieRange wholeMovie(movie);
  try {
    const model::MovieKind kind = model::DetectMovieKind(movie);
    if (kind == model::kNotVrMovie) return lumora::kInvalidTrackErr;
    if (kind != model::kMultiNodeV2) return lumora::kNoErr;
    const OwnResources resources(storage->common.self);
    Split(movie, *output, SettingsFrom(*storage));
    return lumora::kSplitCompleteErr;
  } catch (const ResultCode& failure) {
    // Split reports failures by throwing, whereas a component request answers with a result code,
    // so the exception is turned into its code here.
    return failure.code;
  } catch (const std::bad_alloc&) {
    return lumora::kMemFullErr;
  }
}

// Reduces any data reference to a file and hands over to ExportToFile. An alias is resolved
// directly; for other types a data handler is opened, given the reference and asked for it as an
// alias. Each step runs only while result is 0, so the first error is the one returned.
ComponentResult ExportToDataReference(SplitterGlobals* storage, lumora::Handle dataRef,
                                      lumora::OSType dataRefType, lumora::Movie movie,
                                      lumora::Track track, lumora::TimeValue start,
                                      lumora::TimeValue duration) {
  lumora::DataHandler handler = nullptr;
  lumora::Handle ownAlias = nullptr;
  lumora::Handle alias = dataRef;
  ComponentResult result = lumora::kNoErr;
  if (dataRefType != lumora::kAliasDataReferenceType) {
    result = host::OpenDataHandlerFor(dataRef, dataRefType, nullptr, 0, nullptr, kDataHandlerFlags,
                                      &handler);
    if (result == 0 && !handler) result = lumora::kCantOpenHandlerErr;
    if (result == 0)
      result = CallDataHandler(handler, lumora::kDataHandlerSetDataReferenceSelect,
                               {lumora::ToWord(dataRef)});
    if (result == 0)
      result = CallDataHandler(
          handler, lumora::kDataHandlerGetDataReferenceAsTypeSelect,
          {lumora::ToWord(lumora::kAliasDataReferenceType), lumora::ToWord(&ownAlias)});
    alias = ownAlias;
  }
  if (result == 0) {
    lumora::FileSpec file{};
    lumora::Boolean changed = 0;
    result = host::ResolveAliasToFileSpec(nullptr, alias, &file, &changed);
    if (result == 0) result = ExportToFile(storage, &file, movie, track, start, duration);
  }
  if (handler) host::CloseComponentInstance(handler);
  // Only an alias obtained from the handler is disposed of. The caller's dataRef is held in alias,
  // never in ownAlias, and so is left alone.
  if (ownAlias) host::DisposeHandleBlock(ownAlias);
  return result;
}

// The movie, track, start and duration do not matter to the dialog.
ComponentResult RunSettingsDialog(SplitterGlobals* storage, lumora::Movie, lumora::Track,
                                  lumora::TimeValue, lumora::TimeValue,
                                  lumora::Boolean* cancelled) {
  const ComponentResult result = storage ? RunSplitterSettingsDialog(*storage) : lumora::kParamErr;
  // The flag is written on every outcome, when the caller passed one, and is 1 only for a
  // cancelled dialog; other errors leave it 0.
  if (cancelled) *cancelled = result == lumora::kUserCanceledErr ? 1 : 0;
  return result;
}

}  // namespace vrx::splitter
