// Media of tracks: making them, their type and time, and their samples:
// adding by data or by reference, reading runs, descriptions.
#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>

#include "core/ops.h"
#include "files/file_io.h"
#include "files/file_refs.h"
#include "memory/blocks.h"
#include "movies/media_data.h"
#include "movies/media_files.h"
#include "movies/movie_objects.h"
#include "movies/sample_descriptions.h"
#include "movies/sample_read_ahead.h"
#include "movies/sample_runs.h"
#include "movies/sample_store.h"
#include "movies/track_time.h"

namespace lumora::platform::ops {

using namespace lumora::platform::movies;

namespace {

constexpr std::int16_t kNotSync = 0x0001;

// Each exit of an operation goes through here, so the movie error tells of the latest call;
// Fail(kNoErr) clears an earlier error. Functions that return no OSErr call it just for the
// record.
OSErr Fail(OSErr err) {
  SetMovieError(err);
  return err;
}

// Times are kept in 64 bits but handed out in 32. A time past the range sticks at its end instead
// of wrapping: 3,000,000,000 comes back as 2,147,483,647, not as a negative time.
TimeValue Clamp32(std::int64_t v) {
  return static_cast<TimeValue>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

std::string DefaultHandlerName(OSType type) {
  switch (type) {
    case FourCharCode("vide"):
      return "Lumora Video Media Handler";
    case FourCharCode("soun"):
      return "Lumora Sound Media Handler";
    case FourCharCode("text"):
      return "Lumora Text Media Handler";
    default:
      return "Lumora Media Handler";
  }
}

// The description a sample is added with, stored form, and the data
// reference its header names (the first one when it names none).
OSErr DescriptionForAdd(TrackModel& track, SampleDescriptionHandle description,
                        std::uint32_t* index, std::uint32_t* dataRefIndex) {
  // With no description and no samples yet, the last description in the table is taken: three
  // descriptions give index 3 and data reference 1. Once there are samples, both numbers come from
  // the last sample.
  MediaModel& media = track.media;
  if (!description) {
    // No description: the samples continue with the last one used.
    if (media.sampleDescriptions.empty()) return kParamErr;
    *index = media.samples.empty() ? std::uint32_t(media.sampleDescriptions.size())
                                   : media.samples.back().descriptionIndex;
    *dataRefIndex = media.samples.empty() ? 1 : media.samples.back().dataRefIndex;
    return kNoErr;
  }
  memory::HandleBlock* block = memory::Lookup(description);
  if (!block) return kBadImageDescriptionErr;
  Bytes stored;
  if (!DescriptionFromMemory(reinterpret_cast<const std::uint8_t*>(block->data),
                             std::size_t(block->size), media.handlerType, &stored))
    return kBadImageDescriptionErr;
  // Bytes 14 and 15 hold the 1-based data reference index, high byte first: 0x00 0x02 is 2. If the
  // media has one reference, 2 is out of range and becomes 1. The result is written back before
  // the description is looked up, so that the stored bytes and the sample's own dataRefIndex name
  // the same reference.
  std::uint32_t ref = std::uint32_t(stored[14]) << 8 | stored[15];
  if (ref == 0 || ref > media.dataRefs.size()) ref = 1;
  stored[14] = std::uint8_t(ref >> 8);
  stored[15] = std::uint8_t(ref);
  *index = DescriptionIndexFor(media, stored);
  *dataRefIndex = ref;
  return kNoErr;
}

// The address is read from the handle after the resize, so the copy goes to where the block is
// then. Size 0 empties the handle and skips the copy, since an empty vector may have no address.
// An unknown handle and a failed resize both give false, which callers here report as kMemFullErr.
bool FillHandle(Handle h, const void* bytes, std::size_t size) {
  if (!memory::Lookup(h) || !memory::Resize(h, BlockSize(size))) return false;
  if (size) std::memcpy(*h, bytes, size);
  return true;
}

}  // namespace

// Gives a track a fresh media in place of the one it has, which is refused once that one has
// samples. When the track lookup fails, no code is set here: the error is the one the lookup left,
// as with the MovieError() returns below.
Media NewMediaForTrack(Track track, OSType type, TimeScale scale, Handle dataRef,
                       OSType dataRefType) {
  auto t = LookupTrack(track);
  if (!t) return nullptr;
  if (type == 0 || scale <= 0) {
    Fail(kParamErr);
    return nullptr;
  }
  TrackModel& tr = *t->track;
  if (!tr.media.samples.empty()) {
    Fail(kParamErr);
    return nullptr;
  }
  // A null handle is no error: the media then takes the movie's default reference, or starts with
  // none if the movie has no default. Just a handle that was given and cannot be read as a
  // reference is refused, before the old media is touched.
  DataRefModel ref;
  const bool haveRef = DataRefFromHandle(dataRef, dataRefType, &ref);
  if (dataRef && !haveRef) {
    Fail(kInvalidDataRefErr);
    return nullptr;
  }
  // Replacing the whole model drops the descriptions, references and duration an earlier, still
  // empty media had, so the fields must be set after it.
  tr.media = MediaModel{};
  tr.media.handlerType = type;
  tr.media.handlerName = DefaultHandlerName(type);
  tr.media.timeScale = scale;
  if (haveRef)
    tr.media.dataRefs.push_back(ref);
  else if (t->movie->defaultDataRef)
    tr.media.dataRefs.push_back(*t->movie->defaultDataRef);
  t->movie->InvalidateSamples(tr.id);
  Fail(kNoErr);
  return t->movie->MediaHandleFor(tr.id);
}

Track GetMediaTrackOf(Media media) {
  auto m = LookupMedia(media);
  if (!m) return nullptr;
  Fail(kNoErr);
  return m->movie->TrackHandleFor(m->track->id);
}

// The outputs are filled even when the media is unknown: zero types and an empty name. The error
// the lookup left then stays, because kNoErr is recorded just for a media that was found.
void GetMediaHandlerType(Media media, OSType* type, std::uint8_t* name, OSType* manufacturer) {
  auto m = LookupMedia(media);
  if (type) *type = m ? m->track->media.handlerType : 0;
  if (manufacturer) *manufacturer = m ? FourCharCode("lumo") : 0;
  if (name) {
    // One branch is a temporary, so the conditional yields a copy, which the reference keeps alive
    // to the end of the block. The name goes out as a length byte and up to 255 characters, so the
    // caller's buffer must have room for 256 bytes.
    const std::string& n = m ? m->track->media.handlerName : std::string();
    const std::size_t len = std::min<std::size_t>(n.size(), 255);
    name[0] = std::uint8_t(len);
    std::memcpy(name + 1, n.data(), len);
  }
  if (m) Fail(kNoErr);
}

TimeScale GetMediaTimeScaleValue(Media media) {
  auto m = LookupMedia(media);
  if (!m) return 0;
  Fail(kNoErr);
  return m->track->media.timeScale;
}

void SetMediaTimeScaleTo(Media media, TimeScale scale) {
  auto m = LookupMedia(media);
  if (!m) return;
  // Sample durations are media units: changing the scale under them would
  // change what they mean, so only an empty media takes a new scale.
  if (scale <= 0 || !m->track->media.samples.empty()) {
    Fail(kParamErr);
    return;
  }
  m->track->media.timeScale = scale;
  Fail(kNoErr);
}

// The stored duration may be longer than the samples, or lag behind them, so the larger wins: 1000
// stored and samples ending at 1200 give 1200. The last entry of SampleStarts serves as the end of
// the last sample, so that list must have an entry even for an empty media.
TimeValue GetMediaDurationValue(Media media) {
  auto m = LookupMedia(media);
  if (!m) return 0;
  Fail(kNoErr);
  return Clamp32(std::max(m->track->media.duration, m->movie->SampleStarts(*m->track).back()));
}

// The mark is the track's id in a collection of the movie, not a counter: one EndMediaEditing
// removes it however many begins came before, and an end without a begin still returns kNoErr.
OSErr BeginMediaEditing(Media media) {
  auto m = LookupMedia(media);
  if (!m) return MovieError();
  m->movie->mediaBeingEdited.insert(m->track->id);
  return Fail(kNoErr);
}

OSErr EndMediaEditing(Media media) {
  auto m = LookupMedia(media);
  if (!m) return MovieError();
  m->movie->mediaBeingEdited.erase(m->track->id);
  return Fail(kNoErr);
}

// Checks come first, then the description and the file, then the bytes, and the sample table last.
// In this order a failed write adds no sample, and the run can take the offset at which the bytes
// really landed.
OSErr AddMediaSampleData(Media media, Handle data, std::int32_t offset, std::uint32_t size,
                         TimeValue durationPerSample, SampleDescriptionHandle description,
                         std::int32_t count, std::int16_t flags, TimeValue* sampleTime) {
  auto m = LookupMedia(media);
  if (!m) return MovieError();
  memory::HandleBlock* block = memory::Lookup(data);
  if (!block) return Fail(kNilHandleErr);
  // The sum is made in 64 bits, so a large size cannot wrap past the check: offset 10 and size 90
  // just fit a block of 100. All samples of a run have one size, so 1000 bytes pass as 4 samples
  // of 250 but not as 3. Testing count before the remainder also keeps a zero from being divided
  // by.
  if (offset < 0 || std::int64_t(offset) + size > block->size || count <= 0 ||
      durationPerSample < 0 || size % std::uint32_t(count) != 0)
    return Fail(kParamErr);
  TrackModel& tr = *m->track;
  SampleRun run;
  if (OSErr err = DescriptionForAdd(tr, description, &run.descriptionIndex, &run.dataRefIndex))
    return Fail(err);
  std::string path;
  if (OSErr err = ResolveMediaFile(*m->movie, tr, run.dataRefIndex, &path)) return Fail(err);
  if (OSErr err = AppendToFile(path, block->data + offset, size, &run.offset)) return Fail(err);
  run.totalSize = size;
  run.durationPerSample = durationPerSample;
  run.count = count;
  run.sync = !(flags & kNotSync);
  std::int64_t at = 0;
  if (OSErr err = AppendSamples(*m->movie, tr, run, &at)) return Fail(err);
  if (sampleTime) *sampleTime = Clamp32(at);
  return Fail(kNoErr);
}

// Adds samples whose data is already in the file. Nothing here resolves or opens that file or
// compares the offset with its length, so a wrong offset comes to light when the sample is read.
OSErr AddSampleByReference(Media media, std::int64_t offset, std::uint32_t size,
                           TimeValue durationPerSample, SampleDescriptionHandle description,
                           std::int32_t count, std::int16_t flags, TimeValue* sampleTime) {
  auto m = LookupMedia(media);
  if (!m) return MovieError();
  if (offset < 0 || count <= 0 || durationPerSample < 0 || size % std::uint32_t(count) != 0)
    return Fail(kParamErr);
  TrackModel& tr = *m->track;
  SampleRun run;
  if (OSErr err = DescriptionForAdd(tr, description, &run.descriptionIndex, &run.dataRefIndex))
    return Fail(err);
  run.offset = offset;
  run.totalSize = size;
  run.durationPerSample = durationPerSample;
  run.count = count;
  run.sync = !(flags & kNotSync);
  std::int64_t at = 0;
  if (OSErr err = AppendSamples(*m->movie, tr, run, &at)) return Fail(err);
  if (sampleTime) *sampleTime = Clamp32(at);
  return Fail(kNoErr);
}

// One description and one data reference serve all records, and the run is reused with just its
// per-record fields set anew. The time handed back is that of the first record, in 64 bits and so
// not clamped.
OSErr AddSampleReferenceRecords(Media media, SampleDescriptionHandle description,
                                std::int32_t recordCount, const SampleReferenceRecord* records,
                                TimeValue64* sampleTime) {
  auto m = LookupMedia(media);
  if (!m) return MovieError();
  if (recordCount <= 0 || !records) return Fail(kParamErr);
  TrackModel& tr = *m->track;
  SampleRun run;
  if (OSErr err = DescriptionForAdd(tr, description, &run.descriptionIndex, &run.dataRefIndex))
    return Fail(err);
  // Check every record first, so that a bad one adds nothing.
  for (std::int32_t i = 0; i < recordCount; ++i) {
    // The count ends up in a signed 32-bit field, hence the upper bound, and zero is ruled out
    // before the remainder is taken. 600 bytes pass as 6 samples of 100, while 7 leave a remainder
    // of 4 or more and refuse the whole call.
    const SampleReferenceRecord& r = records[i];
    if (r.dataOffset < 0 || r.numberOfSamples == 0 || r.numberOfSamples > 0x7FFFFFFF ||
        r.durationPerSample < 0 || r.dataSize % r.numberOfSamples != 0)
      return Fail(kParamErr);
  }
  for (std::int32_t i = 0; i < recordCount; ++i) {
    const SampleReferenceRecord& r = records[i];
    run.offset = r.dataOffset;
    run.totalSize = r.dataSize;
    run.durationPerSample = r.durationPerSample;
    run.count = std::int32_t(r.numberOfSamples);
    run.sync = !(r.sampleFlags & kNotSync);
    std::int64_t at = 0;
    // If this fails, the records appended before it are not taken back: the pass above checks just
    // the values in the records.
    if (OSErr err = AppendSamples(*m->movie, tr, run, &at)) return Fail(err);
    if (i == 0 && sampleTime) *sampleTime = at;
  }
  return Fail(kNoErr);
}

// The time picks the first sample, and maxCount and maxSize then decide how many follow it in one
// run. A null data handle makes this a query: the sizes, times and flags are still reported, but
// no file is opened.
OSErr ReadMediaSample(Media media, Handle data, std::int32_t maxSize, std::int32_t* size,
                      TimeValue time, TimeValue* sampleTime, TimeValue* durationPerSample,
                      SampleDescriptionHandle description, std::int32_t* descriptionIndex,
                      std::int32_t maxCount, std::int32_t* count, std::int16_t* flags) {
  auto m = LookupMedia(media);
  if (!m) return MovieError();
  TrackModel& tr = *m->track;
  const std::int64_t first = SampleAtMediaTime(*m->movie, tr, time);
  if (first < 0) return Fail(kInvalidTimeErr);
  const SampleModel& s = tr.media.samples[std::size_t(first)];
  SampleRunSpan run;
  if (OSErr err = SampleRunAt(tr.media, std::size_t(first), maxCount, maxSize, &run))
    return Fail(err);
  const std::size_t n = run.count;
  const std::size_t bytes = run.bytes;
  if (data) {
    if (!memory::Lookup(data)) return Fail(kNilHandleErr);
    // The request names the movie, track, file and byte range, so that bytes read ahead can be
    // matched to it. It holds the file as a shared pointer, which keeps the descriptor open even
    // if the movie lets the file go.
    SampleRead read{{m->movie->serial, tr.id}, nullptr, s.offset, bytes};
    if (OSErr err = m->movie->mediaFiles.Source(*m->movie, tr, s.dataRefIndex, &read.file))
      return Fail(err);
    // This must come before both ways of getting the bytes, read ahead or read now. The file is
    // named by device and inode, so two paths to one file count as the same.
    files::WriteGatheredWritesTo(read.file->identity());
    // A true result means the handle already has the bytes. Otherwise it is resized first and its
    // address taken after that. A file that ends too early means the sample table points past its
    // data, so kEOFErr is turned into kMalformedMovieErr.
    if (!TakeReadAhead(read, data)) {
      if (!memory::Resize(data, BlockSize(bytes))) return Fail(kMemFullErr);
      const OSErr err = files::ReadAt(read.file->fd(), *data, bytes, s.offset, nullptr);
      if (err) return Fail(err == kEOFErr ? kMalformedMovieErr : err);
    }
    // Gets where this run began, its length and the caller's limits, from which a following read
    // can be foreseen. A query without a data handle does not come here.
    ReadAheadAfter(read, tr, std::size_t(first), n, maxCount, maxSize);
  }
  if (description) {
    // The index is 1-based and may come from a loaded file, so it is checked before use. The data
    // handle may already be filled when this fails.
    if (s.descriptionIndex == 0 || s.descriptionIndex > tr.media.sampleDescriptions.size())
      return Fail(kInvalidSampleTableErr);
    const Bytes memoryForm = DescriptionToMemory(
        tr.media.sampleDescriptions[s.descriptionIndex - 1], tr.media.handlerType);
    if (!FillHandle(description, memoryForm.data(), memoryForm.size())) return Fail(kMemFullErr);
  }
  // The plain outputs are written last, so they are left alone by each error above. Duration,
  // description index and flags are those of the run's first sample.
  if (size) *size = static_cast<std::int32_t>(bytes);
  if (sampleTime) *sampleTime = Clamp32(m->movie->SampleStarts(tr)[std::size_t(first)]);
  if (durationPerSample) *durationPerSample = s.duration;
  if (descriptionIndex) *descriptionIndex = static_cast<std::int32_t>(s.descriptionIndex);
  if (count) *count = static_cast<std::int32_t>(n);
  if (flags) *flags = s.sync ? 0 : kNotSync;
  return Fail(kNoErr);
}

std::int32_t CountMediaSamples(Media media) {
  auto m = LookupMedia(media);
  if (!m) return 0;
  Fail(kNoErr);
  return static_cast<std::int32_t>(
      std::min<std::size_t>(m->track->media.samples.size(), INT32_MAX));
}

// The outputs get -1 and 0 before anything can fail, so a caller that ignores the error sees no
// stale time. Numbers start at 1: sample 1 is entry 0 of SampleStarts.
void MediaSampleNumberToTime(Media media, std::int32_t number, TimeValue* time,
                             TimeValue* duration) {
  if (time) *time = -1;
  if (duration) *duration = 0;
  auto m = LookupMedia(media);
  if (!m) return;
  const auto& samples = m->track->media.samples;
  if (number < 1 || std::size_t(number) > samples.size()) {
    Fail(kSampleNotFoundErr);
    return;
  }
  if (time) *time = Clamp32(m->movie->SampleStarts(*m->track)[std::size_t(number) - 1]);
  if (duration) *duration = samples[std::size_t(number) - 1].duration;
  Fail(kNoErr);
}

// The reverse of the above: index 0 is returned as sample 1, which leaves 0 free to mean that no
// sample was found.
std::int32_t MediaTimeToSampleNumber(TimeValue time, Media media) {
  auto m = LookupMedia(media);
  if (!m) return 0;
  const std::int64_t i = SampleAtMediaTime(*m->movie, *m->track, time);
  if (i < 0) {
    Fail(kSampleNotFoundErr);
    return 0;
  }
  Fail(kNoErr);
  return static_cast<std::int32_t>(i + 1);
}

void GetMediaSampleDescriptionAt(Media media, std::int32_t index,
                                 SampleDescriptionHandle description) {
  auto m = LookupMedia(media);
  if (!m) return;
  const auto& descriptions = m->track->media.sampleDescriptions;
  if (index < 1 || std::size_t(index) > descriptions.size() || !description) {
    Fail(kParamErr);
    return;
  }
  const Bytes memoryForm =
      DescriptionToMemory(descriptions[std::size_t(index) - 1], m->track->media.handlerType);
  Fail(FillHandle(description, memoryForm.data(), memoryForm.size()) ? kNoErr : kMemFullErr);
}

std::int32_t CountMediaSampleDescriptions(Media media) {
  auto m = LookupMedia(media);
  if (!m) return 0;
  Fail(kNoErr);
  return static_cast<std::int32_t>(m->track->media.sampleDescriptions.size());
}

}  // namespace lumora::platform::ops

namespace lumora::platform::ops {

using namespace lumora::platform::movies;

std::int32_t CountMediaDataRefs(Media media) {
  auto m = LookupMedia(media);
  if (!m) return 0;
  SetMovieError(kNoErr);
  return static_cast<std::int32_t>(m->track->media.dataRefs.size());
}

// Each output may be null. The record is copied out as stored, and a self-reference may have none,
// which leaves the handle with size 0. Type and flags are written just when the handle, if given,
// could be filled.
OSErr GetMediaDataRefAt(Media media, std::int32_t index, Handle dataRef, OSType* type,
                        std::int32_t* flags) {
  auto m = LookupMedia(media);
  if (!m) return MovieError();
  const auto& refs = m->track->media.dataRefs;
  if (index < 1 || std::size_t(index) > refs.size()) {
    SetMovieError(kInvalidDataRefErr);
    return kInvalidDataRefErr;
  }
  const DataRefModel& ref = refs[std::size_t(index) - 1];
  if (dataRef) {
    if (!memory::Lookup(dataRef) || !memory::Resize(dataRef, BlockSize(ref.data.size()))) {
      SetMovieError(kMemFullErr);
      return kMemFullErr;
    }
    if (!ref.data.empty()) std::memcpy(*dataRef, ref.data.data(), ref.data.size());
  }
  if (type) *type = ref.type;
  if (flags) *flags = static_cast<std::int32_t>(ref.flags);
  SetMovieError(kNoErr);
  return kNoErr;
}

}  // namespace lumora::platform::ops
