// Host operations of group 0x0F: files by FileSpec and their data forks.
#include <fcntl.h>
#include <lumora/result_codes.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "core/faults.h"
#include "core/ops.h"
#include "files/file_io.h"
#include "files/file_refs.h"
#include "files/file_table.h"

namespace lumora::platform::ops {

using namespace lumora::platform::files;

namespace {

constexpr const char* kTypeAttribute = "user.lumora.type";
constexpr const char* kCreatorAttribute = "user.lumora.creator";

OSErr ToErr(std::int32_t code) {
  return static_cast<OSErr>(code);
}

void SetCodeAttribute(int fd, const char* attribute, OSType code) {
  const char bytes[4] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                         static_cast<char>(code >> 8), static_cast<char>(code)};
  // File systems without user attributes simply do not keep the kind.
  (void)::fsetxattr(fd, attribute, bytes, sizeof bytes, 0);
}

OSType GetCodeAttribute(const std::string& path, const char* attribute) {
  unsigned char bytes[4];
  if (::getxattr(path.c_str(), attribute, bytes, sizeof bytes) != sizeof bytes) return 0;
  return (OSType(bytes[0]) << 24) | (OSType(bytes[1]) << 16) | (OSType(bytes[2]) << 8) |
         OSType(bytes[3]);
}

// The length through the end offset, not fstat: every file operation that
// positions asks for it, and on file systems with fine-grained timestamps
// a stat makes the next write stamp the file's change time anew (dirtying
// the inode at every write of a run). The descriptor's own offset is
// nobody's: all reads and writes give their position. Gathered writes past
// the end lengthen the file as they will when they reach it.
OSErr FileSizeOf(const OpenFile& f, std::int64_t* size) {
  const off_t end = ::lseek(f.fd, 0, SEEK_END);
  if (end < 0) return ResultForErrno(errno);
  *size = std::max(static_cast<std::int64_t>(end), GatheredEnd(f));
  return kNoErr;
}

// The mark a positioning request asks for, checked against the file.
OSErr PositionFile(OpenFile& f, std::int16_t mode, std::int64_t offset) {
  // A mark inside the gathered bytes is inside the file (they lengthen it if
  // the kernel has not got them yet): the length need not be asked for, as
  // for the next write of a run.
  if (mode == 1 && offset >= 0 && offset <= GatheredEnd(f)) {
    f.mark = offset;
    return kNoErr;
  }
  std::int64_t base = 0;
  std::int64_t end = 0;
  if (OSErr err = FileSizeOf(f, &end)) return err;
  switch (mode) {
    case 0:
      return kNoErr;  // at the mark: nothing moves
    case 1:
      base = 0;
      break;
    case 2:
      base = end;
      break;
    case 3:
      base = f.mark;
      break;
    default:
      return ToErr(kParamErr);
  }
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return ToErr(kPositionErr);
  const std::int64_t target = base + offset;
  if (target > end) {
    f.mark = end;
    return ToErr(kEOFErr);
  }
  f.mark = target;
  return kNoErr;
}

// Growth up to this much gets its disk space at once; beyond it the file
// stays sparse, so that a length set far ahead (64-bit positions) costs no
// disk.
constexpr std::int64_t kMaxAllocatedGrowth = std::int64_t(1) << 30;

OSErr ResizeFile(OpenFile& f, std::int64_t length) {
  if (!f.canWrite) return ToErr(kWritePermissionErr);
  if (length < 0) return ToErr(kParamErr);
  std::int64_t old = 0;
  if (OSErr err = FileSizeOf(f, &old)) return err;
  // A file grown to a length is about to be filled: its blocks are
  // allocated now (as zeros), in a few extents, so that the writes that
  // fill it need no allocation of their own page by page. Where the file
  // system cannot, or the disk has no room for all of it at once, the file
  // grows sparse as it always could.
  NoteFileChange(FileIdentity{f.device, f.inode});
  const std::int64_t growth = length - old;
  if (growth <= 0 || growth > kMaxAllocatedGrowth ||
      ::fallocate(f.fd, 0, static_cast<off_t>(old), static_cast<off_t>(growth)) != 0)
    if (::ftruncate(f.fd, static_cast<off_t>(length)) != 0) return ResultForErrno(errno);
  if (f.mark > length) f.mark = length;
  return kNoErr;
}

}  // namespace

OSErr CreateFileEntry(const FileSpec* spec, OSType creator, OSType fileType,
                      std::int16_t /*scriptCode*/) {
  if (!spec) return ToErr(kParamErr);
  OSErr err = 0;
  const auto path = PathOf(*spec, &err);
  if (!path) return err;
  if (ShouldFail(FaultKind::kCreate)) return ToErr(kDiskFullErr);
  // O_EXCL also refuses an existing symbolic link, so nothing is made
  // through one outside the directory.
  const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return ResultForErrno(errno);
  SetCodeAttribute(fd, kTypeAttribute, fileType);
  SetCodeAttribute(fd, kCreatorAttribute, creator);
  if (::close(fd) != 0) return ResultForErrno(errno);
  return kNoErr;
}

OSErr DeleteFileEntry(const FileSpec* spec) {
  if (!spec) return ToErr(kParamErr);
  OSErr err = 0;
  const auto path = PathOf(*spec, &err);
  if (!path) return err;
  struct stat st {};
  if (::lstat(path->c_str(), &st) != 0) return ResultForErrno(errno);
  if (S_ISDIR(st.st_mode)) return ToErr(kFileBusyErr);
  // Data written through an open reference after an unlink would be lost
  // without a word: refuse, as a busy file.
  if (IsFileOpen(st.st_dev, st.st_ino)) return ToErr(kFileBusyErr);
  if (::unlink(path->c_str()) != 0) return ResultForErrno(errno);
  return kNoErr;
}

OSErr OpenFileDataFork(const FileSpec* spec, std::int8_t permission, std::int16_t* refNum) {
  if (refNum) *refNum = 0;
  if (!spec || !refNum || permission < 0 || permission > 3) return ToErr(kParamErr);
  OSErr err = 0;
  const auto path = PathOf(*spec, &err);
  if (!path) return err;
  if (ShouldFail(FaultKind::kOpen)) return ToErr(kTooManyFilesOpenErr);
  int flags = O_CLOEXEC;
  bool canRead = permission != 2;
  bool canWrite = permission >= 2;
  if (permission == 1) flags |= O_RDONLY;
  if (permission == 2) flags |= O_WRONLY;
  if (permission == 3 || permission == 0) flags |= O_RDWR;
  int fd = ::open(path->c_str(), flags);
  if (fd < 0 && permission == 0 && (errno == EACCES || errno == EROFS)) {
    canWrite = false;
    fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return ResultForErrno(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ToErr(kFileNotFoundErr);
  }
  OpenFile file;
  file.fd = fd;
  file.path = *path;
  file.canRead = canRead;
  file.canWrite = canWrite;
  file.device = st.st_dev;
  file.inode = st.st_ino;
  *refNum = AddOpenFile(std::move(file), &err);
  return err;
}

OSErr CloseFileRef(std::int16_t refNum) {
  return RemoveOpenFile(refNum);
}

OSErr FlushVolumeRef(const std::uint8_t* /*volumeName*/, std::int16_t vRefNum) {
  if (!IsOurVolume(vRefNum)) return ToErr(kNoSuchVolumeErr);
  // The only cache the platform keeps is the writes an open fork gathers
  // (a few windows of half a megabyte each, gathered_writes.h): they go to the kernel
  // now, as before any other operation that could look at a file; a
  // failure of that is answered by the fork. Writing back from the kernel's
  // cache to the disk is the file system's, as it is for cp and ffmpeg;
  // waiting for it here (fdatasync) cost as much as the export itself,
  // after every file.
  WriteGatheredWrites();
  return kNoErr;
}

OSErr SetFileMark64(std::int16_t refNum, std::int16_t mode, std::int64_t offset) {
  return WithOpenFileGathering(refNum, [&](OpenFile& f) { return PositionFile(f, mode, offset); });
}

OSErr SetFileMark(std::int16_t refNum, std::int16_t mode, std::int32_t offset) {
  return SetFileMark64(refNum, mode, offset);
}

OSErr GetFileMark64(std::int16_t refNum, std::int64_t* position) {
  if (!position) return ToErr(kParamErr);
  return WithOpenFileGathering(refNum, [&](OpenFile& f) -> OSErr {
    *position = f.mark;
    return kNoErr;
  });
}

OSErr GetFileMark(std::int16_t refNum, std::int32_t* position) {
  if (!position) return ToErr(kParamErr);
  std::int64_t mark = 0;
  if (OSErr err = GetFileMark64(refNum, &mark)) return err;
  if (mark > INT32_MAX) return ToErr(kFileBoundsErr);
  *position = static_cast<std::int32_t>(mark);
  return kNoErr;
}

OSErr WriteFileBytes(std::int16_t refNum, std::int32_t* count, const void* buffer) {
  if (!count) return ToErr(kParamErr);
  const std::int32_t wanted = *count;
  *count = 0;
  return WithOpenFileGathering(refNum, [&](OpenFile& f) -> OSErr {
    if (!f.canWrite) return ToErr(kWritePermissionErr);
    if (wanted < 0 || (wanted > 0 && !buffer)) return ToErr(kParamErr);
    std::size_t written = 0;
    const OSErr err = WriteAtMark(f, buffer, static_cast<std::size_t>(wanted), &written);
    f.mark += static_cast<std::int64_t>(written);
    *count = static_cast<std::int32_t>(written);
    return err;
  });
}

OSErr ReadFileBytes(std::int16_t refNum, std::int32_t* count, void* buffer) {
  if (!count) return ToErr(kParamErr);
  const std::int32_t wanted = *count;
  *count = 0;
  return WithOpenFile(refNum, [&](OpenFile& f) -> OSErr {
    if (!f.canRead) return ToErr(kPermissionErr);
    if (wanted < 0 || (wanted > 0 && !buffer)) return ToErr(kParamErr);
    std::size_t got = 0;
    const OSErr err = ReadAt(f.fd, buffer, static_cast<std::size_t>(wanted), f.mark, &got);
    f.mark += static_cast<std::int64_t>(got);
    *count = static_cast<std::int32_t>(got);
    return err;
  });
}

OSErr SetFileLength64(std::int16_t refNum, std::int64_t length) {
  return WithOpenFile(refNum, [&](OpenFile& f) { return ResizeFile(f, length); });
}

OSErr SetFileLength(std::int16_t refNum, std::int32_t length) {
  return SetFileLength64(refNum, length);
}

OSErr GetFileLength64(std::int16_t refNum, std::int64_t* length) {
  if (!length) return ToErr(kParamErr);
  return WithOpenFileGathering(refNum, [&](OpenFile& f) { return FileSizeOf(f, length); });
}

OSErr GetFileLength(std::int16_t refNum, std::int32_t* length) {
  if (!length) return ToErr(kParamErr);
  std::int64_t size = 0;
  if (OSErr err = GetFileLength64(refNum, &size)) return err;
  if (size > INT32_MAX) return ToErr(kFileBoundsErr);
  *length = static_cast<std::int32_t>(size);
  return kNoErr;
}

OSErr MakeFileSpec(std::int16_t vRefNum, std::int32_t dirId, const std::uint8_t* name,
                   FileSpec* out) {
  if (!name || !out) return ToErr(kParamErr);
  if (!IsOurVolume(vRefNum)) return ToErr(kNoSuchVolumeErr);
  if (!IsValidName(name)) return ToErr(kBadNameErr);
  FileSpec spec{};
  spec.vRefNum = kVolumeRef;
  spec.parID = dirId;
  std::memcpy(spec.name, name, std::size_t{name[0]} + 1);
  OSErr err = 0;
  const auto path = PathOf(spec, &err);
  if (!path) return err;
  *out = spec;
  struct stat st {};
  if (::lstat(path->c_str(), &st) != 0) return ToErr(kFileNotFoundErr);
  return kNoErr;
}

std::int32_t QueryStartNumber() {
  // Seeded per process, so that two processes making names in one folder
  // seldom start on the same number; one more at every call.
  static std::atomic<std::int32_t> next{
      static_cast<std::int32_t>((static_cast<std::uint64_t>(::getpid()) * 7919u +
                                 static_cast<std::uint64_t>(std::time(nullptr))) %
                                    900000u +
                                1u)};
  std::int32_t n = next.fetch_add(1);
  if (n <= 0 || n > 999999) {
    next = 2;
    n = 1;
  }
  return n;
}

OSErr GetFileTypeAndCreator(const FileSpec* spec, OSType* fileType, OSType* creator) {
  if (!spec) return ToErr(kParamErr);
  OSErr err = 0;
  const auto path = PathOf(*spec, &err);
  if (!path) return err;
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0) return ResultForErrno(errno);
  if (fileType) *fileType = GetCodeAttribute(*path, kTypeAttribute);
  if (creator) *creator = GetCodeAttribute(*path, kCreatorAttribute);
  return kNoErr;
}

// Group 0x7F: paths for vrexport.

OSErr MakeFileSpecFromPath(const char* path, FileSpec* out) {
  if (!path || !out) return ToErr(kParamErr);
  OSErr err = 0;
  const auto spec = SpecForPath(path, &err);
  if (!spec) return err;
  *out = *spec;
  const auto full = PathOf(*spec, &err);
  struct stat st {};
  if (!full || ::lstat(full->c_str(), &st) != 0) return ToErr(kFileNotFoundErr);
  return kNoErr;
}

OSErr GetFileSpecPath(const FileSpec* spec, char* buffer, std::int32_t size) {
  if (!spec || !buffer || size <= 0) return ToErr(kParamErr);
  OSErr err = 0;
  const auto path = PathOf(*spec, &err);
  if (!path) return err;
  if (path->size() + 1 > static_cast<std::size_t>(size)) return ToErr(kParamErr);
  std::memcpy(buffer, path->c_str(), path->size() + 1);
  return kNoErr;
}

}  // namespace lumora::platform::ops
