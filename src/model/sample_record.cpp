/*
 * Holds a sample run's timing and manages the two handles with its bytes and description. Load
 * fetches them through the owning track, and ReleaseData, which the destructor also calls,
 * disposes them.
 */
#include "model/sample_record.h"

#include "host/host_ops.h"
#include "model/track_object.h"

namespace vrx::model {

SampleRecord::SampleRecord(TrackObject* owner, lumora::TimeValue trackTime,
                           lumora::TimeValue mediaTime, lumora::TimeValue durationPerSample,
                           std::int32_t size, std::int32_t descriptionIndex,
                           std::int32_t sampleCount)
    : SampleRecord(owner, nullptr, nullptr, trackTime, mediaTime, durationPerSample, size,
                   descriptionIndex, sampleCount) {}

SampleRecord::SampleRecord(TrackObject* owner, lumora::Handle data, lumora::Handle description,
                           lumora::TimeValue trackTime, lumora::TimeValue mediaTime,
                           lumora::TimeValue durationPerSample, std::int32_t size,
                           std::int32_t descriptionIndex, std::int32_t sampleCount)
    : owner(owner),
      data(data),
      description(description),
      trackTime(trackTime),
      mediaTime(mediaTime),
      durationPerSample(durationPerSample),
      size(size),
      descriptionIndex(descriptionIndex),
      sampleCount(sampleCount) {}

SampleRecord::~SampleRecord() {
  ReleaseData();
}

void SampleRecord::Load() {
  // The old handles are disposed first, since ReadSamples is given the same two members to fill;
  // the owner must therefore still exist whenever Load is called.
  ReleaseData();
  owner->ReadSamples(data, description, trackTime, sampleCount, durationPerSample, size);
}

void SampleRecord::ReleaseData() {
  if (data) host::DisposeHandleBlock(data);
  if (description) host::DisposeHandleBlock(description);
  // Nulling both members keeps a later Load or the destructor from disposing the same handles
  // twice.
  data = nullptr;
  description = nullptr;
}

void SampleRecord::RefreshSize() {
  // Without loaded data, size keeps the value it had.
  if (data) size = std::int32_t(host::GetHandleBlockSize(data));
}

}  // namespace vrx::model
