#include "files/gathered_writes.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "files/file_io.h"

namespace lumora::platform::files {

// What a file's gathered writes share with the writing thread: the windows
// not in use, how many are being written, and the first failure among them.
struct GatheredWrites::Shared {
  std::mutex mutex;
  std::condition_variable returned;
  std::vector<std::unique_ptr<char[]>> spare;
  int writing = 0;
  OSErr failure = kNoErr;
};

namespace {

// A file's windows: the one gathering, those being written and the spare
// ones. Three let the caller fill one while the kernel takes another, with
// one to spare for a write that is slow for a moment.
constexpr std::size_t kWindowsPerFile = 3;

struct FullWindow {
  std::shared_ptr<GatheredWrites::Shared> owner;
  std::unique_ptr<char[]> bytes;
  std::size_t begin = 0;  // the run is bytes[begin, begin + size)
  std::size_t size = 0;
  int fd = -1;
  std::int64_t offset = 0;
};

// One thread writes the full windows of every file, in the order they
// came (a file's writes reach it in turn, and the kernel takes one file's
// writes one at a time anyway).
class WindowWriter {
 public:
  // Null where a thread gains nothing (one processor) or none can be had.
  static WindowWriter* Instance() {
    static WindowWriter* const writer = Start();
    return writer;
  }

  void Queue(FullWindow window) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      windows_.push_back(std::move(window));
    }
    more_.notify_one();
  }

 private:
  // Never destroyed: a process that ends with a file open writes its runs
  // while exiting, through this thread.
  static WindowWriter* Start() {
    if (std::thread::hardware_concurrency() < 2) return nullptr;
    auto* writer = new (std::nothrow) WindowWriter;
    if (!writer) return nullptr;
    try {
      std::thread([writer] { writer->Run(); }).detach();
    } catch (const std::system_error&) {
      delete writer;
      return nullptr;
    }
    return writer;
  }

  [[noreturn]] void Run() {
    for (;;) {
      FullWindow window;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        more_.wait(lock, [&] { return !windows_.empty(); });
        window = std::move(windows_.front());
        windows_.pop_front();
      }
      const OSErr err = WriteAllAt(window.fd, window.bytes.get() + window.begin, window.size,
                                   window.offset, nullptr);
      GatheredWrites::Shared& owner = *window.owner;
      {
        std::lock_guard<std::mutex> guard(owner.mutex);
        owner.spare.push_back(std::move(window.bytes));
        --owner.writing;
        if (err && !owner.failure) owner.failure = err;
      }
      owner.returned.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable more_;
  std::deque<FullWindow> windows_;
};

}  // namespace

GatheredWrites::~GatheredWrites() {
  if (!shared_) return;
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->returned.wait(lock, [&] { return shared_->writing == 0; });
}

std::unique_ptr<GatheredWrites> GatheredWrites::Make() {
  std::unique_ptr<GatheredWrites> gathered(new (std::nothrow) GatheredWrites);
  if (!gathered) return nullptr;
  gathered->bytes_.reset(new (std::nothrow) char[kWindow]);
  if (!gathered->bytes_) return nullptr;
  // Without a writing thread (or the memory to share with it) the runs are
  // written here, as they come.
  if (WindowWriter::Instance()) {
    try {
      gathered->shared_ = std::make_shared<Shared>();
    } catch (const std::bad_alloc&) {
    }
  }
  return gathered;
}

OSErr GatheredWrites::TakeFailure() {
  if (!shared_) return kNoErr;
  std::lock_guard<std::mutex> guard(shared_->mutex);
  const OSErr err = shared_->failure;
  shared_->failure = kNoErr;
  return err;
}

OSErr GatheredWrites::NextWindow(int fd, std::size_t runStart, std::size_t runSize,
                                 std::int64_t at) {
  std::unique_ptr<char[]> next;
  if (shared_) {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    // The windows in use: this full one, those being written, and the next.
    shared_->returned.wait(lock, [&] {
      return !shared_->spare.empty() || std::size_t(shared_->writing) + 2 <= kWindowsPerFile;
    });
    if (!shared_->spare.empty()) {
      next = std::move(shared_->spare.back());
      shared_->spare.pop_back();
    }
  }
  if (shared_ && !next) next.reset(new (std::nothrow) char[kWindow]);
  if (!next) return WriteAllAt(fd, bytes_.get() + runStart, runSize, at, nullptr);
  {
    std::lock_guard<std::mutex> guard(shared_->mutex);
    ++shared_->writing;
  }
  handedEnd_ = std::max(handedEnd_, at + std::int64_t(runSize));
  WindowWriter::Instance()->Queue(
      FullWindow{shared_, std::move(bytes_), runStart, runSize, fd, at});
  bytes_ = std::move(next);
  return kNoErr;
}

OSErr GatheredWrites::Add(int fd, std::int64_t offset, const void* data, std::size_t size) {
  if (HasRun() && offset != end_) {
    if (OSErr err = Flush(fd)) return err;
  }
  if (OSErr err = TakeFailure()) return err;
  if (!HasRun()) {
    window_ = offset - offset % std::int64_t(kWindow);
    start_ = end_ = offset;
  }
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const std::size_t room = std::size_t(window_ + std::int64_t(kWindow) - end_);
    const std::size_t part = std::min(size, room);
    std::memcpy(bytes_.get() + (end_ - window_), p, part);
    end_ += std::int64_t(part);
    p += part;
    size -= part;
    if (part < room) break;
    // The run reaches the end of its window.
    const std::int64_t at = start_;
    const auto runStart = std::size_t(start_ - window_);
    const auto runSize = std::size_t(end_ - start_);
    window_ = start_ = end_;
    if (OSErr err = NextWindow(fd, runStart, runSize, at)) return err;
  }
  return kNoErr;
}

OSErr GatheredWrites::Flush(int fd) {
  OSErr err = kNoErr;
  if (shared_) {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->returned.wait(lock, [&] { return shared_->writing == 0; });
    err = shared_->failure;
    shared_->failure = kNoErr;
  }
  handedEnd_ = 0;
  if (!HasRun()) return err;
  const std::int64_t at = start_;
  const std::size_t size = std::size_t(end_ - start_);
  start_ = end_;
  const OSErr last = WriteAllAt(fd, bytes_.get() + (at - window_), size, at, nullptr);
  return err ? err : last;
}

}  // namespace lumora::platform::files
