// SampleRecord: the timing of one media sample (or of a run of samples that
// share a description) of a track and, once loaded, its bytes and its sample
// description.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace vrx::model {

class TrackObject;

class SampleRecord {
 public:
  // From a walk over the track: no data, no description.
  SampleRecord(TrackObject* owner, lumora::TimeValue trackTime, lumora::TimeValue mediaTime,
               lumora::TimeValue durationPerSample, std::int32_t size,
               std::int32_t descriptionIndex, std::int32_t sampleCount);
  // With everything; takes ownership of both handles.
  SampleRecord(TrackObject* owner, lumora::Handle data, lumora::Handle description,
               lumora::TimeValue trackTime, lumora::TimeValue mediaTime,
               lumora::TimeValue durationPerSample, std::int32_t size,
               std::int32_t descriptionIndex, std::int32_t sampleCount);
  virtual ~SampleRecord();
  SampleRecord(const SampleRecord&) = delete;
  SampleRecord& operator=(const SampleRecord&) = delete;

  // Reads the whole run into data, with its description.
  void Load();
  void ReleaseData();
  // size = the data's size, after a caller rewrote the bytes.
  void RefreshSize();

  TrackObject* owner;
  lumora::Handle data;
  lumora::Handle description;
  lumora::TimeValue trackTime;
  lumora::TimeValue mediaTime;
  lumora::TimeValue durationPerSample;  // media time units
  std::int32_t size;
  std::int32_t descriptionIndex;
  std::int32_t sampleCount;
  std::uint32_t mark = 0;
};

}  // namespace vrx::model
