#include "imaging/sample_files.h"

#include <fcntl.h>
#include <lumora/result_codes.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/unique_descriptor.h"
#include "movies/media_data.h"
#include "movies/media_files.h"
#include "movies/movie_objects.h"

namespace lumora::platform::imaging {
namespace {

FileState StateOf(const struct stat& st) {
  FileState s;
  s.device = std::uint64_t(st.st_dev);
  s.inode = std::uint64_t(st.st_ino);
  s.size = std::int64_t(st.st_size);
  s.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.changedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

// The file of a sample's data reference, the last answer kept.
class ResolvedFiles {
 public:
  bool PathOf(Media media, const movies::MovieInstance& movie, const movies::TrackModel& track,
              std::uint32_t dataRefIndex, std::string* path) {
    const auto& refs = track.media.dataRefs;
    if (dataRefIndex == 0 || dataRefIndex > refs.size()) return false;
    const movies::DataRefModel& ref = refs[dataRefIndex - 1];
    if (!(media_ == media && dataRefIndex_ == dataRefIndex && ref_.type == ref.type &&
          ref_.flags == ref.flags && ref_.data == ref.data && moviePath_ == movie.filePath)) {
      media_ = nullptr;
      if (movies::ResolveMediaFile(movie, track, dataRefIndex, &path_) != kNoErr) return false;
      media_ = media;
      dataRefIndex_ = dataRefIndex;
      ref_ = ref;
      moviePath_ = movie.filePath;
    }
    *path = path_;
    return true;
  }

 private:
  Media media_ = nullptr;
  std::uint32_t dataRefIndex_ = 0;
  movies::DataRefModel ref_;
  std::string moviePath_;
  std::string path_;
};

}  // namespace

bool ResolveSampleFile(Media media, const movies::MovieInstance& movie,
                       const movies::TrackModel& track, std::uint32_t dataRefIndex,
                       std::string* path) {
  static ResolvedFiles resolved;
  return resolved.PathOf(media, movie, track, dataRefIndex, path);
}

bool LocateSample(Media media, std::int32_t number, SampleLocation* out) {
  auto access = movies::LookupMedia(media);
  if (!access) return false;
  const auto& samples = access->track->media.samples;
  if (number < 1 || std::size_t(number) > samples.size()) return false;
  const movies::SampleModel& sample = samples[std::size_t(number) - 1];
  if (sample.offset < 0) return false;
  SampleLocation location;
  if (!ResolveSampleFile(media, *access->movie, *access->track, sample.dataRefIndex,
                         &location.path))
    return false;
  // The sample is in the file the movie reads its samples from, which it
  // holds open: a file put in its place since is another file, whose bytes
  // at the sample's offset are not the sample.
  std::shared_ptr<const movies::MediaFile> file;
  if (access->movie->mediaFiles.Source(*access->movie, *access->track, sample.dataRefIndex,
                                       &file) != kNoErr)
    return false;
  location.device = std::uint64_t(file->identity().device);
  location.inode = std::uint64_t(file->identity().inode);
  location.offset = sample.offset;
  location.size = sample.size;
  *out = std::move(location);
  return true;
}

bool StateOfFile(const std::string& path, FileState* state) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *state = StateOf(st);
  return true;
}

namespace {

// Reads from an open file whose state is `was` (when `expected` is given, it
// must be that file and hold the bytes).
OSErr ReadOpen(const std::string& path, std::int64_t offset, std::uint32_t size,
               const SampleLocation* expected, SampleBytes* bytes, FileState* state) {
  // Non-blocking, so that a path that names a pipe or a device cannot make
  // the open wait; only regular files are read.
  files::UniqueDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return errno == ENOENT ? kFileNotFoundErr : kIOErr;
  struct stat before {};
  if (::fstat(fd.get(), &before) != 0) return kIOErr;
  const FileState was = StateOf(before);
  if (!S_ISREG(before.st_mode) || offset < 0 || was.size - offset < std::int64_t{size})
    return kPictureSourceGoneErr;
  if (expected && (was.device != expected->device || was.inode != expected->inode))
    return kPictureSourceGoneErr;
  bytes->resize(size);
  std::uint8_t* out = bytes->data();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd.get(), out + done, size - done, offset + std::int64_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kIOErr;
    done += std::size_t(n);
  }
  struct stat after {};
  if (::fstat(fd.get(), &after) != 0) return kIOErr;
  if (!(StateOf(after) == was)) return kPictureSourceGoneErr;
  *state = was;
  return kNoErr;
}

}  // namespace

OSErr ReadLocatedSample(const SampleLocation& location, SampleBytes* out, FileState* state) {
  return ReadOpen(location.path, location.offset, location.size, &location, out, state);
}

OSErr ReadFileBytes(const std::string& path, std::int64_t offset, std::uint32_t size,
                    SampleBytes* out, FileState* state) {
  return ReadOpen(path, offset, size, nullptr, out, state);
}

}  // namespace lumora::platform::imaging
