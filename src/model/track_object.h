// TrackObject: one track of a host movie with its media, and an optional
// list of SampleRecords, one per sample or per run of samples that share a
// description. Host failures are thrown as ResultCode.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace vrx::model {

class ElementList;
class SampleRecord;

class TrackObject {
 public:
  // The n-th track of the movie (from 1), or the track whose ID is n.
  TrackObject(lumora::Movie movie, std::int32_t n, bool byID);
  // A new empty track in destinationMovie shaped like sourceTrack, with its
  // enabled state and layer.
  TrackObject(lumora::Movie destinationMovie, lumora::Track sourceTrack,
              lumora::Handle dataReference, lumora::OSType dataReferenceType);
  // A new track with new media. width and height are 16.16.
  TrackObject(lumora::Movie movie, lumora::Fixed width, lumora::Fixed height,
              lumora::OSType mediaType, lumora::TimeScale timeScale, lumora::Handle dataReference,
              lumora::OSType dataReferenceType, std::int16_t volume);
  // Deletes the records it still owns.
  virtual ~TrackObject();
  TrackObject(const TrackObject&) = delete;
  TrackObject& operator=(const TrackObject&) = delete;

  // Sample list.
  void BuildSampleList(bool groupRuns);
  std::uint32_t SampleCount() const;
  // 1-based; 0x7FFFFFFF is the last record. Null outside 1..count.
  SampleRecord* GetSample(std::int32_t index) const;
  SampleRecord* FindSampleAtTime(lumora::TimeValue time) const;
  // The list takes ownership of the record once it holds it.
  void AppendSample(SampleRecord* record);
  // The handle holds SampleRecord pointers; trailing bytes short of a whole
  // pointer are ignored.
  void AppendSamplesFromBlock(lumora::Handle block);
  void MarkSamples(std::uint32_t value);
  void DisposeSampleList();
  // Drops the list but not the records, which now belong to someone else.
  void ForgetSampleList();

  // Queries and edits.
  lumora::Media GetMedia();
  lumora::OSType GetMediaType() const { return mediaType; }
  lumora::TimeValue GetDuration();
  void GetDimensions(lumora::Fixed& outWidth, lumora::Fixed& outHeight);
  void SetEnabled(bool flag);
  void BeginEdits();
  // mediaDuration -1 inserts the whole media.
  void EndEditsAndInsert(lumora::TimeValue trackStart, lumora::TimeValue mediaStart,
                         lumora::TimeValue mediaDuration);
  void AddSampleData(lumora::Handle dataHandle, std::int32_t offset, std::uint32_t size,
                     lumora::TimeValue durationPerSample,
                     lumora::SampleDescriptionHandle description, std::int32_t count,
                     std::int16_t flags, lumora::TimeValue* sampleTime);
  // Reads count samples at trackTime into data (made when null) and a new
  // description handle. On failure both handles are disposed and set null.
  void ReadSamples(lumora::Handle& data, lumora::Handle& description, lumora::TimeValue trackTime,
                   std::int32_t count, lumora::TimeValue& durationPerSample, std::int32_t& size);
  // duration is in this track's movie time scale.
  void CopySegmentFrom(lumora::Track sourceTrack, lumora::TimeValue sourceStart,
                       lumora::TimeValue duration, lumora::TimeValue destinationStart);
  // Returns the host's result instead of throwing.
  lumora::OSErr AddReferenceTo(TrackObject* referenced, lumora::OSType referenceType,
                               std::int32_t* index);
  // Number of samples; first = start of the first, end = the latest end of
  // one, in track time. 0 and 0, 0 without samples.
  std::int32_t GetSampleSpan(lumora::TimeValue& first, lumora::TimeValue& end);

  lumora::Movie movie = nullptr;
  ElementList* samples = nullptr;
  lumora::OSType mediaType = 0;
  lumora::Track track = nullptr;
  lumora::Media media = nullptr;
  lumora::TimeValue duration = 0;
  lumora::Fixed width = 0;
  lumora::Fixed height = 0;
  std::uint32_t handled = 0;
};

}  // namespace vrx::model
