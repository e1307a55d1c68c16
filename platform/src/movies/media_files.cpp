#include "movies/media_files.h"

#include <fcntl.h>
#include <lumora/result_codes.h>
#include <sys/stat.h>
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
// file is read through a descriptor of its own, closed after the read.
constexpr int kMaxKeptInAll = 64;

std::atomic<int>& KeptInAll() {
  static std::atomic<int> kept{0};
  return kept;
}

}  // namespace

MediaFile::MediaFile(int fd, const files::FileIdentity& identity) : fd_(fd), identity_(identity) {
  ++KeptInAll();
}

MediaFile::~MediaFile() {
  ::close(fd_);
  --KeptInAll();
}

MediaFiles::MediaFiles() = default;
MediaFiles::~MediaFiles() = default;

void MediaFiles::Clear() {
  bindings_.clear();
  files_.clear();
}

OSErr MediaFiles::Source(const MovieInstance& movie, const TrackModel& track,
                         std::uint32_t dataRefIndex, std::shared_ptr<const MediaFile>* file) {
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
      *file = b.file;
      return kNoErr;
    }
    bindings_.erase(bound);
  }
  std::string path;
  if (OSErr err = ResolveMediaFile(movie, track, dataRefIndex, &path)) return err;
  auto found = files_.find(path);
  if (found == files_.end()) {
    if (files_.size() >= kMaxOpenFiles || KeptInAll() >= kMaxKeptInAll) Clear();
    // Without waiting: a reference that names a pipe nothing writes to must
    // not hang the reader. Only a regular file holds samples.
    const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (opened < 0) return files::ResultForErrno(errno);
    struct stat st {};
    if (::fstat(opened, &st) != 0) {
      const int error = errno;
      ::close(opened);
      return files::ResultForErrno(error);
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(opened);
      return kInvalidDataRefErr;
    }
    const files::FileIdentity identity{st.st_dev, st.st_ino};
    auto opening = std::make_shared<const MediaFile>(opened, identity);
    // Past the bound, the file serves this read only.
    if (KeptInAll() > kMaxKeptInAll) {
      *file = std::move(opening);
      return kNoErr;
    }
    found = files_.emplace(path, std::move(opening)).first;
  }
  bindings_[key] = Binding{ref, movie.filePath, found->second};
  *file = found->second;
  return kNoErr;
}

OSErr MediaFiles::Read(const MovieInstance& movie, const TrackModel& track,
                       std::uint32_t dataRefIndex, std::int64_t offset, std::size_t size,
                       const std::function<void*()>& destination) {
  std::shared_ptr<const MediaFile> file;
  if (OSErr err = Source(movie, track, dataRefIndex, &file)) return err;
  void* out = destination();
  return out ? files::ReadAt(file->fd(), out, size, offset, nullptr) : OSErr(kMemFullErr);
}

}  // namespace lumora::platform::movies
