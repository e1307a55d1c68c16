#include "codecs/band_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/look_before_sleeping.h"

namespace lumora::platform::codecs {
namespace {

// A preview's banded steps take less time with each thread up to about
// eight (each keeping its own rows, below); the Flattener waits for them.
constexpr unsigned kMaxThreads = 8;

// A picture is made in several banded steps one right after another (a
// blur's two resamplings, then the coder's colour conversion and its
// passes): a helper that has finished its bands looks for the next step a
// little before it sleeps, and the caller for its last bands to end.
class BandPool {
 public:
  // Never destroyed: its helpers wait for work until the process ends.
  static BandPool& Instance() {
    static auto* pool = new BandPool;
    return *pool;
  }

  int threads() const { return int(helpers_) + 1; }

  void Run(int count, const std::function<void(int)>& work) {
    std::unique_lock<std::mutex> running(runMutex_, std::try_to_lock);
    if (!running || helpers_ == 0 || count <= 1) {
      for (int band = 0; band < count; ++band) work(band);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    work_ = &work;
    // Each thread's bands are a run of neighbouring ones, the same for the
    // same count: the steps of a picture follow one another in bands of the
    // same rows, so a thread finds most of the rows it reads in its own
    // cache, where the step before left them.
    const int threads = int(helpers_) + 1;
    for (int t = 0; t < threads; ++t) {
      next_[std::size_t(t)] = count * t / threads;
      end_[std::size_t(t)] = count * (t + 1) / threads;
    }
    left_.store(count, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    start_.notify_all();
    TakeBands(lock, 0);
    if (left_.load(std::memory_order_acquire) != 0) {
      lock.unlock();
      LookBeforeSleeping([&] { return left_.load(std::memory_order_acquire) == 0; });
      lock.lock();
      done_.wait(lock, [&] { return left_.load(std::memory_order_acquire) == 0; });
    }
    work_ = nullptr;
  }

 private:
  BandPool() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned wanted = std::min(cores, kMaxThreads) - 1;
    for (unsigned i = 0; i < wanted; ++i) {
      try {
        const int slot = int(helpers_) + 1;
        std::thread([this, slot] { Help(slot); }).detach();
        ++helpers_;
      } catch (const std::system_error&) {
        break;  // fewer helpers, or the caller alone
      }
    }
  }

  // The next band for thread `slot` to run, or -1: its own first, then
  // the last one left of the thread with the most left (one slow to wake).
  // Called with the lock held.
  int NextBand(int slot) {
    if (!work_) return -1;
    if (next_[std::size_t(slot)] < end_[std::size_t(slot)]) return next_[std::size_t(slot)]++;
    int most = -1, left = 0;
    for (int t = 0; t <= int(helpers_); ++t) {
      const int n = end_[std::size_t(t)] - next_[std::size_t(t)];
      if (n > left) {
        left = n;
        most = t;
      }
    }
    return most < 0 ? -1 : --end_[std::size_t(most)];
  }

  // Runs bands until none is left to start. Called with the lock held.
  void TakeBands(std::unique_lock<std::mutex>& lock, int slot) {
    for (int band = NextBand(slot); band >= 0; band = NextBand(slot)) {
      const std::function<void(int)>& work = *work_;
      lock.unlock();
      work(band);
      lock.lock();
      if (left_.fetch_sub(1, std::memory_order_acq_rel) == 1) done_.notify_all();
    }
  }

  void Help(int slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    unsigned seen = generation_.load(std::memory_order_acquire);
    const auto next = [&] { return generation_.load(std::memory_order_acquire) != seen; };
    for (;;) {
      if (!next()) {
        lock.unlock();
        LookBeforeSleeping(next);
        lock.lock();
        start_.wait(lock, next);
      }
      seen = generation_.load(std::memory_order_acquire);
      TakeBands(lock, slot);
    }
  }

  std::mutex runMutex_;  // one run at a time
  std::mutex mutex_;
  std::condition_variable start_, done_;
  const std::function<void(int)>* work_ = nullptr;
  // The bands [next_[t], end_[t]) of thread t (0 the caller) not begun.
  std::array<int, kMaxThreads> next_{}, end_{};
  // Changed under the lock; read without it while looking before sleeping.
  std::atomic<int> left_{0};
  std::atomic<unsigned> generation_{0};
  unsigned helpers_ = 0;
};

}  // namespace

int BandsWorthMaking() {
  constexpr int kBandsPerThread = 3;
  return BandPool::Instance().threads() * kBandsPerThread;
}

void RunInBands(int count, const std::function<void(int band)>& work) {
  BandPool::Instance().Run(count, work);
}

}  // namespace lumora::platform::codecs
