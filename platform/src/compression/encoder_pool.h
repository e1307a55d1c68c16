// Encoders of one sequence coder that stand at known places of earlier
// sequences, so that a sequence which goes on from such a place codes its new
// frame at once instead of coding again every frame before it.
//
// A place is what the sequence coder names the frames coded since a key by
// (their pixels and quantizers, in order). An encoder stands at a place when
// it coded exactly those frames since its last restart; since the encoders
// of a coder share their settings, two encoders at one place code the next
// frame byte for byte alike. Encoders get here when a sequence ends (parked
// where they stand) or are built here on worker threads: an encoder restarted
// and given the frames of a place again, while the caller codes on, because
// the caller's own encoder just moved on from that place and a later
// sequence may want it again.
//
// The workers touch nothing but the encoders and frames handed to them, and
// their encoders count no fault-hook calls.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "codecs/encoder.h"
#include "codecs/pixels.h"

namespace lumora::platform::compression {

// One frame to give an encoder again: its pixels in the codec's form and the
// quantizer it was coded at (none: the encoder chose).
struct ReplayStep {
  std::shared_ptr<const codecs::OwnedPicture> pixels;
  std::optional<double> quantizer;
};

class EncoderPool {
 public:
  // Encoders of these settings and this size; at most `capacity` are held
  // (parked, being built or idle); `workers` threads build (0: nothing is
  // built, Build refuses).
  EncoderPool(const codecs::EncoderSettings& settings, int width, int height, std::size_t capacity,
              unsigned workers);
  ~EncoderPool();
  EncoderPool(const EncoderPool&) = delete;
  EncoderPool& operator=(const EncoderPool&) = delete;

  std::size_t Capacity() const { return capacity_; }
  bool Builds() const { return workerCount_ > 0; }
  // Encoders held now.
  std::size_t Size() const;

  // An encoder standing at `place`: one built already, else one whose build
  // no worker has begun (built on the calling thread), else one being built
  // (waited for); null when none is held or its building failed.
  std::unique_ptr<codecs::Encoder> Take(std::uint64_t place);
  // The encoders standing (or being built) at `place`.
  std::size_t Count(std::uint64_t place) const;
  // Keeps an encoder standing at `place`, `depth` frames after the key
  // `key` (as idle when `copies` stand there already); past the capacity
  // the least wanted ones go: the deepest places
  // (the views farthest from their key are the ones least often gone on
  // from), among them the ones parked longest ago.
  void Park(std::uint64_t place, std::uint64_t key, std::size_t depth, std::size_t copies,
            std::unique_ptr<codecs::Encoder> encoder);
  // The encoder of the least wanted place; null when every encoder held is
  // being built.
  std::unique_ptr<codecs::Encoder> Spare();
  // Drops the encoders standing after `key` (its block is done).
  void DropKey(std::uint64_t key);
  // An encoder standing nowhere anyone asks for, or null.
  std::unique_ptr<codecs::Encoder> Idle();

  // Restarts `encoder` on a worker (or opens one there, when null) and gives
  // it `steps` in order, so that it then stands at `place`. False (and the
  // encoder dropped) when nothing is built or the pool is full.
  bool Build(std::uint64_t place, std::uint64_t key, std::vector<ReplayStep> steps,
             std::unique_ptr<codecs::Encoder> encoder);

  // Drops every encoder, after the builds under way finished.
  void Clear();

  // Frames coded by the workers so far (for tests and benchmarks).
  long BuiltFrames() const;

 private:
  struct Held {
    std::uint64_t place = 0;
    std::uint64_t key = 0;
    std::size_t depth = 0;
    std::unique_ptr<codecs::Encoder> encoder;
    bool building = false;
    bool started = false;  // a worker (or a Take) is on it
  };
  struct Job {
    Held* held = nullptr;
    std::vector<ReplayStep> steps;
  };
  static bool Run(codecs::Encoder* encoder, const std::vector<ReplayStep>& steps,
                  std::vector<std::uint8_t>* scratch, long* coded);

  void Work();
  // Builds the job's encoder (without the lock) and records the outcome.
  void RunJob(Job job, std::unique_lock<std::mutex>& lock, std::vector<std::uint8_t>* scratch);
  std::list<Held>::iterator Find(std::uint64_t place, bool building, bool started);
  // The least wanted encoder that is not being built, or end().
  std::list<Held>::iterator LeastWanted();

  const codecs::EncoderSettings settings_;
  const int width_, height_;
  const std::size_t capacity_;
  const unsigned workerCount_;
  mutable std::mutex mutex_;
  std::condition_variable jobQueued_;
  std::condition_variable jobDone_;
  std::list<Held> held_;  // newest first
  std::deque<Job> jobs_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
  long builtFrames_ = 0;
};

}  // namespace lumora::platform::compression
