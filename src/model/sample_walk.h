// SampleWalk: the position of a walk over the samples of a track, in track
// time. A walk that groups runs yields one step per run of samples that
// share a description; otherwise one step per sample.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace vrx::model {

class TrackObject;
class SampleRecord;

struct SampleWalk {
  TrackObject* owner = nullptr;
  lumora::TimeValue time = 0;
  bool groupRuns = false;
  bool started = false;
};

// What one step found. sampleCount is filled only when asked for.
struct SampleStep {
  lumora::TimeValue trackTime = 0;
  lumora::TimeValue mediaTime = 0;
  lumora::TimeValue durationPerSample = 0;  // media time units
  std::int32_t size = 0;
  std::int32_t descriptionIndex = 0;
  std::int32_t sampleCount = 1;
};

// Moves to the next sample; false when there is none. wholeRun reads the run
// that starts there at once; countRun also moves the walk past that run.
// Throws -2009 when the walk stops advancing, and the host's failures.
bool StepSampleWalk(SampleWalk& walk, SampleStep& step, bool wholeRun, bool countRun);

// The next record of the walk (grouped when the walk groups runs), or null at
// the end. The caller owns it.
SampleRecord* NextSampleRecord(SampleWalk& walk);

}  // namespace vrx::model
