/*
 * Pulls the views of an object movie from a source's callbacks and turns each into sample data, a
 * sample description and sample flags held in its VideoSource. QuerySourceProperties settles the
 * settings first; FetchCurrentView then asks for one view, makes the output track on first need
 * and rebuilds the codec objects whenever the description seed changes. With a codec type of 0 the
 * fetched bytes go straight into frameData; otherwise they are decompressed into an offscreen,
 * which CompressCurrentFrame then compresses. ReleaseCodecObjects drops what depends on one source
 * description, ResetAllSources also drops the state of a run, and FreeAllSources frees the list
 * itself.
 */
#include "objectcompressor/video_source.h"

#include <lumora/movie_export.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <algorithm>
#include <cstring>

#include "host/handle_lock_guard.h"
#include "host/host_ops.h"
#include "objectcompressor/component_request.h"
#include "objectcompressor/standard_compression.h"

namespace vrx::objectcompressor {
namespace {

using lumora::OSErr;

constexpr lumora::OSType kVideoDescriptionType = lumora::FourCharCode("vide");
constexpr lumora::OSType kRawCodecType = lumora::FourCharCode("raw ");
constexpr lumora::OSType kWrappedRawCodecType = lumora::FourCharCode("WRAW");
constexpr std::uint32_t kOffscreenFlags = 0x1000;
constexpr std::uint32_t kDecompressionAccuracy = 0x300;

// Takes the handle by reference and nulls it, so the release functions can run repeatedly over the
// same source without disposing twice.
void DisposeHandle(lumora::Handle& handle) {
  if (handle) host::DisposeHandleBlock(handle);
  handle = nullptr;
}

// frameData = count bytes at data.
OSErr CopyIntoFrameData(VideoSource* source, const void* data, std::int32_t count) {
  // Resizes the handle already in frameData and does not create one. The resize has no result of
  // its own, so its error is read from LastMemoryError at once. The lock comes after it because a
  // resize may move the block. A count of 0 leaves an empty block, and data may then be null.
  host::SetHandleBlockSize(source->frameData, count);
  if (OSErr err = host::LastMemoryError()) return err;
  if (count > 0) {
    const HandleLockGuard lock(source->frameData);
    std::memcpy(*source->frameData, data, std::size_t(count));
  }
  return lumora::kNoErr;
}

OSErr AskProperty(VideoSource* source, lumora::OSType property, void* value) {
  return lumora::CallSourcePropertyProc(source->propertyProc, source->refCon, source->trackId,
                                        property, value);
}

// The output image track and media, on the first frame; the size comes from
// the description where the source did not give one.
ComponentResult MakeOutputTrack(VideoSource* source, const lumora::ImageDescription& description) {
  // Sizes are 16.16 fixed point: a description 320 pixels wide gives 320 * 65536 = 20971520. A
  // size the source supplied is nonzero and wins over the description.
  if (source->width == 0) source->width = lumora::Fixed(description.width) * 65536;
  if (source->height == 0) source->height = lumora::Fixed(description.height) * 65536;
  source->track = host::NewTrackInMovie(source->movie, source->width, source->height, 0);
  // Track and media creation report through LastMovieError, which has to be read before the next
  // movie call. The null check catches a creation that failed without setting an error.
  if (OSErr err = host::LastMovieError()) return err;
  if (!source->track) return lumora::kInvalidTrackErr;
  source->media =
      host::NewMediaForTrack(source->track, kVideoDescriptionType, source->timeScale, nullptr, 0);
  if (OSErr err = host::LastMovieError()) return err;
  if (!source->media) return lumora::kInvalidMediaErr;
  return host::BeginMediaEditing(source->media);
}

// Decompression into a new offscreen of the output size and a compression
// sequence on it, for a new source description.
ComponentResult BeginCodecObjects(VideoSource* source, const lumora::ImageDescription& description,
                                  lumora::Ptr data, std::int32_t size) {
  // A Rect is top, left, bottom, right, so height comes before width. The matrix maps the source
  // image onto the output size: 320 by 240 shown at 640 by 480 is doubled both ways. An early
  // return leaves what was already made in the source, where ReleaseCodecObjects finds it.
  const lumora::Rect destination{0, 0, std::int16_t(host::RoundFixedToInteger(source->height)),
                                 std::int16_t(host::RoundFixedToInteger(source->width))};
  const lumora::Rect sourceRect{0, 0, description.height, description.width};
  lumora::MatrixRecord matrix{};
  if (OSErr err = host::MapRectangleMatrix(&sourceRect, &destination, &matrix)) return err;
  if (OSErr err = host::NewOffscreenImage(&source->offscreen, 32, &destination, nullptr, nullptr,
                                          kOffscreenFlags))
    return err;
  lumora::PixMapHandle pixels = host::GetOffscreenPixelMap(source->offscreen);
  // The pixels stay locked for the life of the offscreen; CompressCurrentFrame fetches the pixel
  // map again and relies on this lock.
  host::LockOffscreenPixels(pixels);
  if (OSErr err = host::BeginDecompressionWithData(
          &source->decompressor, source->sourceDescription, data, size, source->offscreen, nullptr,
          &matrix, lumora::kDitherCopyMode, nullptr, 0, kDecompressionAccuracy, nullptr))
    return err;
  if (OSErr err = host::OpenDefaultComponentInstance(lumora::kStandardCompressionType,
                                                     lumora::kStandardCompressionSubType,
                                                     &source->compressor))
    return err;
  if (!source->compressor) return lumora::kNoCodecErr;
  ComponentInstance compressor = source->compressor;
  if (ComponentResult r =
          SetCompressionInfo(compressor, lumora::kSpatialSettingsInfo, &source->spatial))
    return r;
  if (ComponentResult r =
          SetCompressionInfo(compressor, lumora::kTemporalSettingsInfo, &source->temporal))
    return r;
  // A rate of 0 means there is none to impose, which is also what QuerySourceProperties stores
  // when the source does not answer. The component then keeps its own setting.
  if (source->dataRate.dataRate != 0) {
    if (ComponentResult r =
            SetCompressionInfo(compressor, lumora::kDataRateSettingsInfo, &source->dataRate))
      return r;
  }
  if (ComponentResult r =
          SetCompressionInfo(compressor, lumora::kCodecSettingsInfo, &source->codecSettings))
    return r;
  if (ComponentResult r =
          BeginCompressionSequence(compressor, pixels, &source->compressedDescription))
    return r;
  // Raw output is rewrapped as WRAW. The transcoder made here is what tells CompressCurrentFrame
  // to take the transcoding path and use transcodedDescription.
  if (source->spatial.codecType == kRawCodecType) {
    if (OSErr err =
            host::BeginTranscodeSequence(source->compressedDescription, kWrappedRawCodecType,
                                         &source->transcodedDescription, &source->transcoder))
      return err;
  }
  return lumora::kNoErr;
}

}  // namespace

// Leaves the track, media, frameData and codecSettings alone, because FetchCurrentView calls this
// in the middle of a run when the source description changes.
void ReleaseCodecObjects(VideoSource* source) {
  if (!source) return;
  if (source->compressor) {
    // A non-null compressedDescription marks a sequence in progress, which must end before its
    // instance is closed. The description is only forgotten here, whereas transcodedDescription is
    // disposed as the source's own.
    if (source->compressedDescription) EndCompressionSequence(source->compressor);
    source->compressedDescription = nullptr;
    host::CloseComponentInstance(source->compressor);
    source->compressor = nullptr;
  }
  host::EndDecompressionSequence(source->decompressor);
  source->decompressor = 0;
  host::EndTranscodeSequence(source->transcoder);
  source->transcoder = 0;
  DisposeHandle(source->transcodedDescription);
  if (source->offscreen) host::DisposeOffscreen(source->offscreen);
  source->offscreen = nullptr;
  DisposeHandle(source->sourceDescription);
  // It pointed at one of the descriptions just released.
  source->sampleDescription = nullptr;
}

// The sources stay in the list with their settings, including codecSettings, so they can serve
// another run. Clearing the seed makes the next nonzero one build the track and codec objects
// anew. A null storage is treated as an empty list.
void ResetAllSources(ObjectCompressorGlobals* storage) {
  for (VideoSource* s = storage ? storage->sources : nullptr; s; s = s->next) {
    DisposeHandle(s->frameData);
    ReleaseCodecObjects(s);
    s->descriptionSeed = 0;
    s->currentView = 0;
    s->movie = nullptr;
    s->track = nullptr;
    s->media = nullptr;
  }
}

void FreeAllSources(ObjectCompressorGlobals* storage) {
  if (!storage) return;
  ResetAllSources(storage);
  VideoSource* s = storage->sources;
  while (s) {
    // The link is read before the block that holds it is freed.
    VideoSource* next = s->next;
    DisposeHandle(s->codecSettings);
    host::FreeBlock(reinterpret_cast<lumora::Ptr>(s));
    s = next;
  }
  storage->sources = nullptr;
}

// Works by best effort and reports nothing: if no instance opens or no container comes back, the
// exporter keeps the settings it has. Without a saved state the container describes a fresh
// instance.
void HandSettingsToSourceExporter(ObjectCompressorGlobals* storage) {
  ComponentInstance instance = nullptr;
  if (host::OpenDefaultComponentInstance(lumora::kStandardCompressionType,
                                         lumora::kStandardCompressionSubType, &instance) != 0 ||
      !instance)
    return;
  SetPreferences(instance, kCompressionPreferences);
  if (storage->compressionState) SetSavedState(instance, storage->compressionState);
  lumora::AtomContainer settings = nullptr;
  GetCompressionSettingsContainer(instance, &settings);
  if (settings) {
    CallRequest(storage->sourceExporter, lumora::kMovieExportSetSettingsSelect,
                {lumora::ToWord(settings)});
    // The container is still ours after the request and is disposed whatever the exporter
    // answered.
    host::DisposeAtomContainer(settings);
  }
  host::CloseComponentInstance(instance);
}

// Settings come in two layers: first those of the saved state, if there is one, then the source's
// own answers on top. A failure in the first layer returns before the source is asked; unanswered
// properties in the second are not errors.
ComponentResult QuerySourceProperties(ObjectCompressorGlobals* storage, VideoSource* source) {
  ComponentInstance instance = nullptr;
  ComponentResult result = lumora::kNoErr;
  auto finish = [&](ComponentResult r) {
    if (instance) host::CloseComponentInstance(instance);
    return r;
  };
  if (storage->compressionState) {
    result = host::OpenDefaultComponentInstance(lumora::kStandardCompressionType,
                                                lumora::kStandardCompressionSubType, &instance);
    if (result == 0 && !instance) result = lumora::kNoCodecErr;
    if (result == 0) result = SetPreferences(instance, kCompressionPreferences);
    if (result == 0) result = SetSavedState(instance, storage->compressionState);
    if (result == 0)
      result = GetCompressionInfo(instance, lumora::kSpatialSettingsInfo, &source->spatial);
    if (result == 0)
      result = GetCompressionInfo(instance, lumora::kTemporalSettingsInfo, &source->temporal);
    if (result == 0)
      result = GetCompressionInfo(instance, lumora::kDataRateSettingsInfo, &source->dataRate);
    if (result == 0) {
      lumora::Handle codecSettings = nullptr;
      result = GetCompressionInfo(instance, lumora::kCodecSettingsInfo, &codecSettings);
      if (result == 0) {
        // The old handle is given up only once the new one has arrived, so a failed request leaves
        // the previous settings in place.
        DisposeHandle(source->codecSettings);
        source->codecSettings = codecSettings;
      }
    }
    if (result != 0) return finish(result);
  }
  // The results are ignored on purpose: a size left at 0 is filled in from the first image
  // description by MakeOutputTrack.
  AskProperty(source, lumora::kSourceWidthProperty, &source->width);
  AskProperty(source, lumora::kSourceHeightProperty, &source->height);
  // With neither an answer nor a saved state there is no codec to use, and type 0 selects passing
  // the source's data through unchanged. With a saved state its codec stands.
  if (AskProperty(source, lumora::kSourceSpatialProperty, &source->spatial) != 0 &&
      !storage->compressionState)
    source->spatial.codecType = 0;
  if (source->spatial.codecType != 0) {
    // An unanswered temporal or data rate property clears the quality or rate even where the saved
    // state had supplied one.
    if (AskProperty(source, lumora::kSourceTemporalProperty, &source->temporal) != 0)
      source->temporal.temporalQuality = 0;
    if (AskProperty(source, lumora::kSourceDataRateProperty, &source->dataRate) != 0)
      source->dataRate.dataRate = 0;
  }
  lumora::Handle codecSettings = nullptr;
  if (AskProperty(source, lumora::kSourceCodecSettingsProperty, &codecSettings) == 0) {
    DisposeHandle(source->codecSettings);
    source->codecSettings = codecSettings;
  }
  return finish(result);
}

ComponentResult FetchCurrentView(VideoSource* source, lumora::TimeValue viewDuration) {
  lumora::MovieExportGetDataParams params{};
  params.recordSize = sizeof params;
  params.sourceTimeScale = source->timeScale;
  if (source->temporal.frameRate > 0) {
    // The product is formed in 64 bits and refused when it exceeds a 32-bit time. View 30 at time
    // scale 600 and 10 frames per second gives 18000 / 10 = 1800 units.
    const std::int64_t units = std::int64_t(source->currentView) * source->timeScale;
    if (units > INT32_MAX) return lumora::kParamErr;
    params.requestedTime = host::MakeFixedRatio(std::int32_t(units), source->temporal.frameRate);
  } else {
    // No frame rate was measured: a division by it would ask for the end of
    // time. The views follow each other at viewDuration.
    const std::int64_t time = std::int64_t(source->currentView) * viewDuration;
    if (time > INT32_MAX) return lumora::kParamErr;
    params.requestedTime = lumora::TimeValue(time);
  }
  params.requestedSampleCount = 1;
  if (OSErr err = lumora::CallSourceDataProc(source->dataProc, source->refCon, &params)) return err;
  // The description must be large enough for the copy below, which reads a whole ImageDescription.
  // Empty data is accepted with a null pointer; data with a size is not.
  if (params.descType != kVideoDescriptionType || !params.desc || !*params.desc ||
      host::GetHandleBlockSize(params.desc) < lumora::BlockSize(lumora::kImageDescriptionSize) ||
      params.dataSize < 0 || (params.dataSize > 0 && !params.dataPtr))
    return lumora::kParamErr;
  // Working from a local copy keeps the fields valid even if later allocations move the block
  // behind params.desc.
  lumora::ImageDescription description;
  std::memcpy(&description, *params.desc, sizeof description);

  if (std::uint32_t(params.descSeed) != source->descriptionSeed) {
    // The track is made once and kept across description changes. It has to come before
    // BeginCodecObjects, which sizes the offscreen from the width and height that MakeOutputTrack
    // may fill in.
    if (!source->track) {
      if (ComponentResult r = MakeOutputTrack(source, description)) return r;
    }
    ReleaseCodecObjects(source);
    // The source keeps a duplicate of its own, since ReleaseCodecObjects disposes it later and
    // params.desc belongs to the callback's side.
    source->sourceDescription = host::DuplicateHandleBlock(params.desc);
    if (OSErr err = host::LastMemoryError()) return err;
    if (!source->sourceDescription) return lumora::kMemFullErr;
    if (source->spatial.codecType != 0) {
      if (ComponentResult r =
              BeginCodecObjects(source, description, params.dataPtr, params.dataSize))
        return r;
    }
    // Recorded only after everything was built, so a failed build is tried again when the same
    // description comes back.
    source->descriptionSeed = std::uint32_t(params.descSeed);
  }

  // Pass-through: the bytes, the low 16 bits of the flags and the source's description are the
  // finished sample, and CompressCurrentFrame has nothing left to do.
  if (source->spatial.codecType == 0) {
    if (OSErr err = CopyIntoFrameData(source, params.dataPtr, params.dataSize)) return err;
    source->sampleFlags = std::int16_t(params.sampleFlags & 0xFFFF);
    source->sampleDescription = source->sourceDescription;
    return lumora::kNoErr;
  }
  // The image lands in the offscreen only; frameData still holds the previous sample until
  // CompressCurrentFrame replaces it.
  return host::DecompressSequenceFrameData(source->decompressor, params.dataPtr, params.dataSize,
                                           0);
}

// Needs a successful FetchCurrentView first, which builds the compressor and offscreen and draws
// the view. With restart a new sequence begins, so this frame does not build on earlier ones.
ComponentResult CompressCurrentFrame(bool restart, VideoSource* source) {
  if (source->spatial.codecType == 0) return lumora::kNoErr;
  if (!source->compressor || !source->offscreen) return lumora::kParamErr;
  lumora::PixMapHandle pixels = host::GetOffscreenPixelMap(source->offscreen);
  if (restart) {
    EndCompressionSequence(source->compressor);
    // Nulled before the new sequence begins, so that if beginning fails, ReleaseCodecObjects does
    // not end a sequence a second time.
    source->compressedDescription = nullptr;
    if (ComponentResult r =
            BeginCompressionSequence(source->compressor, pixels, &source->compressedDescription))
      return r;
  }
  lumora::Handle data = nullptr;
  std::int32_t size = 0;
  std::int16_t notSync = 0;
  if (ComponentResult r = CompressSequenceFrame(source->compressor, pixels, &data, &size, &notSync))
    return r;
  source->sampleFlags = notSync;
  // The reported size is checked against the actual block before any byte is read; an empty frame
  // needs no data handle.
  if (size < 0 || (size > 0 && (!data || host::GetHandleBlockSize(data) < size)))
    return lumora::kCodecErr;
  if (source->transcoder) {
    lumora::Ptr transcoded = nullptr;
    std::int32_t transcodedSize = 0;
    {
      const HandleLockGuard lock(data);
      if (OSErr err = host::TranscodeFrameData(source->transcoder, *data, size, &transcoded,
                                               &transcodedSize))
        return err;
    }
    // The error is held back until the transcoder's buffer has been returned, so it is released on
    // failure as well.
    const OSErr err = CopyIntoFrameData(source, transcoded, transcodedSize);
    host::DisposeTranscodedFrame(source->transcoder, transcoded);
    if (err) return err;
    source->sampleDescription = source->transcodedDescription;
    return lumora::kNoErr;
  }
  // Held across the copy because growing frameData may move unlocked blocks, and *data is passed
  // as a plain pointer before that resize.
  const HandleLockGuard lock(data);
  if (OSErr err = CopyIntoFrameData(source, size > 0 ? *data : nullptr, size)) return err;
  source->sampleDescription = source->compressedDescription;
  return lumora::kNoErr;
}

}  // namespace vrx::objectcompressor
