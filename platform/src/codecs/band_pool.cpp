#include "codecs/band_pool.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace lumora::platform::codecs {
namespace {

constexpr unsigned kMaxThreads = 4;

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
    next_ = 0;
    count_ = count;
    left_ = count;
    ++generation_;
    start_.notify_all();
    TakeBands(lock);
    done_.wait(lock, [&] { return left_ == 0; });
    work_ = nullptr;
  }

 private:
  BandPool() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned wanted = std::min(cores, kMaxThreads) - 1;
    for (unsigned i = 0; i < wanted; ++i) {
      try {
        std::thread([this] { Help(); }).detach();
        ++helpers_;
      } catch (const std::system_error&) {
        break;  // fewer helpers, or the caller alone
      }
    }
  }

  // Runs bands until none is left to start. Called with the lock held.
  void TakeBands(std::unique_lock<std::mutex>& lock) {
    while (work_ && next_ < count_) {
      const int band = next_++;
      const std::function<void(int)>& work = *work_;
      lock.unlock();
      work(band);
      lock.lock();
      if (--left_ == 0) done_.notify_all();
    }
  }

  void Help() {
    std::unique_lock<std::mutex> lock(mutex_);
    unsigned seen = generation_;
    for (;;) {
      start_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      TakeBands(lock);
    }
  }

  std::mutex runMutex_;  // one run at a time
  std::mutex mutex_;
  std::condition_variable start_, done_;
  const std::function<void(int)>* work_ = nullptr;
  int next_ = 0, count_ = 0, left_ = 0;
  unsigned generation_ = 0;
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
