#include "movies/media_files.h"

#include <fcntl.h>
#include <lumora/result_codes.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "files/file_io.h"
#include "movies/media_data.h"
#include "movies/movie_objects.h"

namespace lumora::platform::movies {

namespace {

// A bound on the descriptors one movie keeps; past it, all are let go and
// opened again as needed.
constexpr std::size_t kMaxOpenFiles = 16;
// And on those all movies keep together, so that a process with many
// movies open does not run out of descriptors because of them: past it, a
// file is read through a descriptor of its own, closed at the next read.
constexpr int kMaxKeptInAll = 64;

std::atomic<int>& KeptInAll() {
  static std::atomic<int> kept{0};
  return kept;
}

}  // namespace

struct MediaFiles::File {
  explicit File(int descriptor) : fd(descriptor) { ++KeptInAll(); }
  ~File() {
    ::close(fd);
    --KeptInAll();
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd;
};

MediaFiles::MediaFiles() = default;
MediaFiles::~MediaFiles() = default;

void MediaFiles::Clear() {
  bindings_.clear();
  files_.clear();
}

OSErr MediaFiles::Open(const MovieInstance& movie, const TrackModel& track,
                       std::uint32_t dataRefIndex, int* fd, bool* transient) {
  *transient = false;
  const auto& refs = track.media.dataRefs;
  if (dataRefIndex == 0 || dataRefIndex > refs.size()) return kInvalidDataRefErr;
  const DataRefModel& ref = refs[dataRefIndex - 1];
  const auto key = std::make_pair(track.id, dataRefIndex);
  auto bound = bindings_.find(key);
  // A binding holds while the reference (and, for a self-reference, the
  // movie's file) is what it was when it was resolved.
  if (bound != bindings_.end()) {
    const Binding& b = bound->second;
    if (b.ref.type == ref.type && b.ref.flags == ref.flags && b.ref.data == ref.data &&
        b.moviePath == movie.filePath) {
      *fd = b.file->fd;
      return kNoErr;
    }
    bindings_.erase(bound);
  }
  std::string path;
  if (OSErr err = ResolveMediaFile(movie, track, dataRefIndex, &path)) return err;
  auto found = files_.find(path);
  if (found == files_.end()) {
    if (files_.size() >= kMaxOpenFiles || KeptInAll() >= kMaxKeptInAll) Clear();
    const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (opened < 0) return files::ResultForErrno(errno);
    if (KeptInAll() >= kMaxKeptInAll) {
      *fd = opened;
      *transient = true;
      return kNoErr;
    }
    found = files_.emplace(path, std::make_unique<File>(opened)).first;
  }
  bindings_[key] = Binding{ref, movie.filePath, found->second.get()};
  *fd = found->second->fd;
  return kNoErr;
}

OSErr MediaFiles::Read(const MovieInstance& movie, const TrackModel& track,
                       std::uint32_t dataRefIndex, std::int64_t offset, std::size_t size,
                       const std::function<void*()>& destination) {
  int fd = -1;
  bool transient = false;
  if (OSErr err = Open(movie, track, dataRefIndex, &fd, &transient)) return err;
  void* out = destination();
  const OSErr err = out ? files::ReadAt(fd, out, size, offset, nullptr) : OSErr(kMemFullErr);
  if (transient) ::close(fd);
  return err;
}

}  // namespace lumora::platform::movies
