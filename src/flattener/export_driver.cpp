/*
 * Turns an export request into a run of the flatten routine that fits the movie. A data reference
 * is first reduced to a file specification, by way of a data handler when it is not already an
 * alias, and then takes the same path as a plain file export. That path classifies the movie,
 * gathers the preview settings and progress procedure from the component's storage and makes the
 * call. Result codes thrown along the way are turned into return values at the file export step.
 */
#include "flattener/export_driver.h"

#include <lumora/component_call.h>
#include <lumora/data_handler.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <new>
#include <optional>

#include "flattener/flatten_routines.h"
#include "flattener/flattener_requests.h"
#include "flattener/movie_range_guard.h"
#include "geometry/graphics_file_filter.h"
#include "host/binding.h"
#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/movie_kind.h"

namespace vrx::flattener {
namespace {

constexpr std::int16_t kAllFileTypes = -1;
constexpr std::int32_t kDataHandlerFlags = 1;

PreviewSettings PreviewSettingsFrom(const FlattenerGlobals& storage) {
  PreviewSettings preview{};
  preview.divisor = storage.previewDivisor;
  preview.compression = storage.previewCompression;
  preview.blur = storage.blurPreview;
  preview.importImage = storage.importPreviewImage;
  return preview;  // imageFile stays empty: it is asked for at every export
}

// Asks for the preview image when one is to be imported; false when the
// person cancelled.
bool ChooseImportedPreview(PreviewSettings* preview) {
  // No preview, or one that needs no imported image, counts as consent to go on, and no chooser
  // appears.
  if (!preview || !preview->importImage) return true;
  return ChoosePreviewImageFile(preview->imageFile);
}

ComponentResult RouteByKind(const FlattenerGlobals& storage, const lumora::FileSpec* file,
                            lumora::Movie movie) {
  // The record lives in this frame and the flatten routines get a pointer to it, good only for the
  // length of the call. A null pointer stands for no preview.
  std::optional<PreviewSettings> record;
  if (storage.createPreview) record = PreviewSettingsFrom(storage);
  PreviewSettings* preview = record ? &*record : nullptr;
  const lumora::ProcAddress procedure = storage.common.progressProc;
  const lumora::Word refCon = storage.common.progressRefCon;

  // For panoramas the chooser runs before the flatten routine, so cancelling returns before
  // flattening begins. The object routines take no preview, so for them no image is asked for even
  // when the settings want one.
  switch (model::DetectMovieKind(movie)) {
    case model::kPanoramaV2:
      if (!ChooseImportedPreview(preview)) return lumora::kUserCanceledErr;
      return FlattenPanoramaV2(movie, file, preview, procedure, refCon);
    case model::kPanoramaV1:
      if (!ChooseImportedPreview(preview)) return lumora::kUserCanceledErr;
      return FlattenPanoramaV1(movie, file, preview, procedure, refCon);
    case model::kObjectV2:
      return FlattenObjectV2(movie, file, procedure, refCon);
    case model::kObjectV1:
      return FlattenObjectV1(movie, file, procedure, refCon);
    case model::kMultiNodeV1:
    case model::kMultiNodeV2:
      // Refused earlier by ValidateMovie; the Splitter hands over single
      // nodes only. Nothing is written.
      return lumora::kNoErr;
    default:
      return lumora::kInvalidTrackErr;
  }
}

ComponentResult CallDataHandler(lumora::DataHandler handler, std::int16_t selector,
                                std::initializer_list<lumora::Word> params) {
  // The request has room for two parameter words, so a caller may pass no more than two. The size
  // field counts bytes, not words.
  lumora::ComponentRequest<2> request{};
  request.head.what = selector;
  request.head.paramSize = static_cast<std::uint8_t>(params.size() * sizeof(lumora::Word));
  std::size_t i = 0;
  for (lumora::Word w : params) request.params[i++] = w;
  return host::CallComponentSlot(&request.head, handler);
}

// The data reference as an alias through a data handler for its type.
ComponentResult AliasThroughDataHandler(lumora::Handle dataRef, lumora::OSType dataRefType,
                                        lumora::DataHandler* handler, lumora::Handle* alias) {
  // Once opened, the handler belongs to the caller through the out parameter, even when a later
  // step here fails; ExportToDataReference closes it.
  if (lumora::OSErr err = host::OpenDataHandlerFor(dataRef, dataRefType, nullptr, 0, nullptr,
                                                   kDataHandlerFlags, handler))
    return err;
  // Covers an open call that reports success but gives no handler.
  if (!*handler) return lumora::kCantOpenHandlerErr;
  if (ComponentResult r = CallDataHandler(*handler, lumora::kDataHandlerSetDataReferenceSelect,
                                          {lumora::ToWord(dataRef)}))
    return r;
  // The second word is the address of the caller's alias variable, through which the handler
  // returns the new handle.
  return CallDataHandler(*handler, lumora::kDataHandlerGetDataReferenceAsTypeSelect,
                         {lumora::ToWord(lumora::kAliasDataReferenceType), lumora::ToWord(alias)});
}

}  // namespace

bool ChoosePreviewImageFile(lumora::FileSpec& file) {
  // A separate variable keeps the caller's file unchanged when the person cancels or the chooser
  // fails.
  lumora::FileSpec chosen{};
  lumora::Boolean good = 0;
  const auto filter = reinterpret_cast<lumora::ProcAddress>(&geometry::GraphicsFileFilter);
  ThrowResult(host::ChooseFileWithPreview(filter, kAllFileTypes, nullptr, &chosen, &good));
  if (!good) return false;
  file = chosen;
  return true;
}

ComponentResult ExportToFile(FlattenerGlobals* storage, const lumora::FileSpec* output,
                             lumora::Movie movie, lumora::Track, lumora::TimeValue,
                             lumora::TimeValue) {
  if (!storage || !output) return lumora::kParamErr;
  if (!movie) return lumora::kInvalidTrackErr;
  // The track and time range arguments are unnamed and unused, because the whole movie is exported
  // whatever the caller passes. The guard is declared outside the try block, so it lasts until the
  // function returns, through the handlers too.
  const WholeMovieRange wholeMovie(movie);
  try {
    return RouteByKind(*storage, output, movie);
  } catch (const ResultCode& failure) {
    return failure.code;
  } catch (const std::bad_alloc&) {
    return lumora::kMemFullErr;
  }
}

ComponentResult ExportToDataReference(FlattenerGlobals* storage, lumora::Handle dataRef,
                                      lumora::OSType dataRefType, lumora::Movie movie,
                                      lumora::Track track, lumora::TimeValue start,
                                      lumora::TimeValue duration) {
  lumora::DataHandler handler = nullptr;
  lumora::Handle ownAlias = nullptr;
  ComponentResult result = lumora::kNoErr;
  // An alias from the caller is used directly and ownAlias stays null, so the cleanup below cannot
  // dispose a handle that the caller owns.
  lumora::Handle alias = dataRef;
  if (dataRefType != lumora::kAliasDataReferenceType) {
    result = AliasThroughDataHandler(dataRef, dataRefType, &handler, &ownAlias);
    alias = ownAlias;
  }
  if (result == 0) {
    lumora::FileSpec file{};
    result = host::ResolveAliasToFileSpec(nullptr, alias, &file, nullptr);
    if (result == 0) result = ExportToFile(storage, &file, movie, track, start, duration);
  }
  // Reached on success and failure alike. Each resource is tested by itself, since a handler may
  // have been opened without an alias having been obtained.
  if (handler) host::CloseComponentInstance(handler);
  if (ownAlias) host::DisposeHandleBlock(ownAlias);
  return result;
}

}  // namespace vrx::flattener
