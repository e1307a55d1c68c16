#include "model/sample_walk.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <cstdint>

#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/sample_record.h"
#include "model/time_conversion.h"
#include "model/track_object.h"

namespace vrx::model {
namespace {

constexpr std::uint16_t kFirstStepFlags =
    0xC001;  // next sample, at the time itself too, whole track
constexpr std::uint16_t kNextStepFlags = 0x8001;  // next sample after the time, whole track
constexpr lumora::Fixed kRateOne = 0x00010000;

// Sums and products of times that a damaged movie could make overflow stop
// at the largest time, past which no sample lies.
lumora::TimeValue ClampToTime(std::int64_t value) {
  return lumora::TimeValue(std::clamp<std::int64_t>(value, 0, INT32_MAX));
}

}  // namespace

bool StepSampleWalk(SampleWalk& walk, SampleStep& step, bool wholeRun, bool countRun) {
  TrackObject& owner = *walk.owner;
  const std::uint16_t flags = walk.started ? kNextStepFlags : kFirstStepFlags;
  walk.started = true;
  lumora::TimeValue next = -1;
  lumora::TimeValue duration = 0;
  host::NextInterestingTrackTime(owner.track, std::int16_t(flags), walk.time, kRateOne, &next,
                                 &duration);
  if (next == -1) return false;
  if (flags == kNextStepFlags && next == walk.time) throw ResultCode{lumora::kInvalidMediaErr};

  const lumora::TimeValue mediaTime = host::TrackTimeToMediaTimeValue(next, owner.track);
  lumora::Media media = owner.GetMedia();
  std::int32_t count = 1;
  ThrowResult(host::ReadMediaSample(media, nullptr, 0, &step.size, mediaTime, nullptr,
                                    &step.durationPerSample, nullptr, &step.descriptionIndex,
                                    wholeRun ? 0 : 1, countRun ? &count : nullptr, nullptr));
  walk.time = next;
  if (countRun) {
    step.sampleCount = count;
    if (count > 1) {
      const lumora::TimeValue span = ConvertTimeValue(
          ClampToTime(std::int64_t(step.durationPerSample) * count),
          host::GetMediaTimeScaleValue(media), host::GetMovieTimeScaleValue(owner.movie));
      walk.time = ClampToTime(std::int64_t(next) + span);
      // The next step accepts a sample starting right after the run. A run
      // that takes no movie time at all is stepped past instead, so that the
      // walk cannot find the same run again and again.
      walk.started = span <= 0;
    }
  }
  step.trackTime = next;
  step.mediaTime = mediaTime;
  return true;
}

SampleRecord* NextSampleRecord(SampleWalk& walk) {
  SampleStep step;
  if (!StepSampleWalk(walk, step, walk.groupRuns, walk.groupRuns)) return nullptr;
  return new SampleRecord(walk.owner, step.trackTime, step.mediaTime, step.durationPerSample,
                          step.size, step.descriptionIndex, step.sampleCount);
}

}  // namespace vrx::model
