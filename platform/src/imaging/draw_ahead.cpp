#include "imaging/draw_ahead.h"

#include <fcntl.h>
#include <lumora/result_codes.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "codecs/decoder.h"
#include "core/look_before_sleeping.h"
#include "imaging/sample_files.h"
#include "movies/movie_objects.h"

namespace lumora::platform::imaging {
namespace {

constexpr std::int32_t kAhead = 24;  // samples queued past the one drawn
// Samples of another media queued when a track's last ones are (Continue):
// as many as the track has (the next movie is probably of its kind), at
// most this many.
constexpr std::size_t kMaxContinued = 1024;
constexpr std::size_t kMaxSampleBytes = 4u << 20;   // bigger samples are not read ahead
constexpr std::int64_t kMaxScaledPixels = 1 << 20;  // nor scaled to bigger tiles
// Three workers keep ahead of a preview's drawing; more draw the next
// node's tiles at the same time as the blur's and the coder's bands and the
// writing of the samples, and slow those down more than they gain.
constexpr unsigned kMaxWorkers = 3;
constexpr std::size_t kSpareBuffers = 2 * kAhead;
// What the queued tiles may hold in all, and the buffers kept for the next
// ones, so that large tiles do not raise the peak memory much: fewer of them
// are read ahead.
constexpr std::size_t kMaxAheadBytes = 8u << 20;
constexpr std::size_t kMaxSpareBytes = 4u << 20;

// Types whose every image decodes alone, so that a decoder of its own gives
// the pixels the drawing decoder would.
bool StandsAlone(OSType type) {
  return type == FourCharCode("raw ") || type == FourCharCode("WRAW") ||
         type == FourCharCode("jpeg") || type == FourCharCode("png ");
}

struct Job {
  enum class State { kQueued, kRunning, kDone, kFailed };
  Media media = nullptr;
  std::int32_t number = 0;
  std::string path;
  std::int64_t offset = 0;
  std::uint32_t size = 0;
  codecs::DescriptionInfo description;
  std::vector<std::uint8_t> key;
  DrawShape shape;  // changed only while queued
  // Queued as the samples of another media that follow the ones drawn; its
  // read bytes are let go once scaled (only its file location is matched).
  bool continued = false;
  bool bytesLetGo = false;  // the worker's lock
  // Changed under the pool's lock; read without it while looking.
  std::atomic<State> state{State::kQueued};
  SampleBytes data;
  FileState file;  // the file as the data was read
  codecs::OwnedPicture scaled;
};

// The sizes the last tiles were drawn to, by sample number, and the size a
// coming tile is likely drawn to: tiles mapped onto rows or columns of
// uneven sizes take sizes in a repeating pattern (62, 63, 62, 63 ...).
class ShapeHistory {
 public:
  void Clear() { drawn_.clear(); }
  bool Empty() const { return drawn_.empty(); }

  void Add(std::int32_t number, const DrawShape& shape) {
    if (!drawn_.empty() && number != drawn_.back().first + 1) drawn_.clear();
    drawn_.emplace_back(number, shape);
    if (drawn_.size() > kKept) drawn_.pop_front();
    period_ = 1;
    while (period_ < kMaxPeriod && !Repeats(period_)) ++period_;
  }

  // The shape of the tile `period` before, as far back as needed to reach
  // one drawn (the period is the shortest of up to kMaxPeriod that the
  // kept draws repeat, else kMaxPeriod); the last one drawn when the
  // history does not reach back to it.
  DrawShape Predict(std::int32_t number) const {
    const std::int32_t last = drawn_.back().first;
    const std::int32_t steps = (number - last + period_ - 1) / period_;
    const std::int32_t from = number - steps * period_;
    const std::int32_t first = drawn_.front().first;
    if (from < first || from > last) return drawn_.back().second;
    return drawn_[std::size_t(from - first)].second;
  }

 private:
  static constexpr std::size_t kKept = 24;
  static constexpr std::int32_t kMaxPeriod = 8;

  bool Repeats(std::int32_t period) const {
    for (std::size_t i = std::size_t(period); i < drawn_.size(); ++i)
      if (!(drawn_[i].second == drawn_[i - std::size_t(period)].second)) return false;
    return true;
  }

  std::deque<std::pair<std::int32_t, DrawShape>> drawn_;  // consecutive sample numbers
  std::int32_t period_ = 1;
};

// What one worker keeps between jobs: the decoder of the last description.
struct WorkerTools {
  std::vector<std::uint8_t> key;
  std::unique_ptr<codecs::Decoder> decoder;
  codecs::Scaler scaler;
};

bool Run(Job& job, WorkerTools& tools) {
  if (ReadFileBytes(job.path, job.offset, job.size, &job.data, &job.file) != kNoErr) return false;
  if (!tools.decoder || tools.key != job.key) {
    tools.decoder.reset();
    if (codecs::Decoder::Open(job.description, &tools.decoder) != kNoErr) return false;
    tools.key = job.key;
  }
  codecs::Picture image;
  if (tools.decoder->DecodeAhead(job.data.data(), job.data.size(), &image) != kNoErr) {
    tools.decoder.reset();
    return false;
  }
  const DrawShape& s = job.shape;
  if (image.width != s.sourceWidth || image.height != s.sourceHeight) return false;
  if (!job.scaled.Allocate(s.width, s.height, AV_PIX_FMT_ARGB)) return false;
  return tools.scaler.Scale(image, job.scaled.picture, s.flags) == kNoErr;
}

class Pool {
 public:
  static Pool& Instance() {
    static Pool pool;
    return pool;
  }
  ~Pool() { Stop(); }

  bool enabled() const { return enabled_; }

  void SetEnabled(bool on, bool waitForQueued) {
    Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    enabled_ = on;
    waitForQueued_ = waitForQueued;
    stopping_ = false;
    takenCount_ = 0;
  }

  std::size_t takenCount() const { return takenCount_; }

  // A draw, taken as the draw of the last picture's sample; the tiles not
  // begun yet follow what it tells of the pattern.
  void Note(const std::vector<std::uint8_t>& key, const DrawShape& shape) {
    if (key != lastKey_) {
      lastKey_ = key;
      history_.Clear();
    }
    // Only a draw the pattern did not foresee changes what is queued.
    const bool foreseen = !history_.Empty() && history_.Predict(pictureNumber_) == shape;
    history_.Add(pictureNumber_, shape);
    if (foreseen) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& job : jobs_)
      if (job->state == Job::State::kQueued && job->key == key) {
        const DrawShape predicted = history_.Predict(job->number);
        if (predicted.sourceWidth == job->shape.sourceWidth &&
            predicted.sourceHeight == job->shape.sourceHeight)
          job->shape = predicted;
      }
  }

  void After(Media media, std::int32_t number, const codecs::DescriptionInfo& description) {
    pictureNumber_ = number;
    if (!enabled_) return;
    const std::vector<std::uint8_t> key = DescriptionKey(description);
    const bool known = key == lastKey_ && !history_.Empty();
    auto access = movies::LookupMedia(media);
    if (!access || !StandsAlone(description.head.cType)) return;
    const auto& samples = access->track->media.samples;
    if (number < 1 || std::size_t(number) > samples.size()) return;
    const movies::SampleModel& current = samples[std::size_t(number) - 1];

    std::unique_lock<std::mutex> lock(mutex_);
    // The job of this sample is the one its draw may take (it stays queued
    // for the workers until then); those before it were passed over.
    expected_.reset();
    Adopt(media, *access, number);
    // Jobs after this sample that do not follow on from it were queued for
    // draws before it (the track drawn again from its start, or a media of
    // a movie gone that had this one's address): none of them is drawn next.
    const bool restarted =
        !jobs_.empty() && jobs_.front()->media == media && jobs_.front()->number > number;
    while (!jobs_.empty() &&
           (restarted || jobs_.front()->media != media || jobs_.front()->number < number)) {
      Drop(std::move(jobs_.front()));  // a running one ends in its worker's hands
      jobs_.pop_front();
    }
    if (!jobs_.empty() && jobs_.front()->number == number) expected_ = jobs_.front();
    if (!known) return;
    std::int32_t next = number + 1;
    if (!jobs_.empty()) next = std::max(next, jobs_.back()->number + 1);
    // The queue is topped up half of it at a time, with one wake of the
    // workers: each wake costs the drawing thread a system call.
    if (next - number - 1 >= kAhead / 2) return;
    bool added = false;
    for (; next <= number + kAhead && std::size_t(next) <= samples.size(); ++next) {
      const movies::SampleModel& s = samples[std::size_t(next) - 1];
      if (!s.sync || s.descriptionIndex != current.descriptionIndex || s.size == 0 ||
          s.size > kMaxSampleBytes)
        break;
      const DrawShape shape = history_.Predict(next);
      if (shape.sourceWidth != description.head.width ||
          shape.sourceHeight != description.head.height ||
          std::int64_t{shape.width} * shape.height > kMaxScaledPixels)
        break;
      if (QueuedBytes() + BytesOf(s.size, shape) > kMaxAheadBytes) break;
      std::string path;
      if (!ResolveSampleFile(media, *access->movie, *access->track, s.dataRefIndex, &path)) break;
      Queue(media, next, std::move(path), s, description, key, shape, false);
      added = true;
    }
    if (std::size_t(next) > samples.size() && next <= number + kAhead)
      added |= Continue(media, *access, key, description);
    if (added) work_.notify_all();
    StartWorkers();
  }

  // Queues the tile of sample `number` of `media`. Called with the lock held.
  void Queue(Media media, std::int32_t number, std::string path, const movies::SampleModel& sample,
             const codecs::DescriptionInfo& description, const std::vector<std::uint8_t>& key,
             const DrawShape& shape, bool continued) {
    auto job = std::make_shared<Job>();
    job->media = media;
    job->number = number;
    job->path = std::move(path);
    job->offset = sample.offset;
    job->size = sample.size;
    job->description = description;
    job->description.head.dataSize = static_cast<std::int32_t>(sample.size);
    job->key = key;
    job->shape = shape;
    job->continued = continued;
    jobs_.push_back(std::move(job));
  }

  // A track's last samples are queued: the samples that follow them in the
  // file, as another live movie's media has them, are likely drawn next
  // (the nodes of a tour cut out one after the other, each into a movie of
  // its own whose media refers to the tour's samples). They are queued as
  // that media's, and drawn while the caller does other work. Called with
  // the lock held; true when some were queued.
  bool Continue(Media media, const movies::TrackAccess& access,
                const std::vector<std::uint8_t>& key, const codecs::DescriptionInfo& description) {
    // Looked for once per track: its last draws would each look again.
    if (searched_ == std::make_pair(access.movie->serial, access.track->id)) return false;
    searched_ = {access.movie->serial, access.track->id};
    const auto& samples = access.track->media.samples;
    const movies::SampleModel& last = samples.back();
    std::string lastPath;
    if (last.descriptionIndex == 0 ||
        last.descriptionIndex > access.track->media.sampleDescriptions.size() ||
        !ResolveSampleFile(media, *access.movie, *access.track, last.dataRefIndex, &lastPath))
      return false;
    const movies::Bytes& lastDescription =
        access.track->media.sampleDescriptions[last.descriptionIndex - 1];
    for (movies::MovieInstance* movie : movies::LiveMovies()) {
      if (movie == access.movie) continue;
      for (movies::TrackModel& track : movie->model.tracks) {
        const auto& theirs = track.media.samples;
        const auto at =
            std::find_if(theirs.begin(), theirs.end(), [&](const movies::SampleModel& t) {
              return t.offset == last.offset && t.size == last.size;
            });
        if (at == theirs.end() || at + 1 == theirs.end() || at->descriptionIndex == 0 ||
            at->descriptionIndex > track.media.sampleDescriptions.size() ||
            !SameDescription(track.media.sampleDescriptions[at->descriptionIndex - 1],
                             lastDescription))
          continue;
        const Media other = movie->MediaHandleFor(track.id);
        std::string path;
        if (!ResolveSampleFile(other, *movie, track, at->dataRefIndex, &path) || path != lastPath)
          continue;
        const std::size_t first = std::size_t(at - theirs.begin()) + 1;
        std::int32_t predicted = std::int32_t(samples.size()) + 1;
        bool queued = false;
        const std::size_t end = first + std::min(samples.size(), kMaxContinued);
        for (std::size_t i = first; i < theirs.size() && i < end; ++i, ++predicted) {
          const movies::SampleModel& t = theirs[i];
          const DrawShape shape = history_.Predict(predicted);
          if (!t.sync || t.descriptionIndex != at->descriptionIndex ||
              t.dataRefIndex != at->dataRefIndex || t.size == 0 || t.size > kMaxSampleBytes ||
              shape.sourceWidth != description.head.width ||
              shape.sourceHeight != description.head.height ||
              std::int64_t{shape.width} * shape.height > kMaxScaledPixels ||
              QueuedBytes() + BytesOf(t.size, shape, true) > kMaxAheadBytes)
            break;
          Queue(other, std::int32_t(i + 1), path, t, description, key, shape, true);
          queued = true;
        }
        return queued;
      }
    }
    return false;
  }

  // Jobs queued by Continue become this media's when their samples are the
  // ones this media has from `number` on (the next node's movie is drawn);
  // the jobs before them are dropped as passed over. Called with the lock
  // held.
  void Adopt(Media media, const movies::TrackAccess& access, std::int32_t number) {
    auto from =
        std::find_if(jobs_.begin(), jobs_.end(), [](const auto& j) { return j->continued; });
    if (from == jobs_.end() ||
        std::any_of(jobs_.begin(), from, [&](const auto& j) { return j->media == media; }))
      return;
    const auto& samples = access.track->media.samples;
    std::string path;
    std::size_t k = std::size_t(number);
    for (auto it = from; it != jobs_.end(); ++it) {
      const std::shared_ptr<Job>& job = *it;
      if (!job->continued || k > samples.size()) break;
      const movies::SampleModel& s = samples[k - 1];
      if (job->offset != s.offset || job->size != s.size ||
          !ResolveSampleFile(media, *access.movie, *access.track, s.dataRefIndex, &path) ||
          job->path != path)
        break;
      job->media = media;
      job->number = std::int32_t(k++);
      job->continued = false;
    }
  }

  // Sample descriptions that differ only in their data reference index.
  static bool SameDescription(const movies::Bytes& a, const movies::Bytes& b) {
    constexpr std::size_t kDataRefAt = 14, kDataRefSize = 2;
    return a.size() == b.size() && a.size() >= kDataRefAt + kDataRefSize &&
           std::equal(a.begin(), a.begin() + kDataRefAt, b.begin()) &&
           std::equal(a.begin() + kDataRefAt + kDataRefSize, a.end(),
                      b.begin() + kDataRefAt + kDataRefSize);
  }

  const codecs::Picture* Take(const std::vector<std::uint8_t>& key, const std::uint8_t* data,
                              std::size_t size, const DrawShape& shape) {
    std::unique_lock<std::mutex> lock(mutex_);
    Drop(std::move(taken_));
    std::shared_ptr<Job> job = std::move(expected_);
    expected_.reset();
    if (!job || job->size != size || job->key != key || !(job->shape == shape)) return nullptr;
    if (job->state == Job::State::kQueued && !waitForQueued_) {
      job->state = Job::State::kFailed;  // not begun: drawn here instead, and by no worker
      return nullptr;
    }
    WaitFor(lock, *job);
    if (job->state != Job::State::kDone || job->data.size() != size ||
        std::memcmp(job->data.data(), data, size) != 0) {
      Drop(std::move(job));
      return nullptr;
    }
    taken_ = std::move(job);
    ++takenCount_;
    return &taken_->scaled.picture;
  }

  // Waits for a job that a worker has begun (or that is queued, for the
  // tests that wait for every tile): a tile is soon drawn, sooner than a
  // sleeping caller would wake.
  void WaitFor(std::unique_lock<std::mutex>& lock, const Job& job) {
    const auto finished = [&] {
      const Job::State state = job.state.load();
      return state == Job::State::kDone || state == Job::State::kFailed;
    };
    if (finished()) return;
    lock.unlock();
    LookBeforeSleeping(finished);
    lock.lock();
    done_.wait(lock, finished);
  }

  // The same for a sample in a file: the tile of that file, offset and size,
  // when the file is still the one it was read from and has not changed
  // since (its bytes are then the same).
  const codecs::Picture* TakeSample(const std::vector<std::uint8_t>& key,
                                    const SampleLocation& sample, const DrawShape& shape) {
    std::unique_lock<std::mutex> lock(mutex_);
    Drop(std::move(taken_));
    std::shared_ptr<Job> job = std::move(expected_);
    expected_.reset();
    if (!job || job->size != sample.size || job->offset != sample.offset ||
        job->path != sample.path || job->key != key || !(job->shape == shape))
      return nullptr;
    if (job->state == Job::State::kQueued && !waitForQueued_) {
      job->state = Job::State::kFailed;  // not begun: drawn here instead, and by no worker
      return nullptr;
    }
    WaitFor(lock, *job);
    FileState now;
    if (job->state != Job::State::kDone || job->file.device != sample.device ||
        job->file.inode != sample.inode || !StateOfFile(sample.path, &now) || !(now == job->file)) {
      Drop(std::move(job));
      return nullptr;
    }
    taken_ = std::move(job);
    ++takenCount_;
    return &taken_->scaled.picture;
  }

 private:
  Pool() {
    const unsigned cores = std::thread::hardware_concurrency();
    enabled_ = cores > 1;
    workerCount_ = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, kMaxWorkers);
  }

  // A continued job holds its read bytes only while a worker scales them.
  static std::size_t BytesOf(std::uint32_t size, const DrawShape& shape, bool continued = false) {
    return (continued ? 0 : std::size_t(size)) +
           std::size_t(shape.width) * std::size_t(shape.height) * 4 + 64;
  }
  static std::size_t BytesOf(const Job& job) {
    return BytesOf(job.size, job.shape, job.continued || job.bytesLetGo);
  }

  // The bytes the queued jobs hold or will hold, and those of the spare
  // buffers. Called with the lock held.
  std::size_t QueuedBytes() const {
    std::size_t bytes = 0;
    for (const auto& job : jobs_) bytes += BytesOf(*job);
    return bytes;
  }
  std::size_t SpareBytes() const {
    std::size_t bytes = 0;
    for (const auto& b : spareData_) bytes += b.capacity();
    for (const auto& b : spareScaled_) bytes += b.capacity();
    return bytes;
  }

  // Lets a job go, keeping its buffers for the next jobs when nothing else
  // holds it: reused memory costs no page faults. Called with the lock held.
  void Drop(std::shared_ptr<Job>&& job) {
    if (job && job.use_count() == 1 && job->state != Job::State::kRunning &&
        spareData_.size() < kSpareBuffers &&
        SpareBytes() + job->data.capacity() + job->scaled.bytes.capacity() <= kMaxSpareBytes) {
      spareData_.push_back(std::move(job->data));
      spareScaled_.push_back(std::move(job->scaled.bytes));
    }
    job.reset();
  }

  // Called with the lock held.
  void StartWorkers() {
    if (!workers_.empty()) return;
    try {
      for (unsigned i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer threads than wanted, or none: tiles are drawn by those there
      // are, or by the caller.
      if (workers_.empty()) enabled_ = false;
    }
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      jobs_.clear();
      expected_.reset();
      taken_.reset();
      spareData_.clear();
      spareScaled_.clear();
    }
    work_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
  }

  void Work() {
    WorkerTools tools;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      std::shared_ptr<Job> job;
      work_.wait(lock, [&] {
        if (stopping_) return true;
        for (const auto& j : jobs_)
          if (j->state == Job::State::kQueued) return true;
        return false;
      });
      if (stopping_) return;
      for (const auto& j : jobs_)
        if (j->state == Job::State::kQueued) {
          job = j;
          break;
        }
      job->state = Job::State::kRunning;
      if (!spareData_.empty()) {
        job->data = std::move(spareData_.back());
        job->scaled.bytes = std::move(spareScaled_.back());
        spareData_.pop_back();
        spareScaled_.pop_back();
      }
      lock.unlock();
      const bool ok = Run(*job, tools);
      lock.lock();
      if (job->continued) {
        // Kept for the next job when there is room (spares go in pairs, the
        // scaled one empty here), else freed.
        if (spareData_.size() < kSpareBuffers &&
            SpareBytes() + job->data.capacity() <= kMaxSpareBytes) {
          spareData_.push_back(std::move(job->data));
          spareScaled_.emplace_back();
        }
        job->data = {};
        job->bytesLetGo = true;
      }
      job->state = ok ? Job::State::kDone : Job::State::kFailed;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<Job>> jobs_;  // in sample order
  std::shared_ptr<Job> expected_;          // the job of the last picture made
  std::shared_ptr<Job> taken_;             // whose pixels the last draw took
  std::vector<SampleBytes> spareData_;
  std::vector<std::vector<std::uint8_t>> spareScaled_;
  std::vector<std::thread> workers_;
  unsigned workerCount_ = 1;
  bool enabled_ = false;
  bool waitForQueued_ = false;
  bool stopping_ = false;
  std::size_t takenCount_ = 0;
  // The draws of 32-bit images of one description (calling thread only).
  std::vector<std::uint8_t> lastKey_;
  ShapeHistory history_;
  std::int32_t pictureNumber_ = 0;  // the sample of the last picture made
  // The movie (by serial) and track whose successor Continue looked for last.
  std::pair<std::uint64_t, std::uint32_t> searched_{0, 0};
};

}  // namespace

std::vector<std::uint8_t> DescriptionKey(const codecs::DescriptionInfo& d) {
  ImageDescription head = d.head;
  head.dataSize = 0;
  std::vector<std::uint8_t> key(sizeof head + d.extensions.size());
  std::memcpy(key.data(), &head, sizeof head);
  std::copy(d.extensions.begin(), d.extensions.end(), key.begin() + sizeof head);
  return key;
}

void NoteDraw(const std::vector<std::uint8_t>& descriptionKey, const DrawShape& shape) {
  Pool& pool = Pool::Instance();
  if (pool.enabled()) pool.Note(descriptionKey, shape);
}

void DrawAheadAfter(Media media, std::int32_t number, const codecs::DescriptionInfo& description) {
  Pool::Instance().After(media, number, description);
}

const codecs::Picture* TakeDrawnAhead(const std::vector<std::uint8_t>& descriptionKey,
                                      const std::uint8_t* data, std::size_t size,
                                      const DrawShape& shape) {
  Pool& pool = Pool::Instance();
  if (!pool.enabled()) return nullptr;
  return pool.Take(descriptionKey, data, size, shape);
}

const codecs::Picture* TakeDrawnAheadSample(const std::vector<std::uint8_t>& descriptionKey,
                                            const SampleLocation& sample, const DrawShape& shape) {
  Pool& pool = Pool::Instance();
  if (!pool.enabled()) return nullptr;
  return pool.TakeSample(descriptionKey, sample, shape);
}

void SetDrawAhead(bool on, bool waitForQueued) {
  Pool::Instance().SetEnabled(on, waitForQueued);
}

std::size_t DrawnAheadCount() {
  return Pool::Instance().takenCount();
}

}  // namespace lumora::platform::imaging
