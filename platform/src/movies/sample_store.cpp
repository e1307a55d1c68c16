/*
 * Adds samples to a track's media, either as one uniform run already stored in a file or as a
 * range copied from another track. Appending goes straight into the sample table. Copying finds
 * the samples that cover a time range, groups those lying back to back, and then either copies
 * their bytes into the destination's file or makes the destination refer to the source's file.
 * Each copied sample gets the destination's description index, data reference index and time
 * scale. The copier remembers resolved paths, references and descriptions by their source index,
 * so later ranges reuse them.
 */
#include "movies/sample_store.h"

#include <lumora/result_codes.h>

#include <algorithm>

#include "movies/file_bridge.h"
#include "movies/media_data.h"
#include "movies/movie_objects.h"

namespace lumora::platform::movies {
namespace {

// Samples of one media are limited so that a movie stays within what the
// reader accepts again.
constexpr std::size_t kMaxSamplesPerMedia = std::size_t(1) << 23;
constexpr std::size_t kMaxDataRefsPerMedia = 0xFFFF;  // sample descriptions name them in 16 bits
constexpr OSType kAlias = FourCharCode("alis");

// Writes the index big-endian into the last two bytes of the 16-byte header, so 0x0102 becomes 01
// 02. Shorter descriptions are left as they are.
void SetDataRefIndex(Bytes& stored, std::uint32_t index) {
  if (stored.size() < 16) return;
  stored[14] = std::uint8_t(index >> 8);
  stored[15] = std::uint8_t(index);
}

// Rounds to the nearest unit, halves upwards for the positions from 0 up that are passed here: 5
// at scale 600 becomes (5*90*2 + 600) / 1200 = 1 at scale 90. The 128-bit product cannot overflow.
// A source scale of 0 or less returns the value unchanged.
std::int64_t Rescale(std::int64_t v, TimeScale from, TimeScale to) {
  if (from == to || from <= 0) return v;
  return static_cast<std::int64_t>((__int128(v) * to * 2 + from) / (__int128(from) * 2));
}

}  // namespace

// Indices are 1-based, which leaves 0 free to mean no description. A description equal byte for
// byte to one already present is shared.
std::uint32_t DescriptionIndexFor(MediaModel& media, const Bytes& stored) {
  for (std::size_t i = 0; i < media.sampleDescriptions.size(); ++i)
    if (media.sampleDescriptions[i] == stored) return std::uint32_t(i + 1);
  media.sampleDescriptions.push_back(stored);
  return std::uint32_t(media.sampleDescriptions.size());
}

OSErr AppendSamples(MovieInstance& movie, TrackModel& track, const SampleRun& run,
                    std::int64_t* mediaTime) {
  if (run.count <= 0 || run.durationPerSample < 0 || run.offset < 0) return kParamErr;
  // The size must divide evenly: 1000 bytes in 4 samples give 250 each, at offsets 0, 250, 500 and
  // 750 from the run's start. All checks come before the first sample is added, so a refused run
  // changes nothing.
  if (run.totalSize % std::uint32_t(run.count) != 0) return kParamErr;
  MediaModel& media = track.media;
  if (media.samples.size() + std::size_t(run.count) > kMaxSamplesPerMedia) return kMemFullErr;
  // Taken before the loop adds samples, since the new run begins where the existing ones end.
  const std::int64_t start = movie.SampleStarts(track).back();
  const std::uint32_t each = run.totalSize / std::uint32_t(run.count);
  for (std::int32_t i = 0; i < run.count; ++i) {
    SampleModel s;
    s.offset = run.offset + std::int64_t(each) * i;
    s.size = each;
    s.duration = run.durationPerSample;
    s.descriptionIndex = run.descriptionIndex;
    s.dataRefIndex = run.dataRefIndex;
    s.sync = run.sync;
    media.samples.push_back(s);
  }
  media.duration =
      std::max(media.duration, start + std::int64_t(run.durationPerSample) * run.count);
  if (mediaTime) *mediaTime = start;
  return kNoErr;
}

SampleCopier::SampleCopier(MovieInstance& source, std::uint32_t sourceTrack,
                           MovieInstance& destination, std::uint32_t destinationTrack, Mode mode)
    : source_(source),
      sourceTrack_(sourceTrack),
      destination_(destination),
      destinationTrack_(destinationTrack),
      mode_(mode) {}

OSErr SampleCopier::SourcePath(const TrackModel& track, std::uint32_t dataRefIndex,
                               std::string* path) {
  auto it = sourcePaths_.find(dataRefIndex);
  if (it != sourcePaths_.end()) {
    *path = it->second;
    return kNoErr;
  }
  // Only a successful lookup is remembered; after a failure the next call tries again.
  if (OSErr err = ResolveMediaFile(source_, track, dataRefIndex, path)) return err;
  sourcePaths_[dataRefIndex] = *path;
  return kNoErr;
}

OSErr SampleCopier::ReferenceFor(const TrackModel& source, std::uint32_t sourceDataRef,
                                 MediaModel& media, std::uint32_t* index) {
  auto it = references_.find(sourceDataRef);
  if (it != references_.end()) {
    *index = it->second;
    return kNoErr;
  }
  std::string path;
  if (OSErr err = SourcePath(source, sourceDataRef, &path)) return err;
  DataRefModel ref{kAlias, 0, AliasRecordForPath(path)};
  if (ref.data.empty()) return kCouldNotResolveDataRefErr;
  // Two source references may lead to the same file, and an equal reference may already be there
  // from elsewhere; either way one entry serves.
  auto same = std::find_if(media.dataRefs.begin(), media.dataRefs.end(), [&](const auto& r) {
    return r.type == ref.type && r.flags == ref.flags && r.data == ref.data;
  });
  if (same == media.dataRefs.end()) {
    if (media.dataRefs.size() >= kMaxDataRefsPerMedia) return kMemFullErr;
    media.dataRefs.push_back(std::move(ref));
    // push_back may move the vector's storage, so the iterator is taken again.
    same = media.dataRefs.end() - 1;
  }
  *index = std::uint32_t(same - media.dataRefs.begin() + 1);
  references_[sourceDataRef] = *index;
  return kNoErr;
}

std::uint32_t SampleCopier::DescriptionFor(const MediaModel& sourceMedia, std::uint32_t sourceIndex,
                                           MediaModel& media) {
  auto d = descriptions_.find(sourceIndex);
  if (d != descriptions_.end()) return d->second;
  if (sourceIndex == 0 || sourceIndex > sourceMedia.sampleDescriptions.size()) return 0;
  // The samples name their data reference themselves; the file writer gives
  // a description used with another reference a copy of its own.
  Bytes stored = sourceMedia.sampleDescriptions[sourceIndex - 1];
  // Giving all copies the same index lets source descriptions that differ only in those two bytes
  // become one entry in the destination.
  SetDataRefIndex(stored, 1);
  const std::uint32_t index = DescriptionIndexFor(media, stored);
  descriptions_.emplace(sourceIndex, index);
  return index;
}

// Copies whole samples, so the first may begin before from; copiedAt receives the destination
// media time that corresponds to from itself. A range reaching past the media's end stops at the
// last sample, and at least one sample is copied even when to is not after from.
OSErr SampleCopier::CopyMediaRange(std::int64_t from, std::int64_t to, std::int64_t* copiedAt) {
  const TrackModel* src = source_.FindTrack(sourceTrack_);
  TrackModel* dst = destination_.FindTrack(destinationTrack_);
  if (!src || !dst) return kStaleTrackErr;
  const auto& starts = source_.SampleStarts(*src);
  const auto& samples = src->media.samples;
  if (samples.empty() || from < 0 || from >= starts.back()) return kInvalidTimeErr;
  const bool copyData = mode_ == Mode::kData;
  if (copyData && dst->media.dataRefs.empty()) return kInvalidDataRefErr;
  // Data is always copied into the file of the destination's first data reference, whose path is
  // kept for later ranges.
  if (copyData && destinationPath_.empty())
    if (OSErr err = ResolveMediaFile(destination_, *dst, 1, &destinationPath_)) return err;

  // Finds the last sample that starts at or before from. With starts 0, 100, 200, 300 and the
  // range 150 to 250, first is 1 and last is 2, and from lies 50 units into the first.
  std::size_t first =
      std::size_t(std::upper_bound(starts.begin(), starts.end() - 1, from) - starts.begin()) - 1;
  std::size_t last = first;
  while (last + 1 < samples.size() && starts[last + 1] < to) ++last;
  if (dst->media.samples.size() + (last - first + 1) > kMaxSamplesPerMedia) return kMemFullErr;

  const TimeScale fromScale = src->media.timeScale, toScale = dst->media.timeScale;
  // The end of the destination's samples has to be read before any are added below.
  const std::int64_t base = destination_.SampleStarts(*dst).back();
  *copiedAt = base + Rescale(from - starts[first], fromScale, toScale);

  std::size_t i = first;
  while (i <= last) {
    // A group of samples stored back to back in one file is copied at once.
    std::size_t j = i;
    while (j < last && samples[j + 1].dataRefIndex == samples[i].dataRefIndex &&
           samples[j + 1].offset == samples[j].offset + std::int64_t(samples[j].size))
      ++j;
    // When only references are made, the group keeps its source offset; when data is copied,
    // CopyFileRange is handed this variable to set the group's place in the destination file.
    std::int64_t at = samples[i].offset;
    std::uint32_t dataRef = 1;
    if (copyData) {
      std::string path;
      if (OSErr err = SourcePath(*src, samples[i].dataRefIndex, &path)) return err;
      const std::int64_t bytes = samples[j].offset + samples[j].size - samples[i].offset;
      if (OSErr err = CopyFileRange(path, samples[i].offset, bytes, destinationPath_, &at))
        return err;
    } else if (OSErr err = ReferenceFor(*src, samples[i].dataRefIndex, dst->media, &dataRef)) {
      return err;
    }
    // Samples keep their distance from the group's start: one at 1250 in a group from 1000 goes to
    // 5250 when at is 5000. Durations are differences of rounded positions, so rounding doesn't
    // add up: three samples of 10 units at scale 600 become 2, 1 and 2 at scale 90, 5 in total,
    // where rounding each alone would give 6.
    for (std::size_t k = i; k <= j; ++k) {
      const SampleModel& s = samples[k];
      const std::uint32_t description = DescriptionFor(src->media, s.descriptionIndex, dst->media);
      if (description == 0) return kInvalidSampleTableErr;
      SampleModel copy = s;
      copy.offset = at + (s.offset - samples[i].offset);
      copy.dataRefIndex = dataRef;
      copy.descriptionIndex = description;
      // Durations follow the destination's time scale by their positions.
      copy.duration = std::int32_t(Rescale(starts[k + 1] - starts[first], fromScale, toScale) -
                                   Rescale(starts[k] - starts[first], fromScale, toScale));
      dst->media.samples.push_back(copy);
    }
    i = j + 1;
  }
  // The starts are asked for again because samples were added; the duration can grow here but not
  // shrink.
  dst->media.duration = std::max(dst->media.duration, destination_.SampleStarts(*dst).back());
  return kNoErr;
}

}  // namespace lumora::platform::movies
