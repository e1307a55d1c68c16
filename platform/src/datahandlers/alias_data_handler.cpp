/*
 * Serves one data reference per component instance: the alias record is resolved to a path, and
 * creating, opening, reading, writing and sizing then work on that file. The entry makes an
 * AliasDataHandler at open, keeps its pointer as the instance storage and deletes it at close;
 * other requests are checked for their parameter count and unpacked into a method call. A
 * reference must be set before a file is created or opened, and a descriptor must be open before
 * data moves. Reading and writing have separate descriptors, each standing in for the other where
 * it can.
 */
#include "datahandlers/alias_data_handler.h"

#include <fcntl.h>
#include <lumora/data_handler.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "aliases/alias_record.h"
#include "core/faults.h"
#include "core/ops.h"
#include "files/file_io.h"
#include "files/file_table.h"
#include "memory/blocks.h"

namespace lumora::platform::datahandlers {
namespace {

OSErr ToErr(std::int32_t code) {
  return static_cast<OSErr>(code);
}

// Copies the bytes into a new handle that the caller then owns. The output is cleared first, so a
// failed allocation leaves it null, and empty input gives a handle of size zero.
OSErr NewHandleWith(const std::vector<std::uint8_t>& bytes, Handle* out) {
  if (!out) return ToErr(kParamErr);
  *out = nullptr;
  Handle h = ops::NewHandleBlock(static_cast<BlockSize>(bytes.size()));
  // A null handle must never be reported as success, so a missing memory error becomes
  // kMemFullErr.
  if (!h) return ops::LastMemoryError() ? ops::LastMemoryError() : ToErr(kMemFullErr);
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  *out = h;
  return kNoErr;
}

// Resetting to -1 makes a second close do nothing; otherwise it could close a descriptor the
// system had since given to someone else.
void CloseDescriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

AliasDataHandler::~AliasDataHandler() {
  CloseDescriptor(writeFd_);
  CloseDescriptor(readFd_);
}

// Both the alias and its path are resolved before any member changes, so a reference that fails to
// resolve leaves the earlier one and its open descriptors in use. The record is copied, and a
// record that is not empty is what HasReference goes by.
OSErr AliasDataHandler::SetDataReference(const std::uint8_t* record, std::size_t size) {
  OSErr err = 0;
  const FileSpec* anchor = anchor_ ? &*anchor_ : nullptr;
  const auto spec = aliases::ResolveAliasRecord(record, size, anchor, nullptr, &err);
  if (!spec) return err;
  const auto path = files::PathOf(*spec, &err);
  if (!path) return err;
  // A reference to another file ends what was open on the old one; the same
  // reference again changes nothing.
  if (*path != path_) {
    CloseDescriptor(writeFd_);
    CloseDescriptor(readFd_);
  }
  record_.assign(record, record + size);
  spec_ = *spec;
  path_ = *path;
  return kNoErr;
}

OSErr AliasDataHandler::CopyDataReference(Handle* out) const {
  if (!HasReference()) return ToErr(kInvalidDataRefErr);
  return NewHandleWith(record_, out);
}

OSErr AliasDataHandler::DataReferenceAsType(OSType type, Handle* out) const {
  if (out) *out = nullptr;
  if (!out) return ToErr(kParamErr);
  if (!HasReference()) return ToErr(kInvalidDataRefErr);
  if (type != kAliasDataReferenceType) return ToErr(kParamErr);
  return NewHandleWith(record_, out);
}

// Creates the file with the type last given to SetFileType. An existing file is deleted only after
// creation has reported a duplicate name and the caller asked for it; without deleteExisting that
// error is returned and the file is left alone.
OSErr AliasDataHandler::CreateFile(OSType creator, bool deleteExisting) {
  if (!HasReference()) return ToErr(kInvalidDataRefErr);
  // Deleting the file under our own open descriptor would lose what is
  // written through it.
  if (writeFd_ >= 0 || readFd_ >= 0) return ToErr(kFileBusyErr);
  OSErr err = ops::CreateFileEntry(&spec_, creator, fileType_, -1);
  if (err == kDuplicateNameErr && deleteExisting) {
    if ((err = ops::DeleteFileEntry(&spec_))) return err;
    err = ops::CreateFileEntry(&spec_, creator, fileType_, -1);
  }
  return err;
}

// Remembers the type for a later CreateFile, so it may be called before there is a reference or a
// file. The attribute holds the code with its high byte first: 0x616C6973 is stored as 61 6C 69
// 73, whatever the byte order of the machine.
OSErr AliasDataHandler::SetFileType(OSType fileType) {
  fileType_ = fileType;
  if (!HasReference()) return kNoErr;
  const char bytes[4] = {static_cast<char>(fileType >> 24), static_cast<char>(fileType >> 16),
                         static_cast<char>(fileType >> 8), static_cast<char>(fileType)};
  // Kept where the file system allows, as at creation.
  (void)::setxattr(path_.c_str(), "user.lumora.type", bytes, sizeof bytes, 0);
  return kNoErr;
}

// Opens the file without creating it and writes to fd only on success, so a failed open leaves the
// member at -1, which means closed. The fault hook is asked before the file is touched.
OSErr AliasDataHandler::OpenDescriptor(int flags, int* fd) const {
  if (!HasReference()) return ToErr(kInvalidDataRefErr);
  if (ShouldFail(FaultKind::kOpen)) return ToErr(kTooManyFilesOpenErr);
  const int opened = ::open(path_.c_str(), flags | O_CLOEXEC);
  if (opened < 0) return files::ResultForErrno(errno);
  struct stat st {};
  // Opening read-only also succeeds on a directory, so what was opened is checked here; anything
  // but a regular file counts as not found.
  if (::fstat(opened, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(opened);
    return ToErr(kFileNotFoundErr);
  }
  *fd = opened;
  return kNoErr;
}

OSErr AliasDataHandler::OpenForWriting() {
  if (writeFd_ >= 0) return kNoErr;
  // Opened for reading too, so that Read can use this descriptor when there is none for reading.
  return OpenDescriptor(O_RDWR, &writeFd_);
}

OSErr AliasDataHandler::CloseForWriting() {
  if (writeFd_ < 0) return kNoErr;
  // The result of close is kept because some file systems report a failed write only then. The
  // member is reset even on failure, since the number must not be closed twice.
  const int result = ::close(writeFd_);
  writeFd_ = -1;
  return result == 0 ? OSErr{kNoErr} : files::ResultForErrno(errno);
}

OSErr AliasDataHandler::OpenForReading() {
  if (readFd_ >= 0) return kNoErr;
  return OpenDescriptor(O_RDONLY, &readFd_);
}

OSErr AliasDataHandler::CloseForReading() {
  CloseDescriptor(readFd_);
  return kNoErr;
}

OSErr AliasDataHandler::Size(std::int64_t* size) const {
  if (!size) return ToErr(kParamErr);
  if (!HasReference()) return ToErr(kInvalidDataRefErr);
  struct stat st {};
  // An open descriptor is asked before the path, so the size stays that of the file being written
  // even if its name has been moved or removed. With nothing open, the path is enough.
  const int fd = writeFd_ >= 0 ? writeFd_ : readFd_;
  const int result = fd >= 0 ? ::fstat(fd, &st) : ::stat(path_.c_str(), &st);
  if (result != 0) return files::ResultForErrno(errno);
  *size = static_cast<std::int64_t>(st.st_size);
  return kNoErr;
}

OSErr AliasDataHandler::Write(const void* data, std::int64_t offset, std::int64_t size) {
  if (writeFd_ < 0) return ToErr(kFileNotOpenErr);
  if (size < 0 || (size > 0 && !data)) return ToErr(kParamErr);
  if (offset < 0) return ToErr(kPositionErr);
  // Keeps offset + size within 64 bits without computing a sum that could overflow: at offset
  // INT64_MAX - 10 a size of 10 passes and 11 is refused.
  if (size > INT64_MAX - offset) return ToErr(kParamErr);
  std::size_t written = 0;
  return files::WriteAt(writeFd_, data, static_cast<std::size_t>(size), offset, &written);
}

OSErr AliasDataHandler::Read(void* buffer, std::int64_t offset, std::int64_t size) const {
  // Data open only for writing can still be read back, through the read/write descriptor.
  const int fd = readFd_ >= 0 ? readFd_ : writeFd_;
  if (fd < 0) return ToErr(kFileNotOpenErr);
  if (size < 0 || (size > 0 && !buffer)) return ToErr(kParamErr);
  if (offset < 0) return ToErr(kPositionErr);
  std::size_t got = 0;
  return files::ReadAt(fd, buffer, static_cast<std::size_t>(size), offset, &got);
}

// --- the component entry ---------------------------------------------------

namespace {

struct RequestShape {
  std::int16_t selector;
  int params;
};

// The parameter count of each request, used both to answer whether a request is supported and to
// check a call before its words are read. A new request needs a row here and a case in Request;
// with only the case, the entry refuses it.
constexpr RequestShape kRequests[] = {
    {kDataHandlerSetDataReferenceSelect, kDataHandlerSetDataReferenceParams},
    {kDataHandlerGetDataReferenceSelect, kDataHandlerGetDataReferenceParams},
    {kDataHandlerGetDataReferenceAsTypeSelect, kDataHandlerGetDataReferenceAsTypeParams},
    {kDataHandlerCreateDataFileSelect, kDataHandlerCreateDataFileParams},
    {kDataHandlerSetDataFileTypeSelect, kDataHandlerSetDataFileTypeParams},
    {kDataHandlerOpenDataForWritingSelect, kDataHandlerOpenDataForWritingParams},
    {kDataHandlerCloseDataForWritingSelect, kDataHandlerCloseDataForWritingParams},
    {kDataHandlerOpenDataForReadingSelect, kDataHandlerOpenDataForReadingParams},
    {kDataHandlerCloseDataForReadingSelect, kDataHandlerCloseDataForReadingParams},
    {kDataHandlerGetDataSize64Select, kDataHandlerGetDataSize64Params},
    {kDataHandlerGetDataSize32Select, kDataHandlerGetDataSize32Params},
    {kDataHandlerWriteData64Select, kDataHandlerWriteData64Params},
    {kDataHandlerWriteData32Select, kDataHandlerWriteData32Params},
    {kDataHandlerReadData64Select, kDataHandlerReadData64Params},
};

int ParamsOf(std::int16_t selector) {
  for (const RequestShape& r : kRequests)
    if (r.selector == selector) return r.params;
  // Marks a selector that has no row; AliasDataHandlerCanDo takes any count from 0 up as
  // supported.
  return -1;
}

// Unpacks the words and calls the matching method. The words are read without a check, so the
// caller must already have compared their count with kRequests.
ComponentResult Request(AliasDataHandler& h, std::int16_t selector, const Word* w) {
  switch (selector) {
    case kDataHandlerSetDataReferenceSelect: {
      memory::HandleBlock* block = memory::Lookup(FromWord<Handle>(w[0]));
      if (!block) return kNilHandleErr;
      return h.SetDataReference(reinterpret_cast<const std::uint8_t*>(block->data),
                                static_cast<std::size_t>(block->size));
    }
    case kDataHandlerGetDataReferenceSelect:
      return h.CopyDataReference(FromWord<Handle*>(w[0]));
    case kDataHandlerGetDataReferenceAsTypeSelect:
      return h.DataReferenceAsType(FromWord<OSType>(w[0]), FromWord<Handle*>(w[1]));
    case kDataHandlerCreateDataFileSelect:
      return h.CreateFile(FromWord<OSType>(w[0]), FromWord<Boolean>(w[1]) != 0);
    case kDataHandlerSetDataFileTypeSelect:
      return h.SetFileType(FromWord<OSType>(w[0]));
    case kDataHandlerOpenDataForWritingSelect:
      return h.OpenForWriting();
    case kDataHandlerCloseDataForWritingSelect:
      return h.CloseForWriting();
    case kDataHandlerOpenDataForReadingSelect:
      return h.OpenForReading();
    case kDataHandlerCloseDataForReadingSelect:
      return h.CloseForReading();
    case kDataHandlerGetDataSize64Select:
      return h.Size(FromWord<std::int64_t*>(w[0]));
    case kDataHandlerGetDataSize32Select: {
      auto* out = FromWord<std::int32_t*>(w[0]);
      if (!out) return kParamErr;
      std::int64_t size = 0;
      if (OSErr err = h.Size(&size)) return err;
      // A file past 2,147,483,647 bytes does not fit the 32-bit result; the caller gets an error
      // and its variable is left unchanged.
      if (size > INT32_MAX) return kFileBoundsErr;
      *out = static_cast<std::int32_t>(size);
      return kNoErr;
    }
    case kDataHandlerWriteData64Select:
      return h.Write(FromWord<const void*>(w[0]), FromWord<std::int64_t>(w[1]),
                     FromWord<std::int32_t>(w[2]));
    case kDataHandlerWriteData32Select:
      // The offset is read as unsigned, so 0xFFFFFFFF means 4,294,967,295 and not -1, and this
      // form reaches offsets up to 4 GiB. The size stays signed, and Write refuses a negative one.
      return h.Write(FromWord<const void*>(w[0]), FromWord<std::uint32_t>(w[1]),
                     FromWord<std::int32_t>(w[2]));
    case kDataHandlerReadData64Select:
      return h.Read(FromWord<void*>(w[0]), FromWord<std::int64_t>(w[1]),
                    FromWord<std::int32_t>(w[2]));
    default:
      return kBadComponentSelector;
  }
}

}  // namespace

bool AliasDataHandlerCanDo(std::int16_t selector) {
  return selector == kComponentOpenSelect || selector == kComponentCloseSelect ||
         selector == kComponentCanDoSelect || selector == kComponentVersionSelect ||
         ParamsOf(selector) >= 0;
}

// Open, close, can-do and version are answered before the storage is looked at, because they need
// no handler or, for close, accept a null one. Every other request needs the handler made at open.
ComponentResult AliasDataHandlerEntry(ComponentParameters* params, Word storage) {
  if (!params) return kParamErr;
  const Word* w = ParamWords(params);
  const int count = ParamCount(params);
  switch (params->what) {
    case kComponentOpenSelect: {
      if (count < 1) return kParamErr;
      // The nothrow form turns a lack of memory into a result code, so no exception from this
      // allocation leaves the entry.
      auto* handler = new (std::nothrow) AliasDataHandler();
      if (!handler) return kMemFullErr;
      ops::SetInstanceStorage(FromWord<ComponentInstance>(w[0]), ToWord(handler));
      return kNoErr;
    }
    case kComponentCloseSelect:
      delete reinterpret_cast<AliasDataHandler*>(storage);
      return kNoErr;
    case kComponentCanDoSelect:
      // This answer is 1 or 0 and not an error code.
      return count >= 1 && AliasDataHandlerCanDo(FromWord<std::int16_t>(w[0])) ? 1 : 0;
    case kComponentVersionSelect:
      return 0x00010000;
    default:
      break;
  }
  auto* handler = reinterpret_cast<AliasDataHandler*>(storage);
  if (!handler) return kInvalidComponentErr;
  // A request with another parameter count than its layout would read
  // words that are not there.
  if (ParamsOf(params->what) != count) return kBadComponentSelector;
  return Request(*handler, params->what, w);
}

}  // namespace lumora::platform::datahandlers
