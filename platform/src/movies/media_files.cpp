#include "movies/media_files.h"

#include <fcntl.h>
#include <lumora/result_codes.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_io.h"
#include "movies/media_data.h"
#include "movies/movie_objects.h"

namespace lumora::platform::movies {

// A bound on the descriptors one movie keeps; past it, all are let go and
// opened again as needed.
constexpr std::size_t kMaxOpenFiles = 16;

struct MediaFiles::File {
  explicit File(int descriptor) : fd(descriptor) {}
  ~File() { ::close(fd); }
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
                       std::uint32_t dataRefIndex, int* fd) {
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
  auto& slot = files_[path];
  if (!slot) {
    if (files_.size() > kMaxOpenFiles) {
      Clear();
      return Open(movie, track, dataRefIndex, fd);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      const OSErr err = files::ResultForErrno(errno);
      files_.erase(path);
      return err;
    }
    slot = std::make_unique<File>(fd);
  }
  bindings_[key] = Binding{ref, movie.filePath, slot.get()};
  *fd = slot->fd;
  return kNoErr;
}

}  // namespace lumora::platform::movies
