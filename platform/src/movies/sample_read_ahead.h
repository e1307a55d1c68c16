// Samples read ahead. After each read of a media's sample data, the runs of
// samples its reader is foreseen to ask for next (sample_order.h) are read
// from their file by worker threads, into buffers of their own. A read that
// asks for exactly the bytes of such a buffer (the same open file, offset
// and size), when the platform changed no watched file since the buffer was
// queued and the file's size and times are what they were before it was
// read, gets the buffer as its handle's block (an unlocked handle may move)
// or a copy of it (a locked one) instead of reading. Anything else is read
// as before.
//
// The workers touch nothing of the platform's state: they read through the
// movie's shared descriptor into memory of its own and counts no fault-hook
// calls (reading samples counts none either). A few runs and a few
// megabytes are read ahead at most; runs too small to be worth a thread's
// help, or too large for the memory, are not.
#pragma once

#include <lumora/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "movies/model.h"
#include "movies/sample_order.h"

namespace lumora::platform::movies {

class MediaFile;
class MovieInstance;

struct SampleRead {
  SampleOrder::Reader reader;
  std::shared_ptr<const MediaFile> file;
  std::int64_t offset = 0;
  std::size_t bytes = 0;
};

// Fills `data` with the bytes of `read` when they were read ahead (the
// handle then holds exactly them); false, and nothing changed, otherwise.
bool TakeReadAhead(const SampleRead& read, Handle data);

// After a read of the run [first, first + count) of the track's samples,
// with these limits of the request: queues the runs foreseen next.
void ReadAheadAfter(const SampleRead& read, const TrackModel& track, std::size_t first,
                    std::size_t count, std::int32_t maxCount, std::int32_t maxSize);

// Drops what was read ahead for a movie that is gone.
void ForgetReadAhead(std::uint64_t movieSerial);

// Turns reading ahead on or off (on by default when the machine has more
// than one processor); either waits for the workers and drops what they read
// and what was learnt of the readers' orders. For
// tests: `waitForQueued` makes a read wait for its run even when no worker
// has begun it, so that every foreseen run is taken; SamplesTakenAhead
// counts the reads that took one since.
void SetSampleReadAhead(bool on, bool waitForQueued = false);
std::size_t SamplesTakenAhead();
// Waits until the workers have read every run queued so far (for tests).
void FinishReadAhead();

}  // namespace lumora::platform::movies
