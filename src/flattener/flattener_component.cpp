// The Flattener's instance life and its questions: OpenInstance,
// CloseInstance, SetProgressCallback, GetFileExtension, GetSourceMediaType
// and ValidateMovie.
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <new>

#include "flattener/flattener_requests.h"
#include "flattener/flattener_settings.h"
#include "flattener/movie_range_guard.h"
#include "host/host_ops.h"
#include "model/movie_kind.h"

namespace vrx::flattener {

ComponentResult OpenInstance(FlattenerGlobals*, lumora::ComponentInstance self) {
  lumora::Ptr block = host::AllocClearedBlock(sizeof(FlattenerGlobals));
  // The allocator's own error is preferred. The null test below it catches a missing block with no
  // recorded error, which would otherwise be returned as success.
  if (lumora::OSErr err = host::LastMemoryError()) return err;
  if (!block) return lumora::kMemFullErr;
  auto* globals = ::new (block) FlattenerGlobals{};
  globals->common.self = self;
  // Registered before the remaining steps, so that a later failure still leaves CloseInstance a
  // block to free.
  host::SetInstanceStorage(self, lumora::ToWord(globals));

  lumora::ComponentDescription own{};
  host::GetComponentDescriptionOf(reinterpret_cast<lumora::Component>(self), &own, nullptr, nullptr,
                                  nullptr);
  globals->common.subtype = own.componentSubType;
  globals->common.manufacturer = own.componentManufacturer;

  // Set separately because ResetPreviewOptions leaves the compression settings alone.
  globals->previewCompression = DefaultPreviewCompression();
  ResetPreviewOptions(*globals);

  // The block stays registered on failure: CloseInstance frees it.
  std::int32_t systemVersion = 0;
  // The version itself is dropped; only the result code counts, so a failed query makes the open
  // fail.
  return host::QuerySystemAttribute(lumora::FourCharCode("sysv"), &systemVersion);
}

ComponentResult CloseInstance(FlattenerGlobals* storage, lumora::ComponentInstance) {
  // The storage may be null, and closing still succeeds.
  if (storage) host::FreeBlock(reinterpret_cast<lumora::Ptr>(storage));
  return lumora::kNoErr;
}

ComponentResult SetProgressCallback(frame::ExporterGlobals* storage, lumora::ProcAddress proc,
                                    lumora::Word refCon) {
  // Takes only the common head of the storage, so it works on any block that begins with
  // ExporterGlobals.
  if (!storage) return lumora::kParamErr;
  storage->progressProc = proc;
  storage->progressRefCon = refCon;
  return lumora::kNoErr;
}

ComponentResult GetFileExtension(lumora::Word, lumora::OSType* extension) {
  if (!extension) return lumora::kParamErr;
  *extension = lumora::FourCharCode("mov ");
  return lumora::kNoErr;
}

ComponentResult GetSourceMediaType(frame::ExporterGlobals*, lumora::OSType* mediaType) {
  if (!mediaType) return lumora::kParamErr;
  *mediaType = 0;  // any media type
  return lumora::kNoErr;
}

ComponentResult ValidateMovie(FlattenerGlobals*, lumora::Movie movie, lumora::Track,
                              lumora::Boolean* valid) {
  if (!valid) return lumora::kParamErr;
  *valid = 0;
  // A missing movie is an answer, not an error: valid stays 0 and the call succeeds.
  if (!movie) return lumora::kNoErr;
  // Named so that it lives until the function returns; a temporary would be destroyed before the
  // switch runs.
  const WholeMovieRange wholeMovie(movie);
  switch (model::DetectMovieKind(movie)) {
    case model::kPanoramaV1:
    case model::kPanoramaV2:
    case model::kObjectV1:
    case model::kObjectV2:
      *valid = 1;
      break;
    // Other kinds keep the 0 stored above, again with a success code.
    default:
      break;
  }
  return lumora::kNoErr;
}

}  // namespace vrx::flattener
