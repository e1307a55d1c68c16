#include "movies/sample_read_ahead.h"

#include <lumora/result_codes.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "core/look_before_sleeping.h"
#include "files/file_changes.h"
#include "files/file_io.h"
#include "memory/blocks.h"
#include "movies/media_files.h"
#include "movies/sample_runs.h"

namespace lumora::platform::movies {
namespace {

// Below this a read is cheaper than handing it to a thread; above it the
// memory held ahead matters more than the time.
constexpr std::size_t kMinBytes = std::size_t(32) << 10;
constexpr std::size_t kMaxBytes = std::size_t(4) << 20;
constexpr std::size_t kMaxBytesAhead = std::size_t(12) << 20;
constexpr std::size_t kRunsAhead = 6;
// Waking the worker costs a few microseconds (more in a virtual machine),
// as much as reading a run: it is woken for several runs at once, or when
// fewer than two of the reader's runs are read or being read (else the
// reader soon finds its next run not begun and reads it itself).
constexpr std::size_t kWakeForRuns = 3;
constexpr std::size_t kKeepReady = 2;
// One worker alone falls behind its reader on a busy machine (its copies
// out of the page cache slow down by half now and then, for a whole split);
// two stay ahead, and a third finds nothing to do.
constexpr unsigned kMaxWorkers = 2;

bool SameTimes(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What the file looked like before a buffer was read: when it still looks
// so, no other process changed it since either.
bool Unchanged(const struct stat& before, const struct stat& now) {
  return before.st_size == now.st_size && SameTimes(before.st_mtim, now.st_mtim) &&
         SameTimes(before.st_ctim, now.st_ctim);
}

struct Job {
  Job(const SampleRead& r, std::uint64_t changeCount) : read(r), changes(changeCount) {
    files::WatchFile(read.file->identity());
  }
  ~Job() {
    std::free(bytes);
    files::UnwatchFile(read.file->identity());
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  bool Matches(const SampleRead& r) const {
    return read.file == r.file && read.offset == r.offset && read.bytes == r.bytes;
  }

  enum class State { kQueued, kRunning, kDone, kFailed };
  const SampleRead read;
  const std::uint64_t changes;  // of watched files, when queued
  // Changed under the worker's lock; read without it while looking.
  std::atomic<State> state{State::kQueued};
  char* bytes = nullptr;  // malloc'd; the worker's while running, then the taker's
  struct stat before {};
};

class Worker {
 public:
  static Worker& Instance() {
    static Worker worker;
    return worker;
  }
  ~Worker() { Stop(); }

  bool enabled() const { return enabled_; }
  std::size_t takenCount() const { return taken_; }

  void SetEnabled(bool on, bool waitForQueued) {
    Stop();
    std::lock_guard<std::mutex> guard(mutex_);
    enabled_ = on;
    waitForQueued_ = waitForQueued;
    stopping_ = false;
    taken_ = 0;
    order_ = SampleOrder();
  }

  bool Take(const SampleRead& read, Handle data) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (jobs_.empty()) return false;
      auto hit = std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& j) {
        return j->read.reader == read.reader && j->Matches(read);
      });
      if (hit != jobs_.end()) job = *hit;
      // The reader's runs foreseen before this one were skipped, and when
      // this one was not foreseen, none of them will be asked for.
      const auto end = job ? hit + 1 : jobs_.end();
      jobs_.erase(std::remove_if(jobs_.begin(), end,
                                 [&](const auto& j) { return j->read.reader == read.reader; }),
                  end);
      if (!job) return false;
      if (job->state == Job::State::kQueued) {
        // Not begun: reading it here costs what reading it ahead would
        // have (tests that want every foreseen run taken read it so).
        if (!waitForQueued_) return false;
        lock.unlock();
        job->state = Read(*job) ? Job::State::kDone : Job::State::kFailed;
      } else {
        // Being read: it soon is, sooner than a sleeping reader would wake.
        const auto finished = [&] {
          const Job::State state = job->state.load();
          return state == Job::State::kDone || state == Job::State::kFailed;
        };
        lock.unlock();
        LookBeforeSleeping(finished);
        lock.lock();
        done_.wait(lock, finished);
      }
    }
    if (job->state != Job::State::kDone) return false;
    // Read as the file was then; the platform has not written it since, and
    // neither (by its size and times) has anyone else.
    struct stat now {};
    if (files::WatchedChangeCount() != job->changes || ::fstat(read.file->fd(), &now) != 0 ||
        !Unchanged(job->before, now))
      return false;
    const auto size = static_cast<BlockSize>(read.bytes);
    if (memory::AdoptBlock(data, job->bytes, size)) {
      job->bytes = nullptr;
    } else {
      // A locked block stays where it is: the bytes are copied into it when
      // it has room, as a read would fill it.
      if (!memory::Resize(data, size)) return false;
      std::memcpy(*data, job->bytes, read.bytes);
    }
    ++taken_;
    return true;
  }

  void Queue(std::vector<SampleRead> reads) {
    if (reads.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    for (const SampleRead& read : reads) {
      const bool queued = std::any_of(jobs_.begin(), jobs_.end(), [&](const auto& j) {
        return j->read.reader == read.reader && j->Matches(read);
      });
      if (queued) continue;
      // Room first from other readers' runs, the oldest first.
      while (BytesAhead() + read.bytes > kMaxBytesAhead) {
        auto other = std::find_if(jobs_.begin(), jobs_.end(),
                                  [&](const auto& j) { return !(j->read.reader == read.reader); });
        if (other == jobs_.end()) break;
        jobs_.erase(other);
      }
      if (BytesAhead() + read.bytes > kMaxBytesAhead) break;
      jobs_.push_back(std::make_shared<Job>(read, files::WatchedChangeCount()));
    }
    if (threads_.empty()) {
      try {
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned workers = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, kMaxWorkers);
        for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        // Fewer threads than wanted do the work; with none to be had, reads
        // go on as they always could.
        if (threads_.empty()) {
          jobs_.clear();
          enabled_ = false;
          return;
        }
      }
    }
    std::size_t waiting = 0, ahead = 0;
    for (const auto& j : jobs_) {
      if (j->state == Job::State::kQueued) ++waiting;
      if (j->read.reader == reads.front().reader && j->state != Job::State::kQueued) ++ahead;
    }
    queuedSoFar_.fetch_add(1, std::memory_order_release);
    if (waiting >= kWakeForRuns || (waiting > 0 && ahead < kKeepReady)) work_.notify_all();
  }

  void Forget(std::uint64_t movie) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(jobs_, [&](const auto& j) { return j->read.reader.movie == movie; });
  }

  void Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    work_.notify_all();
    done_.wait(lock, [&] {
      return stopping_ || std::none_of(jobs_.begin(), jobs_.end(), [](const auto& j) {
               return j->state == Job::State::kQueued || j->state == Job::State::kRunning;
             });
    });
  }

  SampleOrder& order() { return order_; }

 private:
  Worker() : enabled_(std::thread::hardware_concurrency() > 1) {}

  // Called with the lock held.
  std::size_t BytesAhead() const {
    std::size_t bytes = 0;
    for (const auto& j : jobs_) bytes += j->read.bytes;
    return bytes;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      jobs_.clear();
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const auto ready = [&] { return stopping_ || Next() != nullptr; };
      if (!ready()) {
        // The reader queues its next run as it takes one: a worker that
        // looks for it a little is there when it comes, unwoken.
        const unsigned seen = queuedSoFar_.load(std::memory_order_acquire);
        lock.unlock();
        LookBeforeSleeping([&] { return queuedSoFar_.load(std::memory_order_acquire) != seen; });
        lock.lock();
        work_.wait(lock, ready);
      }
      if (stopping_) return;
      std::shared_ptr<Job> job = Next();
      job->state = Job::State::kRunning;
      lock.unlock();
      const bool ok = Read(*job);
      lock.lock();
      job->state = ok ? Job::State::kDone : Job::State::kFailed;
      done_.notify_all();
    }
  }

  // The first queued job. Called with the lock held.
  std::shared_ptr<Job> Next() const {
    for (const auto& j : jobs_)
      if (j->state == Job::State::kQueued) return j;
    return nullptr;
  }

  // On the worker, without the lock: the job is the worker's while running.
  static bool Read(Job& job) {
    if (::fstat(job.read.file->fd(), &job.before) != 0) return false;
    job.bytes = static_cast<char*>(std::malloc(job.read.bytes));
    if (!job.bytes) return false;
    return files::ReadAt(job.read.file->fd(), job.bytes, job.read.bytes, job.read.offset,
                         nullptr) == kNoErr;
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<Job>> jobs_;
  std::vector<std::thread> threads_;
  std::atomic<unsigned> queuedSoFar_{0};  // times runs were queued, read while looking
  bool enabled_;
  bool waitForQueued_ = false;
  bool stopping_ = false;
  std::size_t taken_ = 0;
  SampleOrder order_;  // calling thread only
};

}  // namespace

bool TakeReadAhead(const SampleRead& read, Handle data) {
  Worker& w = Worker::Instance();
  return w.enabled() && read.file && w.Take(read, data);
}

namespace {

void QueueForeseen(Worker& w, const SampleRead& read, const TrackModel& track, std::size_t first,
                   std::size_t count, std::int32_t maxCount, std::int32_t maxSize) {
  const auto& samples = track.media.samples;
  if (!w.enabled() || !read.file || count == 0 || first + count > samples.size()) return;
  const SampleOrder::Shape shape{track.media.handlerType, samples.size()};
  w.order().Note(read.reader, shape, first, first + count);
  if (read.bytes < kMinBytes || read.bytes > kMaxBytes) return;
  const std::uint32_t dataRefIndex = samples[first].dataRefIndex;
  auto spanAt = [&](std::size_t sample, SampleRunSpan* span) {
    return SampleRunAt(track.media, sample, maxCount, maxSize, span) == kNoErr && span->count > 0;
  };
  const auto foreseen = w.order().Foresee(read.reader, kRunsAhead, [&](std::size_t sample) {
    SampleRunSpan span;
    return spanAt(sample, &span) ? sample + span.count : sample;
  });
  std::vector<SampleRead> reads;
  for (std::size_t sample : foreseen) {
    SampleRunSpan span;
    // Runs of another file would need their reference resolved now; those
    // and runs out of bounds end the forecast.
    if (!spanAt(sample, &span) || samples[sample].dataRefIndex != dataRefIndex ||
        span.bytes < kMinBytes || span.bytes > kMaxBytes)
      break;
    reads.push_back(SampleRead{read.reader, read.file, samples[sample].offset, span.bytes});
  }
  w.Queue(std::move(reads));
}

}  // namespace

void ReadAheadAfter(const SampleRead& read, const TrackModel& track, std::size_t first,
                    std::size_t count, std::int32_t maxCount, std::int32_t maxSize) {
  Worker& w = Worker::Instance();
  try {
    QueueForeseen(w, read, track, first, count, maxCount, maxSize);
  } catch (const std::bad_alloc&) {
    // Reading ahead only ever helps: without the memory for it, the next
    // reads read for themselves.
  }
}

void ForgetReadAhead(std::uint64_t movieSerial) {
  Worker& w = Worker::Instance();
  w.order().Forget(movieSerial);
  w.Forget(movieSerial);
}

void SetSampleReadAhead(bool on, bool waitForQueued) {
  Worker::Instance().SetEnabled(on, waitForQueued);
}

std::size_t SamplesTakenAhead() {
  return Worker::Instance().takenCount();
}

void FinishReadAhead() {
  Worker::Instance().Finish();
}

}  // namespace lumora::platform::movies
