/*
 * Wraps one host track with its media, keeps an owned list of sample records for it, and passes
 * edits on to the host. The constructors look up, clone or create the track and leave the sample
 * list null; BuildSampleList and the append methods create it on demand. The list holds bare
 * pointers, so the records have to be deleted through DisposeSampleList or handed over through
 * ForgetSampleList. New media data goes in through BeginEdits, then AddSampleData, then
 * EndEditsAndInsert, which also places it in the track.
 */
#include "model/track_object.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "host/handle_lock_guard.h"
#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/element_list.h"
#include "model/sample_record.h"
#include "model/sample_walk.h"
#include "model/time_conversion.h"

namespace vrx::model {
namespace {

// 1.0 in 16.16 fixed point, so inserted media keeps its own speed in the track.
constexpr lumora::Fixed kRateOne = 0x00010000;

// Serves host calls that return a value or nothing instead of a result code. It belongs directly
// after the call it checks, before another host call can replace the error state.
void ThrowLastMovieError() {
  ThrowResult(host::LastMovieError());
}

lumora::OSType HandlerTypeOf(lumora::Media media) {
  lumora::OSType type = 0;
  host::GetMediaHandlerType(media, &type, nullptr, nullptr);
  return type;
}

ElementList* NewPointerList() {
  return new ElementList(kPointerElementSize, nullptr, false);
}

}  // namespace

// Each step is checked before its result feeds the next one. A throw here skips the destructor,
// which loses nothing because the sample list is still null.
TrackObject::TrackObject(lumora::Movie movie, std::int32_t n, bool byID) : movie(movie) {
  track = byID ? host::FindMovieTrackByID(movie, n) : host::GetIndexedMovieTrack(movie, n);
  ThrowLastMovieError();
  media = host::GetTrackMediaOf(track);
  ThrowLastMovieError();
  mediaType = HandlerTypeOf(media);
  ThrowLastMovieError();
}

// The host fills in track itself; media and mediaType are then read back from the new track, not
// copied from the source.
TrackObject::TrackObject(lumora::Movie destinationMovie, lumora::Track sourceTrack,
                         lumora::Handle dataReference, lumora::OSType dataReferenceType)
    : movie(destinationMovie) {
  ThrowResult(host::AddEmptyTrackLike(sourceTrack, destinationMovie, dataReference,
                                      dataReferenceType, &track));
  media = host::GetTrackMediaOf(track);
  mediaType = HandlerTypeOf(media);
  ThrowLastMovieError();
  host::SetTrackEnabledState(track, host::GetTrackEnabledState(sourceTrack));
  host::SetTrackLayerValue(track, host::GetTrackLayerValue(sourceTrack));
}

TrackObject::TrackObject(lumora::Movie movie, lumora::Fixed width, lumora::Fixed height,
                         lumora::OSType mediaType, lumora::TimeScale timeScale,
                         lumora::Handle dataReference, lumora::OSType dataReferenceType,
                         std::int16_t volume)
    : movie(movie), width(width), height(height) {
  track = host::NewTrackInMovie(movie, width, height, volume);
  ThrowLastMovieError();
  // The parameter hides the member of the same name, so this-> is needed to store it.
  this->mediaType = mediaType;
  media = host::NewMediaForTrack(track, mediaType, timeScale, dataReference, dataReferenceType);
  ThrowLastMovieError();
}

TrackObject::~TrackObject() {
  DisposeSampleList();
}

void TrackObject::BuildSampleList(bool groupRuns) {
  DisposeSampleList();
  samples = NewPointerList();
  SampleWalk walk{this, 0, groupRuns, false};
  while (SampleRecord* next = NextSampleRecord(walk)) {
    // Holds the record until the list has it: if AppendSample throws, the record is deleted here,
    // and after a successful append release() prevents a second delete.
    std::unique_ptr<SampleRecord> record(next);
    AppendSample(record.get());
    record.release();
  }
}

std::uint32_t TrackObject::SampleCount() const {
  return samples ? samples->count : 0;
}

SampleRecord* TrackObject::GetSample(std::int32_t index) const {
  SampleRecord* record = nullptr;
  if (!samples || !samples->GetElement(index, &record)) return nullptr;
  return record;
}

// Linear search for an exact start time. A time that falls inside a sample finds nothing, and
// among records with equal times the first in the list wins.
SampleRecord* TrackObject::FindSampleAtTime(lumora::TimeValue time) const {
  for (std::uint32_t i = 1; i <= SampleCount(); ++i) {
    SampleRecord* record = GetSample(std::int32_t(i));
    if (record && record->trackTime == time) return record;
  }
  return nullptr;
}

void TrackObject::AppendSample(SampleRecord* record) {
  // On failure the record stays with the caller.
  if (!samples) samples = NewPointerList();
  // The element is the pointer itself, hence its address is passed. A return of 0 means nothing
  // was inserted.
  if (samples->InsertElements(1, kLastIndex, &record, 0) == 0) throw ResultCode{lumora::kParamErr};
}

void TrackObject::AppendSamplesFromBlock(lumora::Handle block) {
  if (!block) return;
  // With 8-byte pointers, a 20-byte block gives 20 / 8 = 2 records.
  const lumora::BlockSize count =
      host::GetHandleBlockSize(block) / lumora::BlockSize(sizeof(void*));
  // AppendSample can allocate memory, so the block is locked to keep *block at the same address
  // throughout the loop.
  HandleLockGuard lock(block);
  for (lumora::BlockSize i = 0; i < count; ++i) {
    SampleRecord* record = nullptr;
    std::memcpy(&record, *block + i * lumora::BlockSize(sizeof record), sizeof record);
    AppendSample(record);
  }
}

void TrackObject::MarkSamples(std::uint32_t value) {
  for (std::uint32_t i = 1; i <= SampleCount(); ++i) GetSample(std::int32_t(i))->mark = value;
}

// Deletes the records before the list, since the list is the only way to reach them. Without a
// list it does nothing, so repeated calls are harmless.
void TrackObject::DisposeSampleList() {
  if (!samples) return;
  for (std::uint32_t i = 1; i <= samples->count; ++i) delete GetSample(std::int32_t(i));
  ForgetSampleList();
}

// Nulling the pointer makes a later DisposeSampleList or the destructor skip the records that were
// handed over.
void TrackObject::ForgetSampleList() {
  delete samples;
  samples = nullptr;
}

// Asks the host only while media is null, then returns the stored value. A null answer without a
// host error is also thrown, so callers get a usable media or an exception.
lumora::Media TrackObject::GetMedia() {
  if (!media) {
    media = host::GetTrackMediaOf(track);
    ThrowLastMovieError();
    if (!media) throw ResultCode{lumora::kInvalidMediaErr};
  }
  return media;
}

// Asks the host on each call, as edits can change the length; the member just keeps the last
// answer.
lumora::TimeValue TrackObject::GetDuration() {
  duration = host::GetTrackDurationValue(track);
  ThrowLastMovieError();
  return duration;
}

void TrackObject::GetDimensions(lumora::Fixed& outWidth, lumora::Fixed& outHeight) {
  host::GetTrackSize(track, &width, &height);
  ThrowLastMovieError();
  outWidth = width;
  outHeight = height;
}

void TrackObject::SetEnabled(bool flag) {
  host::SetTrackEnabledState(track, flag ? 1 : 0);
}

void TrackObject::BeginEdits() {
  ThrowResult(host::BeginMediaEditing(media));
}

void TrackObject::EndEditsAndInsert(lumora::TimeValue trackStart, lumora::TimeValue mediaStart,
                                    lumora::TimeValue mediaDuration) {
  ThrowResult(host::EndMediaEditing(media));
  // Asked for after editing has ended, so that the length takes in the samples added during the
  // session.
  if (mediaDuration == -1) mediaDuration = host::GetMediaDurationValue(media);
  host::InsertMediaRange(track, trackStart, mediaStart, mediaDuration, kRateOne);
  ThrowLastMovieError();
}

void TrackObject::AddSampleData(lumora::Handle dataHandle, std::int32_t offset, std::uint32_t size,
                                lumora::TimeValue durationPerSample,
                                lumora::SampleDescriptionHandle description, std::int32_t count,
                                std::int16_t flags, lumora::TimeValue* sampleTime) {
  ThrowResult(host::AddMediaSampleData(GetMedia(), dataHandle, offset, size, durationPerSample,
                                       description, count, flags, sampleTime));
}

void TrackObject::ReadSamples(lumora::Handle& data, lumora::Handle& description,
                              lumora::TimeValue trackTime, std::int32_t count,
                              lumora::TimeValue& durationPerSample, std::int32_t& size) {
  // The media first, so that a track without media leaves no handles behind.
  lumora::Media source = GetMedia();
  // Disposes data even when the caller supplied it, so after a throw the caller must not use a
  // copy of the old handle.
  auto fail = [&](std::int32_t result) {
    if (data) host::DisposeHandleBlock(data);
    if (description) host::DisposeHandleBlock(description);
    data = nullptr;
    description = nullptr;
    throw ResultCode{result};
  };
  // Cleared before anything can fail, so that fail never disposes a handle the caller had left in
  // this variable.
  description = nullptr;
  if (!data) data = host::NewHandleBlock(0);
  if (data) description = host::NewHandleBlock(0);
  if (!data || !description) {
    // Read before fail disposes the handles, since those host calls could change the memory error.
    // If it reads 0, a memory error is thrown all the same.
    const lumora::OSErr last = host::LastMemoryError();
    fail(last != 0 ? last : lumora::kMemFullErr);
  }
  const lumora::TimeValue mediaTime = host::TrackTimeToMediaTimeValue(trackTime, track);
  const lumora::OSErr result =
      host::ReadMediaSample(source, data, 0, &size, mediaTime, nullptr, &durationPerSample,
                            description, nullptr, count, nullptr, nullptr);
  if (result != 0) fail(result);
}

// Only the duration is converted; both start times pass through unchanged. With our scale 600 and
// the source scale 1000, a duration of 300 becomes 500, half a second in both.
void TrackObject::CopySegmentFrom(lumora::Track sourceTrack, lumora::TimeValue sourceStart,
                                  lumora::TimeValue duration, lumora::TimeValue destinationStart) {
  const lumora::TimeScale ourScale = host::GetMovieTimeScaleValue(movie);
  const lumora::TimeScale sourceScale =
      host::GetMovieTimeScaleValue(host::GetTrackOwnerMovie(sourceTrack));
  const lumora::TimeValue converted = ConvertTimeValue(duration, ourScale, sourceScale);
  ThrowResult(host::CopyTrackSegment(sourceTrack, track, sourceStart, converted, destinationStart));
}

lumora::OSErr TrackObject::AddReferenceTo(TrackObject* referenced, lumora::OSType referenceType,
                                          std::int32_t* index) {
  return host::AddTrackReferenceTo(track, referenced ? referenced->track : nullptr, referenceType,
                                   index);
}

// Walks the samples without building or touching the sample list, one by one because run grouping
// is off.
std::int32_t TrackObject::GetSampleSpan(lumora::TimeValue& first, lumora::TimeValue& end) {
  first = 0;
  end = 0;
  std::int32_t count = 0;
  SampleWalk walk{this, 0, false, false};
  SampleStep step;
  lumora::TimeScale mediaScale = 0;
  lumora::TimeScale movieScale = 0;
  while (StepSampleWalk(walk, step, true, false)) {
    // The scales are the same for the whole track, so they are fetched once, and a track without
    // samples never asks for its media.
    if (count == 0) {
      first = step.trackTime;
      mediaScale = host::GetMediaTimeScaleValue(GetMedia());
      movieScale = host::GetMovieTimeScaleValue(movie);
    }
    ++count;
    // The host gives the duration in media units; the end is in track time.
    const lumora::TimeValue length =
        ConvertTimeValue(step.durationPerSample, mediaScale, movieScale);
    // The sum is made in 64 bits and capped at INT32_MAX, so a late sample cannot wrap to a
    // negative end. For example, a start of 600 and a length of 100 at media scale 3000 and movie
    // scale 600 give 600 + 20 = 620.
    end = std::max(end, lumora::TimeValue(std::min<std::int64_t>(
                            std::int64_t(step.trackTime) + length, INT32_MAX)));
  }
  return count;
}

}  // namespace vrx::model
