// Movies and their files: opening and loading, creating, storing, writing
// the movie atom into a file or a handle, and flattening.
#include <fcntl.h>
#include <lumora/result_codes.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/faults.h"
#include "core/ops.h"
#include "files/file_io.h"
#include "files/unique_descriptor.h"
#include "memory/blocks.h"
#include "movies/edit_list.h"
#include "movies/file_bridge.h"
#include "movies/format/movie_file.h"
#include "movies/media_data.h"
#include "movies/movie_file_refs.h"
#include "movies/movie_objects.h"
#include "movies/movie_storage.h"

namespace lumora::platform::ops {

using namespace lumora::platform::movies;

namespace {

// The top bit of the 32-bit flags; it goes through an unsigned literal because 0x80000000 is too
// large for a signed one.
constexpr std::int32_t kCreateReplaceFile = std::int32_t(0x80000000u);
constexpr std::int32_t kCreateNoMovie = 0x40000000;

OSErr Fail(OSErr err) {
  SetMovieError(err);
  return err;
}

// The movie format layer answers in 32 bits; this narrows its code to an OSErr and records it.
OSErr Result(std::int32_t code) {
  return Fail(static_cast<OSErr>(code));
}

// Edits of a loaded movie, made safe to add up: no negative or absurd
// durations (far beyond any real movie, so that sums cannot overflow), no
// media times below -1; and a track without an edit list shows its whole
// media from time 0.
void NormalizeLoadedModel(MovieModel& model) {
  // 2^40 units. A 64-bit sum holds over eight million edits of this length before it overflows.
  constexpr std::int64_t kLongestEdit = std::int64_t(1) << 40;
  for (TrackModel& t : model.tracks) {
    for (EditModel& e : t.edits) {
      // A negative duration becomes 0 here and is dropped below, so clamping has to come before
      // the removal: -5 turns into 0, and the edit goes.
      e.trackDuration = std::clamp<std::int64_t>(e.trackDuration, 0, kLongestEdit);
      if (e.mediaTime < 0) e.mediaTime = -1;
    }
    // If this removes the last edit, the track counts as one without an edit list and gets the
    // whole media below.
    std::erase_if(t.edits, [](const EditModel& e) { return e.trackDuration == 0; });
    if (!t.edits.empty() || t.media.samples.empty()) continue;
    std::int64_t mediaLength = 0;
    // Negative sample durations count as nothing, so that they cannot shorten the sum. The media's
    // stored duration still wins if it is longer.
    for (const SampleModel& s : t.media.samples) mediaLength += std::max(s.duration, 0);
    mediaLength = std::max(mediaLength, t.media.duration);
    // From media units to movie units at rate 1.0 (0x10000): 3000 units at scale 1000 are 3
    // seconds, so 1800 at a movie scale of 600. A length of 0 adds no edit.
    const std::int64_t length = std::min(
        kLongestEdit, MediaToMovie(mediaLength, t.media.timeScale, model.timeScale, 0x10000, true));
    if (length > 0) t.edits.push_back(EditModel{length, 0, 0x10000});
  }
  // A new track must not get an id already in use, whatever the file says: ids 1 and 7 with a
  // stored next id of 2 give 8.
  for (const TrackModel& t : model.tracks)
    model.nextTrackId = std::max(model.nextTrackId, t.id + 1);
}

}  // namespace

// The file is opened just to learn whether it can be, with the access asked for, and closed again
// on return. The table keeps the path and the write permission, and later operations open the path
// themselves.
OSErr OpenMovieFileRef(const FileSpec* spec, std::int16_t* ref, std::int8_t permission) {
  if (ref) *ref = 0;
  if (!spec || !ref) return Fail(kParamErr);
  std::string path;
  if (OSErr err = PathForSpec(*spec, &path)) return Fail(err);
  // 0 and values from 2 up ask for writing; 1 and negative values open for reading.
  const bool write = permission == 0 || permission >= 2;
  files::UniqueDescriptor probe(::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC));
  if (probe.get() < 0) return Fail(files::ResultForErrno(errno));
  struct stat st {};
  if (::fstat(probe.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(kFileNotFoundErr);
  std::int16_t r = AddMovieFile(MovieFileEntry{path, write});
  // AddMovieFile answers 0 when it has no place left, so 0 is not a usable reference number.
  if (r == 0) return Fail(kTooManyFilesOpenErr);
  *ref = r;
  return Fail(kNoErr);
}

OSErr CloseMovieFileRef(std::int16_t ref) {
  return Fail(RemoveMovieFile(ref) ? kNoErr : kBadFileRefErr);
}

// The instance is made before the file is read, so that the reader can fill its model in place,
// and is disposed of again if reading fails. The resource id and name handed back are fixed, and
// dataRefWasChanged is always 0.
OSErr LoadMovieFromFile(Movie* movie, std::int16_t ref, std::int16_t* resourceId,
                        std::uint8_t* name, std::int16_t, Boolean* dataRefWasChanged) {
  if (movie) *movie = nullptr;
  if (dataRefWasChanged) *dataRefWasChanged = 0;
  if (!movie) return Fail(kParamErr);
  const MovieFileEntry* file = FindMovieFile(ref);
  if (!file) return Fail(kBadFileRefErr);
  MovieInstance* m = NewMovieInstance();
  if (std::int32_t err = format::ReadMovieFile(file->path, &m->model)) {
    DisposeMovieInstance(m);
    return Result(err);
  }
  // The edits are put in order before the duration is refreshed, since this step may drop edits or
  // add one. The path is needed later to resolve self-references.
  NormalizeLoadedModel(m->model);
  m->filePath = file->path;
  m->RefreshDuration();
  if (resourceId) *resourceId = 128;
  if (name) name[0] = 0;
  *movie = m->handle();
  return Fail(kNoErr);
}

OSErr CreateMovieFileWithMovie(const FileSpec* spec, OSType, std::int16_t, std::int32_t flags,
                               std::int16_t* ref, Movie* movie) {
  if (ref) *ref = 0;
  if (movie) *movie = nullptr;
  if (!spec || !ref) return Fail(kParamErr);
  std::string path;
  OSErr err = PathForSpec(*spec, &path);
  // The file to create need not exist, so kFileNotFoundErr is accepted as long as a path came with
  // it.
  if (err != kNoErr && err != kFileNotFoundErr) return Fail(err);
  if (path.empty()) return Fail(err ? err : kFileNotFoundErr);
  if (ShouldFail(FaultKind::kCreate)) return Fail(kIOErr);
  // Without the replace flag O_EXCL makes an existing file fail with EEXIST, reported as
  // kDuplicateNameErr, and leaves it as it was. With the flag the file is emptied.
  int mode = O_RDWR | O_CREAT | O_CLOEXEC | ((flags & kCreateReplaceFile) ? O_TRUNC : O_EXCL);
  files::UniqueDescriptor fd(::open(path.c_str(), mode, 0644));
  if (fd.get() < 0) return Fail(errno == EEXIST ? kDuplicateNameErr : files::ResultForErrno(errno));
  const Bytes header = OpenMediaHeader();
  std::size_t written = 0;
  // A file whose header could not be written is removed, so that no half-made movie file stays
  // behind.
  if (OSErr e = files::WriteAt(fd.get(), header.data(), header.size(), 0, &written)) {
    ::unlink(path.c_str());
    return Fail(e);
  }
  std::int16_t r = AddMovieFile(MovieFileEntry{path, true});
  if (r == 0) return Fail(kTooManyFilesOpenErr);
  *ref = r;
  if (movie && !(flags & kCreateNoMovie)) {
    MovieInstance* m = NewMovieInstance();
    m->filePath = path;
    // Flag bit 0 with no record is a self-reference: media made without a reference of their own
    // put their samples in this file.
    m->defaultDataRef = DataRefModel{FourCharCode("alis"), 1, {}};
    *movie = m->handle();
  }
  return Fail(kNoErr);
}

OSErr StoreMovieInFile(Movie movie, std::int16_t ref, std::int16_t* resourceId,
                       const std::uint8_t*) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return MovieError();
  const MovieFileEntry* file = FindMovieFile(ref);
  if (!file) return Fail(kBadFileRefErr);
  if (!file->canWrite) return Fail(kWritePermissionErr);
  const std::string path = file->path;
  Bytes atom;
  // The atom is made for the file it goes to, and before that file is opened, so a movie that
  // cannot be encoded leaves it untouched.
  if (std::int32_t err = EncodeMovieForFile(*m, path, &atom)) return Result(err);
  files::UniqueDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) return Fail(files::ResultForErrno(errno));
  if (OSErr err = AppendMovieToFile(fd.get(), atom)) return Fail(err);
  // Just a movie without a file adopts this one. Another keeps its own path, because its
  // self-references are resolved against it.
  if (m->filePath.empty()) m->filePath = path;
  if (resourceId) *resourceId = 128;
  return Fail(kNoErr);
}

OSErr FlattenMovieToFile(Movie movie, std::int32_t, const FileSpec* spec, OSType, std::int16_t,
                         std::int32_t, std::int16_t* resourceId, const std::uint8_t*) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return MovieError();
  if (!spec) return Fail(kParamErr);
  std::string path;
  OSErr err = PathForSpec(*spec, &path);
  if (err != kNoErr && err != kFileNotFoundErr) return Fail(err);
  if (path.empty()) return Fail(err ? err : kFileNotFoundErr);
  // Refreshed first, so that the model handed to the flattener has the current duration.
  m->RefreshDuration();
  // Lets the flattener find each sample's file by the same rules as other reads of the movie. The
  // movie keeps its own file: filePath is not changed here.
  auto resolver = [m](const TrackModel& track, std::uint32_t index,
                      std::string* out) -> std::int32_t {
    return ResolveMediaFile(*m, track, index, out);
  };
  if (std::int32_t e = format::FlattenToFile(m->model, resolver, path)) return Result(e);
  if (resourceId) *resourceId = 128;
  return Fail(kNoErr);
}

OSErr WriteMovieResourceInto(Movie movie, std::int16_t ref, std::int64_t offset,
                             std::int64_t maxSize) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return MovieError();
  if (offset < 0 || maxSize < 0) return Fail(kParamErr);
  // The file's path first, to know which data references become
  // self-references; the atom is made outside the file table's lock.
  std::string path;
  if (OSErr err =
          WithDataForkRef(ref, [&](int, const std::string& p, bool canWrite, std::int64_t&) {
            path = p;
            return canWrite ? OSErr(kNoErr) : OSErr(kWritePermissionErr);
          }))
    return Fail(err);
  Bytes atom;
  if (std::int32_t e = EncodeMovieForFile(*m, path, &atom)) return Result(e);
  // With 4096 bytes allowed, an atom of 5000 is refused before anything is written.
  if (std::int64_t(atom.size()) > maxSize) return Fail(kDiskFullErr);
  // The reference is looked up a second time, so one closed while the atom was made gives an error
  // instead of a write through an old descriptor.
  return Fail(WithDataForkRef(ref, [&](int fd, const std::string&, bool, std::int64_t& mark) {
    std::size_t written = 0;
    // -34 from here means "does not fit the maximum", and callers answer it
    // by retrying with a larger reserve: a full disk must not look the same,
    // or they would retry for ever.
    if (OSErr e = files::WriteAt(fd, atom.data(), atom.size(), offset, &written))
      return e == kDiskFullErr ? OSErr(kIOErr) : e;
    // The file mark ends just past the atom: 5000 bytes at offset 100 leave it at 5100. A failed
    // write does not move it.
    mark = offset + std::int64_t(atom.size());
    return OSErr(kNoErr);
  }));
}

OSErr WriteMovieToHandle(Movie movie, Handle h) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return MovieError();
  if (!memory::Lookup(h)) return Fail(kNilHandleErr);
  Bytes atom;
  // Encoded against the movie's own path, since a handle has no file. The handle is resized after
  // this succeeds, so an encoding error leaves its contents alone.
  if (std::int32_t e = EncodeMovieForFile(*m, m->filePath, &atom)) return Result(e);
  if (!memory::Resize(h, BlockSize(atom.size()))) return Fail(kMemFullErr);
  std::memcpy(*h, atom.data(), atom.size());
  return Fail(kNoErr);
}

// Like StoreMovieInFile, but the path comes from the data handler, and a movie without a file does
// not adopt it. Whether the file may be written shows when it is opened.
OSErr StoreMovieWithHandler(DataHandler handler, Movie movie, std::int32_t) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return MovieError();
  std::string path;
  if (OSErr err = DataHandlerFilePath(handler, &path)) return Fail(err);
  Bytes atom;
  if (std::int32_t e = EncodeMovieForFile(*m, path, &atom)) return Result(e);
  files::UniqueDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) return Fail(files::ResultForErrno(errno));
  return Fail(AppendMovieToFile(fd.get(), atom));
}

OSErr GetMovieFileSpec(Movie movie, FileSpec* spec) {
  MovieInstance* m = LookupMovie(movie);
  if (!m) return MovieError();
  if (!spec) return Fail(kParamErr);
  // A movie not yet tied to a file has an empty path, which is reported like a path that no
  // FileSpec can be made for.
  if (m->filePath.empty()) return Fail(kFileNotFoundErr);
  auto s = SpecForFilePath(m->filePath);
  if (!s) return Fail(kFileNotFoundErr);
  *spec = *s;
  return Fail(kNoErr);
}

}  // namespace lumora::platform::ops
