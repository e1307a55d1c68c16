// ExportToFile, ExportToDataReference, AddSource and ExportFromSources of
// the Object Compressor.
#include "objectcompressor/export_driver.h"

#include <lumora/component_call.h>
#include <lumora/data_handler.h>
#include <lumora/movie_export.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <algorithm>
#include <map>
#include <vector>

#include "host/host_ops.h"
#include "host/progress_proc.h"
#include "objectcompressor/block_plan.h"
#include "objectcompressor/component_request.h"
#include "objectcompressor/frame_budget.h"
#include "objectcompressor/frame_output.h"
#include "objectcompressor/object_compressor_requests.h"
#include "objectcompressor/object_movie_analysis.h"
#include "objectcompressor/standard_compression.h"

namespace vrx::objectcompressor {
namespace {

using lumora::OSErr;
using lumora::ToWord;

constexpr lumora::OSType kVideoType = lumora::FourCharCode("vide");
constexpr lumora::OSType kObjectType = lumora::FourCharCode("obje");
constexpr lumora::OSType kWorldType = lumora::FourCharCode("orvi");
constexpr lumora::OSType kImageReference = lumora::FourCharCode("imgt");
constexpr lumora::OSType kHotspotReference = lumora::FourCharCode("hott");
constexpr lumora::OSType kStepCharacteristic = lumora::FourCharCode("step");
constexpr lumora::OSType kMovieCreator = lumora::FourCharCode("TVOD");
constexpr lumora::OSType kMovieFileType = lumora::FourCharCode("MooV");
constexpr lumora::Fixed kFixedOne = 0x00010000;
constexpr std::int16_t kNextStepFlags = 0x8010;
constexpr std::int32_t kNewMovieOption = 0x100;
constexpr std::int32_t kFrameRateSteps = 10;
constexpr std::int32_t kHeaderSize = 16;

// The 'wide' atom and the head of an 'mdat' of size 0, big-endian.
constexpr std::uint8_t kOutputHeader[kHeaderSize] = {0, 0, 0, 8, 'w', 'i', 'd', 'e',
                                                     0, 0, 0, 0, 'm', 'd', 'a', 't'};

// Answers 0 for a null track or one without media. That equals neither of the types
// CopyRestOfMovie compares with, so such a track gets no special treatment there by type.
lumora::OSType MediaTypeOf(lumora::Track track) {
  lumora::Media media = track ? host::GetTrackMediaOf(track) : nullptr;
  lumora::OSType type = 0;
  if (media) host::GetMediaHandlerType(media, &type, nullptr, nullptr);
  return type;
}

// AddSource puts each new source at the head of the list, so among several video sources this
// finds the one added last. Null when there is none.
VideoSource* FirstVideoSource(ObjectCompressorGlobals* storage) {
  for (VideoSource* s = storage->sources; s; s = s->next)
    if (s->trackType == kVideoType) return s;
  return nullptr;
}

// The parameters are bound by CallRequest's limit of ten words; beyond it the answer is -50 and
// nothing is sent to the handler.
lumora::ComponentResult CallDataHandler(lumora::DataHandler handler, std::int16_t selector,
                                        std::initializer_list<lumora::Word> params) {
  return CallRequest(handler, selector, params);
}

// One run of ExportFromSources: the output data handler, the write position
// and the progress report; the clean-up runs on every path.
class ObjectExport {
 public:
  ObjectExport(ObjectCompressorGlobals* storage, lumora::Handle dataRef, lumora::OSType dataRefType)
      : storage_(storage), dataRef_(dataRef), dataRefType_(dataRefType) {}

  // Export may return from any step. The members it has set by then (source_, handler_, created_,
  // progressStarted_) tell Finish how far it came, so a new step that acquires something needs a
  // member that Finish can check.
  lumora::ComponentResult Run() {
    const lumora::ComponentResult result = Export();
    return Finish(result);
  }

 private:
  lumora::ComponentResult Export() {
    HandSettingsToSourceExporter(storage_);
    ResetAllSources(storage_);
    source_ = FirstVideoSource(storage_);
    // Without a video source the export succeeds and writes nothing: the output is not open yet,
    // so no file appears.
    if (!source_) return lumora::kNoErr;
    if (lumora::ComponentResult r = QuerySourceProperties(storage_, source_)) return r;
    const ObjectMovieInfo& info = storage_->movieInfo;
    // blockIndex and blockEdge travel together; a settings container can
    // still give a block index whose edge wraps onto a valid one.
    if (storage_->blockIndex < 1 || storage_->blockIndex > kMaxChainLength ||
        storage_->blockEdge != 2 * storage_->blockIndex - 1)
      return lumora::kParamErr;
    // Both passes and the byte estimate below read this plan. It is built before the output is
    // opened, so a grid that cannot be planned fails while there is still no file to remove.
    if (lumora::ComponentResult r = BuildBlockPlan(std::int32_t(ObjectColumns(info.objectSample)),
                                                   std::int32_t(ObjectGridRows(info.objectSample)),
                                                   storage_->blockEdge, &storage_->plan))
      return r;

    source_->movie = host::NewEmptyMovie(0);
    if (OSErr err = host::LastMemoryError()) return err;
    if (!source_->movie) return lumora::kMemFullErr;
    host::SetNewMovieOption(source_->movie, kNewMovieOption);
    host::SetMovieDefaultDataReference(source_->movie, dataRef_, dataRefType_);
    host::SetMovieTimeScaleTo(source_->movie, info.imageTimeScale);

    if (lumora::ComponentResult r = OpenOutput()) return r;
    if (lumora::ComponentResult r = WriteBytes(handler_, kOutputHeader, position_, kHeaderSize))
      return r;
    // With blockIndex 1 the edge is 2 * 1 - 1 = 1, so a block is a single view and the key rate is
    // 1. Larger blocks get a rate of 100, and StoreFrames marks the first view of each chain as
    // the key itself.
    source_->temporal.frameRate = storage_->frameRate;
    source_->temporal.keyFrameRate = storage_->blockIndex == 1 ? 1 : 100;
    // Needs the finished plan for the sample count and must run before the first view is coded.
    // The overhead is taken out of the rate: 100000 bytes a second over 10 seconds with 200000
    // bytes of overhead leaves 800000 / 10 = 80000.
    FitDataRateToOutput(info, storage_->frameRate,
                        OutputOverhead(info, PlannedImageSamples(storage_->plan)),
                        &source_->dataRate);
    // The frames follow the header: in an empty output it fills bytes 0 to 15 and the first frame
    // goes to offset 16.
    position_ += kHeaderSize;
    if (const ProgressProc progress = ToProgressProc(storage_->progressProc)) {
      progress(nullptr, kProgressOpen, kProgressOperationObjectExport, 0, storage_->progressRefCon);
      progressStarted_ = true;
    }
    // One handle serves all views. StoreFrames reads its size after each compression as the byte
    // count of that frame.
    source_->frameData = host::NewHandleBlock(0);
    if (!source_->frameData) return lumora::kMemFullErr;

    // Storing comes first because PlaceSamples refers to the offsets and sizes that StoreFrames
    // enters in the plan.
    if (lumora::ComponentResult r = StoreFrames()) return r;
    if (lumora::ComponentResult r = PlaceSamples()) return r;
    if (OSErr err = host::EndMediaEditing(source_->media)) return err;
    // The track begins at time 0 with the media from mediaStart on; what lies before it stays in
    // the media but is not shown. With a media duration of 900 and a mediaStart of 60, 840 units
    // are inserted. The duration is read only now because it has to include the samples placed
    // above.
    const lumora::TimeValue mediaStart = MediaStartTime(storage_->blockIndex, info.viewDuration);
    if (OSErr err = host::InsertMediaRange(source_->track, 0, mediaStart,
                                           host::GetMediaDurationValue(source_->media) - mediaStart,
                                           kFixedOne))
      return err;
    // Reports no failure, so the movie is stored even when some of the other tracks could not be
    // copied. It has to come before the store, which writes the movie as it stands.
    CopyRestOfMovie(info, source_);
    return host::StoreMovieWithHandler(handler_, source_->movie, 0);
  }

  lumora::ComponentResult OpenOutput() {
    lumora::Component component =
        host::FindDataHandlerFor(dataRef_, dataRefType_, lumora::kDataHandlerCanWrite);
    if (!component) return lumora::kCantFindHandlerErr;
    handler_ = host::OpenComponentOf(component);
    if (!handler_) {
      // A null instance counts as a failure even when no component error was recorded, as a zero
      // answer here would let Export go on without a handler.
      const OSErr err = host::LastComponentError();
      return err ? err : lumora::kCantOpenHandlerErr;
    }
    CallDataHandler(handler_, lumora::kDataHandlerSetDataReferenceSelect, {ToWord(dataRef_)});
    if (lumora::ComponentResult r =
            CallDataHandler(handler_, lumora::kDataHandlerCreateDataFileSelect,
                            {ToWord(kMovieCreator), ToWord(lumora::Boolean{0})}))
      return r;
    // Set only once the create call has succeeded, so that a failure before this point does not
    // make Finish delete a file this export did not create.
    created_ = true;
    CallDataHandler(handler_, lumora::kDataHandlerSetDataFileTypeSelect, {ToWord(kMovieFileType)});
    if (lumora::ComponentResult r =
            CallDataHandler(handler_, lumora::kDataHandlerOpenDataForWritingSelect, {}))
      return r;
    std::int64_t size = 0;
    // Handlers that refuse the 64-bit size request are asked for the 32-bit size instead.
    if (CallDataHandler(handler_, lumora::kDataHandlerGetDataSize64Select, {ToWord(&size)}) != 0) {
      std::int32_t low = 0;
      if (lumora::ComponentResult r =
              CallDataHandler(handler_, lumora::kDataHandlerGetDataSize32Select, {ToWord(&low)}))
        return r;
      // The low word is read as unsigned, so a size from 2 to 4 GB does not turn negative:
      // -2147483648 becomes 2147483648.
      size = std::int64_t(std::uint32_t(low));
    }
    // Writing starts behind whatever the output already holds, and offsets in the plan count from
    // the start of the output, not from the header.
    position_ = size;
    return lumora::kNoErr;
  }

  // Pass 1: every entry's chain from its key to its own view, each view
  // stored the first time it is coded.
  lumora::ComponentResult StoreFrames() {
    BlockPlan& plan = storage_->plan;
    const lumora::TimeValue viewDuration = ViewDurationInSourceTime();
    std::int32_t previous = -1;
    std::int32_t stored = 0;
    for (std::int32_t j = 0; j < plan.entryCount; ++j) {
      std::int32_t chain[kMaxChainLength];
      std::int32_t length = 0;
      if (lumora::ComponentResult r = ReferenceChain(j, &plan, &length, chain)) return r;
      // The key is the last element of the chain, so the walk runs backwards: with a length of 3,
      // chain[2] is coded as the key, then chain[1] and chain[0]. Views that are already stored
      // are fetched and compressed again as well, so that each later view is coded after its
      // predecessors in the chain.
      for (std::int32_t k = length - 1; k >= 0; --k) {
        const std::int32_t view = chain[k];
        const std::int32_t e = plan.viewEntry[view];
        source_->currentView = view;
        if (lumora::ComponentResult r = FetchCurrentView(source_, viewDuration)) return r;
        if (lumora::ComponentResult r = CompressCurrentFrame(k == length - 1, source_)) return r;
        // A size of -1 marks an entry that is not stored yet. Later passes over the same view
        // leave its size, offset and flags as they are, so its bytes are written once.
        if (plan.dataSize[e] == -1) {
          const lumora::BlockSize n = host::GetHandleBlockSize(source_->frameData);
          if (n < 0 || n > INT32_MAX) return lumora::kParamErr;
          // An empty frame at the very start has no predecessor to repeat. It is entered with size
          // 0, not left at -1, which PlaceSamples would refuse.
          if (n == 0 && previous >= 0) {
            // Nothing new to show: the view repeats the frame before it.
            plan.dataSize[e] = plan.dataSize[previous];
            plan.dataOffset[e] = plan.dataOffset[previous];
          } else {
            plan.dataSize[e] = std::int32_t(n);
            // The offset is noted before position_ moves on, so it points at the first byte of
            // this frame.
            plan.dataOffset[e] = position_;
            plan.sampleFlags[e] = source_->sampleFlags;
            if (n > 0) {
              if (lumora::ComponentResult r =
                      WriteFrameBuffer(handler_, source_->frameData, position_))
                return r;
              position_ += n;
            }
            ++stored;
            if (lumora::ComponentResult r = ReportStored(stored, plan.entryCount)) return r;
          }
        }
        previous = e;
      }
    }
    return lumora::kNoErr;
  }

  // A nonzero answer stops the export with that answer (a cancel is -128).
  lumora::ComponentResult ReportStored(std::int32_t stored, std::int32_t total) {
    if (!progressStarted_) return lumora::kNoErr;
    // The share of plan entries stored so far, capped at 1 and passed as 16.16: 3 of 12 gives
    // 0.25, which is 0x4000.
    const double fraction = std::min(1.0, double(stored) / double(total));
    return ToProgressProc(storage_->progressProc)(
        nullptr, kProgressUpdate, kProgressOperationObjectExport, host::DoubleToFixed(fraction),
        storage_->progressRefCon);
  }

  // Pass 2: each view's run of samples, key first, as references into the
  // stored frames.
  //
  // The image track starts using the media at mediaStart. Where that falls
  // inside a sample (a key whose run is shorter than blockIndex frames, as
  // when view 0 is a block's key), the sample is placed as two references to
  // the same frame that meet there: readers that start an edit only on a
  // sample boundary (FFmpeg's, for one) would otherwise begin at the next
  // sample and show every view a sample late.
  lumora::ComponentResult PlaceSamples() {
    const BlockPlan& plan = storage_->plan;
    const lumora::TimeValue mediaStart =
        MediaStartTime(storage_->blockIndex, storage_->movieInfo.viewDuration);
    // Media time at which the next sample begins. It is 64 bits wide, so adding up the durations
    // of a large plan does not overflow.
    std::int64_t time = 0;
    for (std::int32_t view = 0; view < plan.viewCount; ++view) {
      PlannedSample samples[kMaxChainLength];
      std::int32_t count = 0;
      if (lumora::ComponentResult r = ViewSamples(
              &plan, view, storage_->blockIndex, storage_->movieInfo.viewDuration, samples, &count))
        return r;
      for (std::int32_t k = 0; k < count; ++k) {
        const PlannedSample& s = samples[k];
        if (s.dataSize < 0) return lumora::kEOFErr;  // never stored
        lumora::TimeValue durations[2] = {s.duration, 0};
        // Both comparisons are strict, so a sample that begins or ends exactly at mediaStart stays
        // whole. A sample from 0 to 50 with mediaStart 30 becomes pieces of 30 and 20; their sum
        // is the full duration, so later samples do not shift.
        if (time < mediaStart && mediaStart < time + s.duration) {
          durations[0] = lumora::TimeValue(mediaStart - time);
          durations[1] = lumora::TimeValue(time + s.duration - mediaStart);
        }
        const int pieces = durations[1] > 0 ? 2 : 1;
        for (int p = 0; p < pieces; ++p) {
          if (lumora::ComponentResult r =
                  AddSampleReference(source_->media, s.dataOffset, s.dataSize, durations[p],
                                     source_->sampleDescription, s.sampleFlags))
            return r;
        }
        time += s.duration;
      }
    }
    return lumora::kNoErr;
  }

  // The duration of one view in the source's time scale.
  lumora::TimeValue ViewDurationInSourceTime() const {
    const ObjectMovieInfo& info = storage_->movieInfo;
    // Equal scales need no conversion, and an image time scale of zero or less must not reach the
    // division below.
    if (info.imageTimeScale <= 0 || source_->timeScale == info.imageTimeScale)
      return info.viewDuration;
    // Multiplies in 64 bits before dividing, which keeps precision and avoids overflow; the
    // remainder is dropped. A view of 60 units at scale 600 becomes 60 * 1000 / 600 = 100 at a
    // source scale of 1000.
    return lumora::TimeValue(std::int64_t(info.viewDuration) * source_->timeScale /
                             info.imageTimeScale);
  }

  // Runs after success and failure alike and passes the result through unchanged; the answers of
  // the clean-up calls are not looked at.
  lumora::ComponentResult Finish(lumora::ComponentResult result) {
    // Taken before the reset, so that the movie can still be disposed of whatever the reset does
    // to the source's fields.
    lumora::Movie output = source_ ? source_->movie : nullptr;
    ResetAllSources(storage_);
    if (output) host::DisposeMovieObject(output);
    if (progressStarted_)
      ToProgressProc(storage_->progressProc)(
          nullptr, kProgressClose, kProgressOperationObjectExport, 0, storage_->progressRefCon);
    // The handler is closed before the file is deleted, so the deletion does not meet an output
    // that this export still holds open.
    if (handler_) host::CloseComponentInstance(handler_);
    if (result != 0 && created_) DeletePartialOutput();
    return result;
  }

  // A failed or cancelled export leaves no partial file behind.
  void DeletePartialOutput() {
    // Only an alias can be resolved to a file here; with other kinds of data reference the partial
    // output stays.
    if (dataRefType_ != lumora::kAliasDataReferenceType) return;
    lumora::FileSpec file{};
    if (host::ResolveAliasToFileSpec(nullptr, dataRef_, &file, nullptr) == 0)
      host::DeleteFileEntry(&file);
  }

  ObjectCompressorGlobals* storage_;
  lumora::Handle dataRef_;
  lumora::OSType dataRefType_;
  // Borrowed from the storage's list, not owned; null until Export finds a video source.
  VideoSource* source_ = nullptr;
  lumora::DataHandler handler_ = nullptr;
  bool created_ = false;
  bool progressStarted_ = false;
  // Offset in the output at which the next bytes are written.
  std::int64_t position_ = 0;
};

// Copies the first item of the type only. When the source movie has none, the output gets none,
// and the temporary handle is freed either way.
void CopyUserDataItem(lumora::Movie from, lumora::Movie to, lumora::OSType type) {
  lumora::Handle item = host::NewHandleBlock(0);
  if (!item) return;
  if (host::GetUserDataItemInto(host::GetMovieUserDataList(from), item, type, 1) == 0)
    host::AddUserDataItemFrom(host::GetMovieUserDataList(to), item, type);
  host::DisposeHandleBlock(item);
}

}  // namespace

// Walks up to ten steps from time 0, averages their durations and divides the time scale by the
// average. At scale 600, ten steps adding up to 400 average 40, and 600 / 40 gives 15.0, or
// 0x000F0000.
lumora::Fixed MeasureFrameRate(lumora::Movie movie) {
  const lumora::OSType types[] = {kStepCharacteristic};
  lumora::TimeValue time = 0;
  std::int64_t sum = 0;
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < kFrameRateSteps; ++i) {
    lumora::TimeValue next = -1, duration = 0;
    host::NextInterestingMovieTime(movie, kNextStepFlags, 1, types, time, kFixedOne, &next,
                                   &duration);
    // A movie with fewer than ten steps is measured by those it has.
    if (next == -1) break;
    sum += duration;
    ++count;
    time = next;
  }
  if (sum <= 0 || count == 0 || sum > INT32_MAX) return 0;
  const lumora::TimeScale scale = host::GetMovieTimeScaleValue(movie);
  const std::int32_t average = host::MakeFixedRatio(std::int32_t(sum), count) >> 16;
  // Accepts about 0.1 to 100 frames a second: at scale 600, averages from 6 to 6000. The test for
  // zero is needed on its own, since scale / 100 is 0 for small scales and the average is the
  // divisor below.
  if (average <= 0 || average < scale / 100 || std::int64_t(average) > std::int64_t(scale) * 10)
    return 0;
  return host::MakeFixedRatio(scale, average);
}

void CopyRestOfMovie(const ObjectMovieInfo& info, VideoSource* source) {
  lumora::Movie from = info.sourceMovie;
  // Maps each source track to its copy. The image track is entered up front with the newly coded
  // track, so references to the old image track end up at the new one.
  std::map<lumora::Track, lumora::Track> copies{{info.imageTrack, source->track}};
  lumora::Track newObject = nullptr, newHotspots = nullptr;
  const std::int32_t count = host::CountMovieTracks(from);
  for (std::int32_t i = 1; i <= count; ++i) {
    lumora::Track track = host::GetIndexedMovieTrack(from, i);
    if (!track) return;
    if (track == info.imageTrack) {
      host::SetTrackLayerValue(source->track, host::GetTrackLayerValue(track));
      continue;
    }
    lumora::Track copy = nullptr;
    if (host::AddEmptyTrackLike(track, source->movie, nullptr, 0, &copy) != 0 || !copy) return;
    lumora::Media media = host::GetTrackMediaOf(copy);
    if (host::BeginMediaEditing(media) != 0) return;
    const OSErr copied =
        host::CopyTrackSegment(track, copy, 0, host::GetTrackDurationValue(track), 0);
    host::EndMediaEditing(media);
    if (copied != 0) return;
    const lumora::OSType type = MediaTypeOf(track);
    // These copies get the original's size set explicitly; other tracks keep what
    // AddEmptyTrackLike and the copied segment gave them.
    if (type == kWorldType || type == kObjectType || track == info.hotspotTrack) {
      lumora::Fixed width = 0, height = 0;
      host::GetTrackSize(track, &width, &height);
      host::SetTrackSize(copy, width, height);
    }
    if (type == kObjectType) newObject = copy;
    if (track == info.hotspotTrack) newHotspots = copy;
    host::SetTrackLayerValue(copy, host::GetTrackLayerValue(track));
    copies[track] = copy;
  }
  if (newObject) {
    // Only possible after the loop, since the hotspot track may come after the object track in the
    // movie.
    if (host::AddTrackReferenceTo(newObject, source->track, kImageReference, nullptr) != 0) return;
    if (newHotspots &&
        host::AddTrackReferenceTo(newObject, newHotspots, kHotspotReference, nullptr) != 0)
      return;
  }
  // The other references among the copied tracks (the world track's to its
  // node, for one) would be lost with the tracks' copies otherwise.
  for (const auto& [original, copy] : copies) {
    // References that start at the image track are not carried over; only those that point to it
    // are.
    if (original == info.imageTrack) continue;
    for (lumora::OSType type = host::NextTrackReferenceType(original, 0); type != 0;
         type = host::NextTrackReferenceType(original, type)) {
      // Both kinds were added to the new object track above; copying them here would enter them
      // twice.
      if (copy == newObject && (type == kImageReference || type == kHotspotReference)) continue;
      const std::int32_t n = host::CountTrackReferences(original, type);
      for (std::int32_t k = 1; k <= n; ++k) {
        // A reference to a track that has no copy is dropped.
        const auto target = copies.find(host::GetTrackReferenceAt(original, type, k));
        if (target != copies.end() && target->second)
          host::AddTrackReferenceTo(copy, target->second, type, nullptr);
      }
    }
  }
  CopyUserDataItem(from, source->movie, lumora::FourCharCode("NAVG"));
  CopyUserDataItem(from, source->movie, lumora::FourCharCode("ctyp"));
}

ComponentResult ExportToFile(ObjectCompressorGlobals* storage, const lumora::FileSpec* output,
                             lumora::Movie movie, lumora::Track onlyThisTrack,
                             lumora::TimeValue start, lumora::TimeValue duration) {
  if (!storage || !output) return lumora::kParamErr;
  lumora::Handle dataRef = nullptr;
  if (OSErr err = host::MakeAliasDataReference(output, &dataRef, 1)) return err;
  // Sent to the component's own instance as a data reference export. The alias handle belongs to
  // this function and is freed after the call whatever the result.
  const ComponentResult result =
      CallRequest(storage->self, lumora::kMovieExportToDataRefSelect,
                  {ToWord(dataRef), ToWord(lumora::kAliasDataReferenceType), ToWord(movie),
                   ToWord(onlyThisTrack), ToWord(start), ToWord(duration)});
  host::DisposeHandleBlock(dataRef);
  return result;
}

ComponentResult ExportToDataReference(ObjectCompressorGlobals* storage, lumora::Handle dataRef,
                                      lumora::OSType dataRefType, lumora::Movie movie,
                                      lumora::Track onlyThisTrack, lumora::TimeValue start,
                                      lumora::TimeValue duration) {
  if (!storage) return lumora::kParamErr;
  ObjectMovieInfo& info = storage->movieInfo;
  // The analysis is kept in the storage and reused as long as the same movie is exported; another
  // movie replaces it.
  if (!info.analysed || info.sourceMovie != movie) {
    if (ComponentResult r = AnalyseObjectMovie(movie, &info)) return r;
  }
  // The frames are the image track's: the movie's first video track may be
  // its hotspot track.
  if (!onlyThisTrack) onlyThisTrack = info.imageTrack;
  lumora::TimeScale scale = 0;
  lumora::ProcAddress propertyProc = nullptr, dataProc = nullptr;
  lumora::Word refCon = 0;
  // The source exporter fills in the scale, the two procs and the refCon, which then go to
  // AddDataSource as this component's own source. The nine words fit the ten of a request record.
  ComponentResult result = CallRequest(
      storage->sourceExporter, lumora::kMovieExportNewSourceProcsSelect,
      {ToWord(kVideoType), ToWord(&scale), ToWord(movie), ToWord(onlyThisTrack), ToWord(start),
       ToWord(duration), ToWord(&propertyProc), ToWord(&dataProc), ToWord(&refCon)});
  if (result != 0) return result;
  std::int32_t trackId = 0;
  result = CallRequest(storage->self, lumora::kMovieExportAddDataSourceSelect,
                       {ToWord(kVideoType), ToWord(scale), ToWord(&trackId), ToWord(propertyProc),
                        ToWord(dataProc), ToWord(refCon)});
  if (result == 0) result = MakeFirstSavedState(storage);
  if (result == 0) {
    // Must precede the export request, as Export reads the stored rate. A rate of 0 is no error:
    // FitDataRateToOutput then takes the frame duration from the view duration.
    storage->frameRate = MeasureFrameRate(movie);
    result = CallRequest(storage->self, lumora::kMovieExportFromProceduresSelect,
                         {ToWord(dataRef), ToWord(dataRefType)});
  }
  // Reached after a failure of the later steps too, and only after the export, which draws its
  // frames through these procs. The answer of this call does not replace the result.
  if (propertyProc)
    CallRequest(storage->sourceExporter, lumora::kMovieExportDisposeSourceProcsSelect,
                {ToWord(propertyProc), ToWord(dataProc), ToWord(refCon)});
  return result;
}

ComponentResult AddSource(ObjectCompressorGlobals* storage, lumora::OSType trackType,
                          lumora::TimeScale scale, std::int32_t* trackId,
                          lumora::ProcAddress propertyProc, lumora::ProcAddress dataProc,
                          lumora::Word refCon) {
  if (!storage || !scale || !trackType || !dataProc || !propertyProc || trackType != kVideoType)
    return lumora::kParamErr;
  lumora::Ptr block = host::AllocClearedBlock(sizeof(VideoSource));
  if (OSErr err = host::LastMemoryError()) return err;
  if (!block) return lumora::kMemFullErr;
  auto* source = ::new (block) VideoSource{};
  source->trackType = trackType;
  // Ids start at 1 and follow the order of adding, although the list itself runs from newest to
  // oldest.
  source->trackId = storage->sourceCount + 1;
  source->propertyProc = propertyProc;
  source->dataProc = dataProc;
  source->refCon = refCon;
  source->timeScale = scale;
  source->next = storage->sources;
  storage->sources = source;
  ++storage->sourceCount;
  if (trackId) *trackId = source->trackId;
  return lumora::kNoErr;
}

ComponentResult ExportFromSources(ObjectCompressorGlobals* storage, lumora::Handle dataRef,
                                  lumora::OSType dataRefType) {
  if (!storage || !dataRef || dataRefType == 0) return lumora::kParamErr;
  // The ObjectExport lives for this one call, so no write position or progress state carries over
  // to the next export.
  return ObjectExport(storage, dataRef, dataRefType).Run();
}

}  // namespace vrx::objectcompressor
