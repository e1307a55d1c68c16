/*
 * Writes a movie into a new file with the movie resource in a reserved space at the front and the
 * sample data behind it. Run drives the steps, and derived classes supply the tracks, sample lists
 * and orders through the virtual ones. Sample positions are fixed first and kept in each record's
 * mark; the new tracks then refer to those positions, and the bytes themselves are written last.
 * If the resource does not fit, the new movie is thrown away, the reserve grows by half and the
 * positions are assigned again.
 */
#include "flattener/flatten_pipeline.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "flattener/sample_comparators.h"
#include "host/handle_lock_guard.h"
#include "host/host_ops.h"
#include "host/progress.h"
#include "host/result_code.h"
#include "model/sample_record.h"
#include "model/track_object.h"

namespace vrx::flattener {
namespace {

using model::SampleRecord;

constexpr lumora::Fixed kRateOne = 0x00010000;
constexpr lumora::OSType kAliasType = lumora::FourCharCode("alis");
constexpr lumora::OSType kCreator = lumora::FourCharCode("TVOD");
constexpr lumora::OSType kMovieFileType = lumora::FourCharCode("MooV");
constexpr std::int8_t kReadWrite = 3;
// Positions and lengths are passed to the file as signed 32-bit values, so 2^31 - 1 is the last
// one usable.
constexpr std::uint32_t kMaxFileOffset = std::uint32_t(std::numeric_limits<std::int32_t>::max());

void ThrowLastMovieError() {
  ThrowResult(host::LastMovieError());
}

void ThrowMemoryFailure() {
  const lumora::OSErr last = host::LastMemoryError();
  ThrowResult(last != 0 ? last : lumora::kMemFullErr);
}

// Indexes start at 1. The result stays null if the list delivers no element.
TrackObject* PointerAt(const model::ElementList& list, std::int32_t index) {
  TrackObject* track = nullptr;
  list.GetElement(index, &track);
  return track;
}

void PutBigEndian(std::uint8_t* at, std::uint32_t value) {
  at[0] = std::uint8_t(value >> 24);
  at[1] = std::uint8_t(value >> 16);
  at[2] = std::uint8_t(value >> 8);
  at[3] = std::uint8_t(value);
}

// The first byte of a name is its length. Comparing it first keeps memcmp to the bytes in use, so
// leftovers behind a name do not matter.
bool SameFile(const lumora::FileSpec& a, const lumora::FileSpec& b) {
  return a.vRefNum == b.vRefNum && a.parID == b.parID && a.name[0] == b.name[0] &&
         std::memcmp(a.name + 1, b.name + 1, a.name[0]) == 0;
}

// A record's bytes are read for one write and let go afterwards unless the
// record held them already.
class LoadedForWrite {
 public:
  // Remembers whether the data was absent, because data that was already there belongs to an
  // earlier step and must outlive the write.
  explicit LoadedForWrite(SampleRecord* record) : record_(record), loadedHere_(!record->data) {
    if (loadedHere_) record_->Load();
  }
  ~LoadedForWrite() {
    if (loadedHere_) record_->ReleaseData();
  }
  LoadedForWrite(const LoadedForWrite&) = delete;
  LoadedForWrite& operator=(const LoadedForWrite&) = delete;

 private:
  SampleRecord* record_;
  bool loadedHere_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Supporting steps

std::int32_t EstimateMovieReserve(model::MovieObject& source) {
  // Measures the source movie by serialising it to memory and adds half: 40,000 bytes give a
  // reserve of 60,000. The error is looked at only after the handle is disposed, so a failure does
  // not leak it.
  lumora::Handle serialised = host::NewHandleBlock(0);
  if (!serialised) ThrowMemoryFailure();
  host::WriteMovieToHandle(source.movie, serialised);
  const lumora::BlockSize size = host::GetHandleBlockSize(serialised);
  host::DisposeHandleBlock(serialised);
  ThrowLastMovieError();
  const std::int64_t reserve = std::int64_t(size) + std::int64_t(size) / 2;
  if (reserve > std::int64_t(kMaxFileOffset)) throw ResultCode{lumora::kFileTooLargeErr};
  return std::int32_t(reserve);
}

void CreateOutputFile(std::int32_t reserve, model::FileObject& file, bool* created) {
  file.CreateFile(kCreator, kMovieFileType, 0);
  // Set as soon as the file exists, so that a failure in the steps below still lets the caller
  // delete it, while a failed creation deletes nothing.
  if (created) *created = true;
  file.OpenDataFork(kReadWrite);
  file.SetLength(reserve);
  file.SetPosition(reserve);
}

// Gives unplaced samples consecutive positions: from a cursor of 1000, sizes 300 and 200 get marks
// 1000 and 1300 and leave the cursor at 1500. A mark of 0 means not placed yet, so marks from an
// earlier try have to be cleared first.
void AssignSampleOffsets(TrackObject* track, std::uint32_t& cursor) {
  for (std::uint32_t i = 1; i <= track->SampleCount(); ++i) {
    SampleRecord* record = track->GetSample(std::int32_t(i));
    if (record->mark != 0) continue;
    // The file's positions are 32-bit: refuse rather than wrap.
    if (record->size < 0 || std::uint64_t(cursor) + std::uint32_t(record->size) > kMaxFileOffset)
      throw ResultCode{lumora::kFileTooLargeErr};
    record->mark = cursor;
    cursor += std::uint32_t(record->size);
  }
}

// Places the samples named by the one-based indexes in order, then the remaining ones in list
// order. Repeated indexes and ones without a record are passed over: order 3, 1, 3 on four samples
// places 3, 1, 2, 4.
void AssignSampleOffsetsInOrder(TrackObject* track, const std::int32_t* order, std::int32_t count,
                                std::uint32_t& cursor) {
  for (std::int32_t k = 0; k < count; ++k) {
    SampleRecord* record = track->GetSample(order[k]);
    if (!record || record->mark != 0) continue;
    if (record->size < 0 || std::uint64_t(cursor) + std::uint32_t(record->size) > kMaxFileOffset)
      throw ResultCode{lumora::kFileTooLargeErr};
    record->mark = cursor;
    cursor += std::uint32_t(record->size);
  }
  AssignSampleOffsets(track, cursor);
}

// Fills a new track with references to the marks, so the offsets must be assigned before this
// runs. No sample bytes are read or written here.
void AddSampleReferences(TrackObject* source, TrackObject* newTrack) {
  const bool rateIsOne = host::GetTrackEditRateAt(source->track, 0) == kRateOne;
  lumora::Handle description = host::NewHandleBlock(0);
  if (!description) ThrowMemoryFailure();
  // Errors are collected and thrown after the loop, so that the shared description handle is
  // disposed first.
  lumora::OSErr error = 0;
  lumora::Media destination = newTrack->GetMedia();
  for (std::uint32_t i = 1; i <= source->SampleCount() && error == 0; ++i) {
    SampleRecord* record = source->GetSample(std::int32_t(i));
    // A description carried by the record takes precedence over the one in the source media, which
    // is looked up by index.
    if (record->description) {
      const lumora::BlockSize size = host::GetHandleBlockSize(record->description);
      host::SetHandleBlockSize(description, size);
      error = host::LastMemoryError();
      if (error == 0 && size > 0) std::memcpy(*description, *record->description, size);
    } else {
      host::GetMediaSampleDescriptionAt(source->GetMedia(), record->descriptionIndex, description);
      error = host::LastMovieError();
      if (error == 0) error = host::LastMemoryError();
    }
    if (error != 0) break;
    // The new media's own time of the sample: the same as the source's for
    // media laid out in track order, and still right when it is not.
    lumora::TimeValue mediaTime = 0;
    error = host::AddSampleByReference(destination, record->mark, std::uint32_t(record->size),
                                       record->durationPerSample, description, record->sampleCount,
                                       0, &mediaTime);
    if (error != 0) break;
    // A record can stand for several samples, so its length is the product: 8 samples of 75 units
    // cover 600.
    error = host::InsertMediaRange(newTrack->track, rateIsOne ? record->trackTime : -1, mediaTime,
                                   record->sampleCount * record->durationPerSample, kRateOne);
  }
  host::DisposeHandleBlock(description);
  ThrowResult(error);
  // With another edit rate the samples went in at rate one without their track times, so the whole
  // track is now scaled to the source's duration: 600 units of a source that lasts 300 are
  // squeezed to 300.
  if (!rateIsOne) {
    ThrowResult(host::ScaleTrackSpan(newTrack->track, 0,
                                     host::GetTrackDurationValue(newTrack->track),
                                     host::GetTrackDurationValue(source->track)));
  }
}

// Copies a track that is not rebuilt, sample data included, into the output file named by the
// alias. The caller owns the result and must have closed its own access to the file.
std::unique_ptr<TrackObject> CopyOtherTrack(TrackObject* source, model::MovieObject& output,
                                            lumora::Handle alias, lumora::OSType aliasType) {
  lumora::Fixed width = 0, height = 0;
  source->GetDimensions(width, height);
  const std::int16_t volume = host::GetTrackVolumeValue(source->track);
  const lumora::TimeScale scale = host::GetMediaTimeScaleValue(source->GetMedia());
  // The getters above return values, not result codes, so one check here covers a failure in them.
  ThrowLastMovieError();
  std::unique_ptr<TrackObject> copy(
      output.NewTrack(width, height, source->mediaType, scale, alias, aliasType, volume));
  if (!copy) throw ResultCode{lumora::kMemFullErr};
  ThrowResult(host::CopyTrackSettingsTo(source->track, copy->track));
  ThrowResult(host::BeginMediaEditing(copy->media));
  // The result is held until media editing has ended, so a failed copy does not leave the media in
  // its editing state.
  const lumora::OSErr copied =
      host::CopyTrackSegment(source->track, copy->track, 0, source->GetDuration(), 0);
  ThrowResult(host::EndMediaEditing(copy->media));
  // A segment that was not copied would leave the track silently empty.
  ThrowResult(copied);
  host::SetTrackEnabledState(copy->track, host::GetTrackEnabledState(source->track));
  host::SetTrackLayerValue(copy->track, host::GetTrackLayerValue(source->track));
  // Evens out any difference in length, so the copy lasts exactly as long as its source.
  ThrowResult(host::ScaleTrackSpan(copy->track, 0, host::GetTrackDurationValue(copy->track),
                                   host::GetTrackDurationValue(source->track)));
  return copy;
}

// Writes each record at its mark. The counter runs on across tracks through the reference, and
// records without bytes count as progress too.
void WriteTrackSamples(model::FileObject& file, TrackObject* track, lumora::Movie movie,
                       ProgressProc procedure, lumora::Word refCon, std::int32_t total,
                       std::int32_t& counter) {
  for (std::uint32_t i = 1; i <= track->SampleCount(); ++i) {
    SampleRecord* record = track->GetSample(std::int32_t(i));
    ++counter;
    ReportProgress(counter, total, movie, procedure, refCon, kProgressOperationExport);
    const auto offset = std::int32_t(record->mark);
    // The file is extended first, so the position is not set beyond its end.
    if (file.GetLength() < offset) file.SetLength(offset);
    file.SetPosition(offset);
    LoadedForWrite loaded(record);
    if (record->size <= 0) continue;
    // A block shorter than the recorded size would make the write read past its end.
    if (!record->data || host::GetHandleBlockSize(record->data) < lumora::BlockSize(record->size))
      throw ResultCode{lumora::kInvalidMediaErr};
    // Declared after the loader, so the block is unlocked before its data is released.
    HandleLockGuard lock(record->data);
    std::int32_t count = record->size;
    file.Write(*record->data, count);
  }
}

namespace {

// A null track or one without a sample list is left alone, so callers may pass optional tracks.
template <class Comparator>
void SortSamplesWith(TrackObject* track) {
  if (!track || !track->samples) return;
  track->samples->SetComparator(new Comparator, true);
  track->samples->Sort();
}

}  // namespace

// Sorting renumbers the samples: indexes taken earlier, such as an order for
// AssignSampleOffsetsInOrder, do not fit the list afterwards.
void SortSamplesByTrackTime(TrackObject* track) {
  SortSamplesWith<TrackTimeComparator>(track);
}

// Sorts by mark, so it is of use only once the offsets have been assigned.
void SortSamplesByOutputOffset(TrackObject* track) {
  SortSamplesWith<OutputOffsetComparator>(track);
}

// ---------------------------------------------------------------------------
// The pipeline

FlattenPipeline::FlattenPipeline(lumora::Movie movie, const lumora::FileSpec& file,
                                 ProgressProc procedure, lumora::Word refCon,
                                 const PipelineTraits& traits)
    : source_(movie),
      output_(file),
      newMovie_(lumora::Movie(nullptr)),
      procedure_(procedure),
      refCon_(refCon),
      traits_(traits),
      otherSource_(model::kPointerElementSize, nullptr, false),
      otherNew_(model::kPointerElementSize, nullptr, false) {}

FlattenPipeline::~FlattenPipeline() {
  Close();
}

// Takes a track out of the plain copying. This must happen before CollectOtherTracks runs, or the
// track is copied as well.
void FlattenPipeline::Claim(TrackObject* track) {
  track->handled = 1;
}

// Null for a track that is not rebuilt. The pointer is valid only within one try: a retry deletes
// the copies and makes new ones.
TrackObject* FlattenPipeline::CopyOf(const TrackObject* source) const {
  for (const auto& [from, copy] : copies_)
    if (from == source) return copy.get();
  return nullptr;
}

void FlattenPipeline::NextStage() {
  ++counter_;
  ReportProgress(counter_, traits_.progressStages, source_.movie, procedure_, refCon_,
                 kProgressOperationExport);
}

// Runs the whole flatten and turns thrown result codes and memory failures into a return value. On
// those failures the output is deleted, but only if this run created it.
lumora::OSErr FlattenPipeline::Run() {
  try {
    Open();
    FindStructure();
    reserve_ = EstimateMovieReserve(source_);
    BuildSampleLists();
    CollectOtherTracks();
    CreateOutput();
    PrepareOutput();
    for (;;) {
      MakeNewMovie();
      // The sample area starts a fixed distance behind the reserve, so a change of the reserve
      // moves every sample and makes old marks useless.
      std::uint32_t cursor = std::uint32_t(reserve_) + kSampleAreaSkip;
      AssignOffsets(cursor);
      // The file takes its full sample length before CopyOtherTracks runs, so what the copied
      // tracks append lands behind the area kept for rebuilt samples.
      output_.SetLength(std::int32_t(cursor));
      AfterOffsets();
      AddReferences();
      CopyOtherTracks();
      // Has to wait until both rebuilt and copied tracks have been registered with Retarget.
      references_->Apply();
      // A nonzero answer means just that the reserve is too small; other failures are thrown.
      if (WriteMovieResource() == 0) break;
      PrepareRetry();
    }
    WriteHeaders();
    WriteSamples();
    output_.Close();
  } catch (const ResultCode& failure) {
    // The file is closed before it is deleted.
    Close();
    if (outputCreated_) output_.Delete();
    return lumora::OSErr(failure.code);
  } catch (const std::bad_alloc&) {
    Close();
    if (outputCreated_) output_.Delete();
    return lumora::kMemFullErr;
  }
  Close();
  lumora::OSErr result = 0;
  if (procedure_) {
    // The output is complete by now: a nonzero answer can become the result, if the traits say so,
    // but the file stays.
    const lumora::OSErr answer =
        procedure_(source_.movie, kProgressClose, kProgressOperationExport, kRateOne, refCon_);
    if (traits_.closeAnswerIsResult) result = answer;
  }
  return result;
}

// A nonzero answer from the progress procedure ends the run before a file has been created.
void FlattenPipeline::Open() {
  if (!procedure_) return;
  ThrowResult(procedure_(source_.movie, kProgressOpen, kProgressOperationExport, 0, refCon_));
}

// Gathers the tracks no derived step has claimed. The list holds pointers to the source's tracks
// and the order of the movie is kept.
void FlattenPipeline::CollectOtherTracks() {
  for (std::uint32_t i = 1; i <= source_.TrackCount(); ++i) {
    TrackObject* track = source_.TrackAt(std::int32_t(i));
    if (track->handled != 0) continue;
    CheckOtherTrack(track);
    if (otherSource_.InsertElements(1, model::kLastIndex, &track, 0) == 0)
      throw ResultCode{lumora::kMemFullErr};
  }
}

void FlattenPipeline::CreateOutput() {
  // Writing over the source's own movie file would destroy the source
  // before its samples are read.
  lumora::FileSpec sourceFile{};
  // When the movie's file cannot be determined there is nothing to compare, and the run goes on.
  if (host::GetMovieFileSpec(source_.movie, &sourceFile) == 0 && SameFile(sourceFile, output_.spec))
    throw ResultCode{lumora::kParamErr};
  CreateOutputFile(reserve_, output_, &outputCreated_);
  // Made once the file exists; the tracks of the new movie use it as their data reference.
  ThrowResult(host::NewAliasForFile(nullptr, &output_.spec, &alias_));
}

// Starts each try with an empty reference table and a new movie, since the previous table pointed
// at deleted copies. The source's time scale is taken over because AddSampleReferences reuses
// track times unconverted.
void FlattenPipeline::MakeNewMovie() {
  references_ = std::make_unique<model::TrackReferenceTable>(&source_);
  newMovie_.NewMovie();
  ThrowResult(host::CopyMovieSettingsTo(source_.movie, newMovie_.movie));
  host::SetMovieTimeScaleTo(newMovie_.movie, host::GetMovieTimeScaleValue(source_.movie));
  for (TrackObject* source : RebuiltTracks()) {
    auto copy = std::make_unique<TrackObject>(newMovie_.movie, source->track, alias_, kAliasType);
    references_->Retarget(source, copy.get());
    copies_.emplace_back(source, std::move(copy));
  }
  AddKindTracks();
}

void FlattenPipeline::AddReferences() {
  for (const auto& [source, copy] : copies_) AddSampleReferences(source, copy.get());
  // Here the samples come from the first track of the pair and the references go into the second.
  for (const auto& [listOwner, track] : KindReferencedTracks())
    AddSampleReferences(listOwner, track);
}

void FlattenPipeline::CopyOtherTracks() {
  if (otherSource_.count == 0) return;
  // The copying writes to this same file through the alias, so the pipeline's own access is closed
  // meanwhile and opened again afterwards.
  output_.Close();
  for (std::uint32_t i = 1; i <= otherSource_.count; ++i) {
    TrackObject* source = PointerAt(otherSource_, std::int32_t(i));
    std::unique_ptr<TrackObject> copy = CopyOtherTrack(source, newMovie_, alias_, kAliasType);
    TrackObject* pointer = copy.get();
    if (otherNew_.InsertElements(1, model::kLastIndex, &pointer, 0) == 0)
      throw ResultCode{lumora::kMemFullErr};
    // Ownership passes to the list only after the insertion succeeded; DeleteNewTracks frees the
    // track from then on.
    copy.release();
    references_->Retarget(source, pointer);
  }
  output_.OpenDataFork(kReadWrite);
}

// Returns 0 when the resource fits and kDiskFullErr when a larger reserve is needed. On success
// the file position stays at the resource's end, where WriteHeaders picks it up.
lumora::OSErr FlattenPipeline::WriteMovieResource() {
  const lumora::OSErr result =
      host::WriteMovieResourceInto(newMovie_.movie, output_.GetDataForkRef(), 0, reserve_);
  if (result == lumora::kDiskFullErr) {
    // The writer answers -34 both for a resource larger than the reserve
    // and for a failing write; only the first is cured by a larger reserve.
    lumora::Handle serialised = host::NewHandleBlock(0);
    if (!serialised) ThrowMemoryFailure();
    const lumora::OSErr measured = host::WriteMovieToHandle(newMovie_.movie, serialised);
    const lumora::BlockSize size = host::GetHandleBlockSize(serialised);
    host::DisposeHandleBlock(serialised);
    ThrowResult(measured);
    // A movie that would have fitted along with the headers shows that the write itself failed,
    // and retrying with more room would not help.
    if (std::int64_t(size) + kHeaderRoom <= reserve_) throw ResultCode{result};
    return result;
  }
  ThrowResult(result);
  // The 'free' and 'mdat' headers must fit behind the resource: a resource
  // that ends closer to the reserve's end than that needs a larger reserve.
  if (reserve_ - output_.GetPosition() < kHeaderRoom) return lumora::kDiskFullErr;
  return 0;
}

void FlattenPipeline::PrepareRetry() {
  DeleteNewTracks();
  // Without this, AssignSampleOffsets would skip the samples as already placed and keep positions
  // computed from the smaller reserve.
  for (TrackObject* source : RebuiltTracks()) source->MarkSamples(0);
  // Grows by half, from 60,000 to 90,000, computed in 64 bits so that the limit check sees the
  // true sum.
  const std::int64_t grown = std::int64_t(reserve_) + reserve_ / 2;
  if (grown > std::int64_t(kMaxFileOffset)) throw ResultCode{lumora::kFileTooLargeErr};
  reserve_ = std::int32_t(grown);
  newMovie_.CloseMovie();
  counter_ = traits_.counterAfterRetry;
  references_.reset();
  // What the copied tracks appended goes when the next try sets the file's
  // length to its larger sample area. The file is not emptied first: that
  // would free the sample area's disk space only to allocate it again (and
  // on disks mounted to discard, the file system discards every block).
  ++retries_;
}

// The list holds bare pointers, so its tracks are deleted by hand and the entries removed, which
// makes a second call harmless. This comes before the movie is closed, because the tracks belong
// to it.
void FlattenPipeline::DeleteNewTracks() {
  for (std::uint32_t i = 1; i <= otherNew_.count; ++i) delete PointerAt(otherNew_, std::int32_t(i));
  if (otherNew_.count > 0) otherNew_.RemoveElements(std::int32_t(otherNew_.count), 1);
  DiscardKindTracks();
  copies_.clear();
}

// Fills the gap between the movie resource and the samples with a 'free' atom that ends where the
// 'mdat' header begins. With a reserve of 60,000 and a resource ending at 50,002, the free size is
// 9,990 and both meet at 59,992.
void FlattenPipeline::WriteHeaders() {
  const std::int32_t movieEnd = output_.GetPosition();
  const std::int32_t freeSize = reserve_ - movieEnd - 8;
  // Rounded down to whole 4-byte words, so up to 3 further bytes can stay unwritten.
  // WriteMovieResource has already made sure the difference is not negative.
  const std::int32_t fillBytes = 4 * ((reserve_ - movieEnd - kHeaderRoom) / 4);
  std::uint8_t header[8];
  PutBigEndian(&header[0], std::uint32_t(freeSize));
  PutBigEndian(&header[4], lumora::FourCharCode("free"));
  std::int32_t count = 8;
  output_.SetPosition(movieEnd);
  output_.Write(header, count);
  // The fill in pieces of a fixed size: the reserve grows with the movie.
  constexpr std::int32_t kFillPiece = 64 * 1024;
  std::vector<std::uint8_t> fill(std::size_t(std::min(fillBytes, kFillPiece)));
  for (std::size_t at = 0; at + 4 <= fill.size(); at += 4)
    PutBigEndian(&fill[at], traits_.fillWord);
  // A fill of 150,000 bytes goes out as 65,536, 65,536 and 18,928. Each piece is a multiple of 4,
  // so the fill word keeps its phase across pieces.
  for (std::int32_t left = fillBytes; left > 0; left -= count) {
    count = std::min(left, kFillPiece);
    output_.Write(fill.data(), count);
  }
  std::uint8_t mdat[8];
  // A size of 0 means that the atom reaches to the end of the file, which takes in the data
  // appended by the copied tracks as well.
  PutBigEndian(&mdat[0], 0);
  PutBigEndian(&mdat[4], lumora::FourCharCode("mdat"));
  count = 8;
  output_.SetPosition(reserve_ - 8);
  output_.Write(mdat, count);
  output_.SetPosition(reserve_ + kSampleAreaSkip);
}

void FlattenPipeline::WriteSamples() {
  // Done this late because sorting changes the sample indexes. In offset order, each track is
  // written moving forward through the file.
  for (TrackObject* track : TracksSortedByOffset()) SortSamplesByOutputOffset(track);
  BeforeWriting();
  const std::vector<TrackObject*> order = WriteOrder();
  std::int32_t total = 0;
  for (TrackObject* track : order) total += std::int32_t(track->SampleCount());
  counter_ = total / 2;
  for (TrackObject* track : order)
    WriteTrackSamples(output_, track, source_.movie, procedure_, refCon_, total, counter_);
}

// Undoes what a run has built: tracks go before the movie that holds them, and the alias last. Run
// and the destructor both call it, so each step has to cope with work already undone.
void FlattenPipeline::Close() {
  // Never throws: used on the way out of a failure too.
  try {
    output_.Close();
  } catch (const ResultCode&) {
  }
  DeleteNewTracks();
  references_.reset();
  newMovie_.CloseMovie();
  if (alias_) host::DisposeHandleBlock(alias_);
  alias_ = nullptr;
}

}  // namespace vrx::flattener
