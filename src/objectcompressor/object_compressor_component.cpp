// The Object Compressor's instance life and its questions: OpenInstance,
// CloseInstance, SetProgressCallback, ValidateMovie, GetShortTypeString and
// GetSourceMediaType.
#include <lumora/movie_export.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <new>

#include "host/host_ops.h"
#include "objectcompressor/block_plan.h"
#include "objectcompressor/object_compressor_requests.h"
#include "objectcompressor/video_source.h"

namespace vrx::objectcompressor {
namespace {

constexpr lumora::OSType kVideoMediaType = lumora::FourCharCode("vide");
constexpr lumora::OSType kObjectMediaType = lumora::FourCharCode("obje");
constexpr lumora::OSType kAppearanceAttribute = lumora::FourCharCode("appr");

// A missing track or media, or a handler lookup that fills nothing in, leaves the answer 0, which
// matches neither media type compared against in ValidateMovie.
lumora::OSType TrackMediaType(lumora::Track track) {
  lumora::Media media = track ? host::GetTrackMediaOf(track) : nullptr;
  lumora::OSType type = 0;
  if (media) host::GetMediaHandlerType(media, &type, nullptr, nullptr);
  return type;
}

}  // namespace

// The storage argument is unused because the block does not exist until this call makes it. The
// block is registered with the host before the fallible exporter steps, and the settings fields
// get their defaults only after those steps succeed.
ComponentResult OpenInstance(ObjectCompressorGlobals*, lumora::ComponentInstance self) {
  lumora::Ptr block = host::AllocClearedBlock(sizeof(ObjectCompressorGlobals));
  // The memory error is tested before the pointer so that the host's specific code wins over the
  // generic kMemFullErr.
  if (lumora::OSErr err = host::LastMemoryError()) return err;
  if (!block) return lumora::kMemFullErr;
  auto* globals = ::new (block) ObjectCompressorGlobals{};
  globals->self = self;
  host::SetInstanceStorage(self, lumora::ToWord(globals));

  // The block stays registered on failure: CloseInstance frees it.
  const lumora::ComponentDescription exporter{
      lumora::kMovieExportComponentType, lumora::kMovieExportComponentSubType,
      lumora::kHostMovieExporterManufacturer, lumora::kHostMovieExporterFlags,
      lumora::kHostMovieExporterFlags};
  lumora::Component component = host::FindComponentMatching(nullptr, &exporter);
  if (!component) return lumora::kComponentNotFoundErr;
  globals->sourceExporter = host::OpenComponentOf(component);
  if (!globals->sourceExporter) {
    // The host's own error is preferred. The fallback guarantees a nonzero result, so a null
    // exporter is never reported as success.
    const lumora::OSErr err = host::LastComponentError();
    return err ? err : lumora::kCantOpenHandlerErr;
  }

  globals->progressProc = nullptr;
  globals->progressRefCon = 0;
  // blockEdge and blockIndex describe one setting and must agree: (5 + 1) / 2 = 3.
  globals->blockEdge = 5;
  // 0 lies below the 0.001 threshold for "none chosen", so the settings dialog replaces it with
  // the source movie's data size.
  globals->targetSize = 0;
  globals->blockIndex = 3;
  std::int32_t appearance = 0;
  // Both conditions count: the query has to succeed and bit 0 of the answer has to be set.
  // Otherwise the dialog's summary gets a plain frame.
  globals->appearanceAvailable =
      host::QuerySystemAttribute(kAppearanceAttribute, &appearance) == 0 && (appearance & 1);
  globals->movieInfo = ObjectMovieInfo{};
  globals->plan = BlockPlan{};
  return lumora::kNoErr;
}

ComponentResult CloseInstance(ObjectCompressorGlobals* storage, lumora::ComponentInstance) {
  // An instance whose block was never allocated has nothing to release, so null storage is a
  // success.
  if (!storage) return lumora::kNoErr;
  // Each member is tested because OpenInstance can fail halfway and leave it null. The block
  // itself goes last, since every other release reads its pointers from it.
  if (storage->sourceExporter) host::CloseComponentInstance(storage->sourceExporter);
  if (storage->compressionState) host::DisposeHandleBlock(storage->compressionState);
  if (storage->dialogCompressionState) host::DisposeHandleBlock(storage->dialogCompressionState);
  FreeAllSources(storage);
  DisposeBlockPlan(&storage->plan);
  host::FreeBlock(reinterpret_cast<lumora::Ptr>(storage));
  return lumora::kNoErr;
}

ComponentResult SetProgressCallback(ObjectCompressorGlobals* storage, lumora::ProcAddress proc,
                                    lumora::Word refCon) {
  if (!storage) return lumora::kParamErr;
  storage->progressProc = proc;
  storage->progressRefCon = refCon;
  return lumora::kNoErr;
}

ComponentResult ValidateMovie(ObjectCompressorGlobals*, lumora::Movie movie,
                              lumora::Track onlyThisTrack, lumora::Boolean* valid) {
  if (!valid) return lumora::kParamErr;
  *valid = 0;
  // A lone video track is refused at once, with *valid still 0. Any other single track falls
  // through to the check of the whole movie.
  if (onlyThisTrack && TrackMediaType(onlyThisTrack) == kVideoMediaType) return lumora::kNoErr;
  bool video = false, object = false;
  const std::int32_t count = movie ? host::CountMovieTracks(movie) : 0;
  // Track indices start at 1. One video and one object track anywhere in the movie are enough, in
  // any order. A null movie counts 0 tracks and so ends as not valid, still with kNoErr.
  for (std::int32_t i = 1; i <= count; ++i) {
    const lumora::OSType type = TrackMediaType(host::GetIndexedMovieTrack(movie, i));
    video = video || type == kVideoMediaType;
    object = object || type == kObjectMediaType;
  }
  *valid = video && object;
  return lumora::kNoErr;
}

ComponentResult GetShortTypeString(ObjectCompressorGlobals* storage, std::uint8_t* text) {
  // storage is needed here, unlike in the other questions, because its self names the component
  // whose string list is read.
  if (!storage || !text) return lumora::kParamErr;
  return host::GetComponentStringItem(storage->self, text, lumora::kExportShortTypeStringList,
                                      lumora::kShortTypeNameIndex);
}

ComponentResult GetSourceMediaType(ObjectCompressorGlobals*, lumora::OSType* mediaType) {
  if (!mediaType) return lumora::kParamErr;
  *mediaType = 0;  // any media type
  return lumora::kNoErr;
}

}  // namespace vrx::objectcompressor
