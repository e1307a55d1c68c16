/*
 * Holds encoders in one list, held_, and hands them out by place, as idle ones or as the least
 * wanted. Build adds an entry marked as building and queues a job that points at it; a thread in
 * Work, or a caller in Take, then passes that job to RunJob, which codes the frames and clears the
 * mark. One mutex guards the list, the queue and the counters, and is released only while an
 * encoder codes or a thread waits. An entry being built stays in the list until its build ends,
 * because the job uses it through a bare pointer.
 */
#include "compression/encoder_pool.h"

#include <lumora/result_codes.h>

#include <utility>

namespace lumora::platform::compression {
namespace {

// Encoders standing nowhere are kept under this place; no sequence asks for
// it (an empty sequence needs no encoder of its own).
constexpr std::uint64_t kNowhere = 0;

}  // namespace

EncoderPool::EncoderPool(const codecs::EncoderSettings& settings, int width, int height,
                         std::size_t capacity, unsigned workers)
    : settings_(settings),
      width_(width),
      height_(height),
      capacity_(capacity),
      workerCount_(workers) {}

EncoderPool::~EncoderPool() {
  // Clear comes first, so the queue is empty when the threads are told to stop: Work returns only
  // once no job is left.
  Clear();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  jobQueued_.notify_all();
  for (std::thread& t : workers_) t.join();
}

std::size_t EncoderPool::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_.size();
}

long EncoderPool::BuiltFrames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return builtFrames_;
}

std::list<EncoderPool::Held>::iterator EncoderPool::Find(std::uint64_t place, bool building,
                                                         bool started) {
  // `started` matters only for entries being built; for finished ones it is ignored, so an encoder
  // that went through RunJob is found like a parked one.
  for (auto it = held_.begin(); it != held_.end(); ++it)
    if (it->place == place && it->building == building && (!building || it->started == started))
      return it;
  return held_.end();
}

std::size_t EncoderPool::Count(std::uint64_t place) const {
  if (place == kNowhere) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t n = 0;
  for (const Held& h : held_) n += h.place == place ? 1 : 0;
  return n;
}

std::unique_ptr<codecs::Encoder> EncoderPool::Take(std::uint64_t place) {
  if (place == kNowhere) return nullptr;
  std::vector<std::uint8_t> scratch;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    auto it = Find(place, false, false);
    if (it != held_.end()) {
      std::unique_ptr<codecs::Encoder> encoder = std::move(it->encoder);
      held_.erase(it);
      // Fault counting was off if the encoder was built here; it goes back on as the encoder
      // returns to the caller.
      encoder->CountFaults(true);
      return encoder;
    }
    it = Find(place, true, false);
    if (it != held_.end()) {
      // Waiting for a worker to begin it would only take longer.
      for (auto job = jobs_.begin(); job != jobs_.end(); ++job)
        if (job->held == &*it) {
          Job taken = std::move(*job);
          jobs_.erase(job);
          RunJob(std::move(taken), lock, &scratch);
          break;
        }
      // RunJob let go of the lock while coding, so `it` may be stale, and a failed build has
      // erased its entry: the search starts over.
      continue;
    }
    if (Find(place, true, true) == held_.end()) return nullptr;
    jobDone_.wait(lock);
  }
}

std::list<EncoderPool::Held>::iterator EncoderPool::LeastWanted() {
  // Idle encoders first, then the deepest places, oldest first.
  auto chosen = held_.end();
  // Walks from the back, where the oldest entries are, and replaces the choice only for a greater
  // depth, so a tie keeps the older one: with depths 2, 5, 5 from the front, the last 5 is chosen.
  for (auto it = held_.end(); it != held_.begin();) {
    --it;
    if (it->building) continue;
    if (it->place == kNowhere) return it;
    if (chosen == held_.end() || it->depth > chosen->depth) chosen = it;
  }
  return chosen;
}

void EncoderPool::DropKey(std::uint64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Builds no worker has begun are dropped with them.
  for (auto job = jobs_.begin(); job != jobs_.end();)
    if (job->held->key == key) {
      // Clearing the mark lets the loop below erase the entry, whose job is gone. Builds already
      // begun keep theirs and stay, as a thread is still using them.
      job->held->building = false;
      job = jobs_.erase(job);
    } else {
      ++job;
    }
  for (auto it = held_.begin(); it != held_.end();)
    it = (!it->building && it->place != kNowhere && it->key == key) ? held_.erase(it) : ++it;
}

void EncoderPool::Park(std::uint64_t place, std::uint64_t key, std::size_t depth,
                       std::size_t copies, std::unique_ptr<codecs::Encoder> encoder) {
  if (!encoder) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t there = 0;
  // Counted here because Count takes the mutex itself and would deadlock under this lock. Encoders
  // still being built at the place count too.
  for (const Held& h : held_) there += (place != kNowhere && h.place == place) ? 1 : 0;
  if (place != kNowhere && there < copies) {
    held_.push_front({place, key, depth, std::move(encoder), false, false});
  } else {
    // Enough encoders stand there already: this one is only worth its
    // opening, and goes first when one is wanted.
    held_.push_back({kNowhere, 0, 0, std::move(encoder), false, false});
  }
  while (held_.size() > capacity_) {
    auto it = LeastWanted();
    if (it == held_.end()) break;  // all being built
    held_.erase(it);
  }
}

std::unique_ptr<codecs::Encoder> EncoderPool::Spare() {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = LeastWanted();
  if (it == held_.end()) return nullptr;
  std::unique_ptr<codecs::Encoder> encoder = std::move(it->encoder);
  held_.erase(it);
  encoder->CountFaults(true);
  return encoder;
}

std::unique_ptr<codecs::Encoder> EncoderPool::Idle() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = held_.begin(); it != held_.end(); ++it)
    if (!it->building && it->place == kNowhere) {
      std::unique_ptr<codecs::Encoder> encoder = std::move(it->encoder);
      held_.erase(it);
      encoder->CountFaults(true);
      return encoder;
    }
  return nullptr;
}

bool EncoderPool::Build(std::uint64_t place, std::uint64_t key, std::vector<ReplayStep> steps,
                        std::unique_ptr<codecs::Encoder> encoder) {
  if (place == kNowhere || workerCount_ == 0) return false;
  for (const ReplayStep& s : steps)
    if (!s.pixels) return false;
  if (encoder) encoder->CountFaults(false);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A refusal destroys `encoder`, which this call owns by now. Entries being built take up
    // capacity like parked ones.
    if (held_.size() >= capacity_) return false;
    const std::size_t depth = steps.size();
    held_.push_front({place, key, depth, std::move(encoder), true, false});
    // The pointer stays valid while other entries come and go, since a std::list never moves its
    // elements.
    jobs_.push_back({&held_.front(), std::move(steps)});
    // Threads start with the first accepted build, so a pool that never builds has none.
    if (workers_.empty())
      for (unsigned i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { Work(); });
  }
  jobQueued_.notify_one();
  return true;
}

void EncoderPool::Clear() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Queued builds go before the wait: their entries are marked as building too, and the wait would
  // otherwise last until they had been coded.
  for (const Job& job : jobs_)
    for (auto it = held_.begin(); it != held_.end(); ++it)
      if (&*it == job.held) {
        held_.erase(it);
        break;
      }
  jobs_.clear();
  for (;;) {
    bool building = false;
    for (const Held& h : held_) building = building || h.building;
    if (!building) break;
    jobDone_.wait(lock);
  }
  held_.clear();
}

bool EncoderPool::Run(codecs::Encoder* encoder, const std::vector<ReplayStep>& steps,
                      std::vector<std::uint8_t>* scratch, long* coded) {
  for (const ReplayStep& s : steps) {
    bool key = false;
    const codecs::Picture& frame = s.pixels->picture;
    const OSErr err = s.quantizer ? encoder->EncodeAt(frame, *s.quantizer, scratch, &key)
                                  : encoder->Encode(frame, false, scratch, &key);
    // Counted before the result is checked, so a frame that fails is included.
    ++*coded;
    if (err != kNoErr) return false;
  }
  return true;
}

void EncoderPool::RunJob(Job job, std::unique_lock<std::mutex>& lock,
                         std::vector<std::uint8_t>* scratch) {
  // Called with the lock held and returns with it held. From here Take waits for this build
  // instead of running it itself.
  job.held->started = true;
  codecs::Encoder* encoder = job.held->encoder.get();
  lock.unlock();

  std::unique_ptr<codecs::Encoder> opened;
  bool ok = true;
  if (!encoder) {
    ok = codecs::Encoder::Open(settings_, width_, height_, &opened) == kNoErr;
    if (ok) {
      opened->CountFaults(false);
      encoder = opened.get();
    }
  } else {
    // A reused encoder must forget its earlier frames, or it would not stand at the place the
    // steps lead to.
    ok = encoder->Restart() == kNoErr;
  }
  long coded = 0;
  ok = ok && Run(encoder, job.steps, scratch, &coded);

  lock.lock();
  // A newly opened encoder enters the shared entry only under the lock; if its build failed, it is
  // destroyed with the entry below.
  if (opened) job.held->encoder = std::move(opened);
  builtFrames_ += coded;
  job.held->building = false;
  if (!ok)
    for (auto it = held_.begin(); it != held_.end(); ++it)
      if (&*it == job.held) {
        held_.erase(it);
        break;
      }
  // Wakes both kinds of waiter, Take for one place and Clear for all builds, after failures as
  // well, so that Take can return null.
  jobDone_.notify_all();
}

void EncoderPool::Work() {
  // One buffer per thread, reused from job to job; the coded bytes are not kept, only the state
  // the encoder reaches.
  std::vector<std::uint8_t> scratch;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    jobQueued_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    RunJob(std::move(job), lock, &scratch);
  }
}

}  // namespace lumora::platform::compression
