/*
 * Wraps a file's spec and its open data fork, passing host errors on as exceptions except where
 * Delete and the volume flush drop them. dataForkRef is the state the methods share: OpenDataFork
 * sets it, Close puts it back to -1, and the position and length calls throw while it is -1.
 * Creating a file does not open it, so a new file takes CreateFile and then OpenDataFork. The free
 * functions work on a spec alone and need no FileObject.
 */
#include "model/file_object.h"

#include <lumora/result_codes.h>

#include <cstring>

#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/pascal_string.h"

namespace vrx::model {
namespace {

constexpr std::int16_t kClosed = -1;
constexpr std::int16_t kFromStart = 1;
constexpr std::uint8_t kUniqueBaseLength = 12;
constexpr std::int32_t kNameCapacity = 256;  // length byte and 255 characters

}  // namespace

FileObject::FileObject() : spec{}, hasSpec(false), dataForkRef(kClosed) {}

FileObject::FileObject(const lumora::FileSpec& fileSpec) : hasSpec(true), dataForkRef(kClosed) {
  std::memcpy(&spec, &fileSpec, sizeof spec);
}

FileObject::~FileObject() {
  // An exception must not leave a destructor, where it would end the program.
  try {
    Close();
  } catch (const ResultCode&) {
    // Nothing can be done about a failed close while going away.
  }
}

void FileObject::GetSpec(lumora::FileSpec& out) const {
  std::memcpy(&out, &spec, sizeof out);
}

void FileObject::CreateFile(lumora::OSType creator, lumora::OSType fileType,
                            std::int16_t scriptCode) {
  lumora::OSErr result = host::CreateFileEntry(&spec, creator, fileType, scriptCode);
  // A file of the same name is deleted and the creation tried once more, so its old contents are
  // lost. A second failure is thrown.
  if (result == lumora::kDuplicateNameErr) {
    ThrowResult(host::DeleteFileEntry(&spec));
    result = host::CreateFileEntry(&spec, creator, fileType, scriptCode);
  }
  ThrowResult(result);
}

void FileObject::Delete() {
  // The result is dropped, so a file that is already gone raises no error. An object made without
  // a spec has nothing to delete.
  if (hasSpec) host::DeleteFileEntry(&spec);
}

std::int16_t FileObject::OpenDataFork(std::int8_t permission) {
  const lumora::OSErr result = host::OpenFileDataFork(&spec, permission, &dataForkRef);
  if (result != 0) {
    // The failed call may have written to the reference, so it is put back to closed before the
    // throw.
    dataForkRef = kClosed;
    ThrowResult(result);
  }
  return dataForkRef;
}

void FileObject::Close() {
  if (dataForkRef == kClosed) return;
  const std::int16_t ref = dataForkRef;
  // Cleared before the host call, so that after a failed close the destructor does not close the
  // same reference again.
  dataForkRef = kClosed;
  ThrowResult(host::CloseFileRef(ref));
  host::FlushVolumeRef(nullptr, spec.vRefNum);
}

void FileObject::RequireOpen() const {
  if (dataForkRef == kClosed) throw ResultCode{lumora::kFileNotOpenErr};
}

void FileObject::SetPosition(std::int32_t offset) {
  RequireOpen();
  ThrowResult(host::SetFileMark(dataForkRef, kFromStart, offset));
}

std::int32_t FileObject::GetPosition() {
  RequireOpen();
  std::int32_t position = 0;
  ThrowResult(host::GetFileMark(dataForkRef, &position));
  return position;
}

void FileObject::Write(const void* buffer, std::int32_t& count) {
  ThrowResult(host::WriteFileBytes(dataForkRef, &count, buffer));
}

void FileObject::SetLength(std::int32_t length) {
  RequireOpen();
  ThrowResult(host::SetFileLength(dataForkRef, length));
}

std::int32_t FileObject::GetLength() {
  RequireOpen();
  std::int32_t length = 0;
  ThrowResult(host::GetFileLength(dataForkRef, &length));
  return length;
}

bool FileExists(const lumora::FileSpec& fileSpec) {
  lumora::FileSpec scratch{};
  // Only a result of 0 counts as existing; scratch just takes the spec the call produces.
  return host::MakeFileSpec(fileSpec.vRefNum, fileSpec.parID, fileSpec.name, &scratch) == 0;
}

void MakeUniqueFileName(lumora::FileSpec& fileSpec) {
  if (fileSpec.name[0] > kUniqueBaseLength) fileSpec.name[0] = kUniqueBaseLength;
  std::int32_t n = host::QueryStartNumber();
  std::uint8_t base[kNameCapacity];
  // The shortened name is kept apart, length byte included, so each try starts from it: after a
  // taken 57 comes 58, not 5758.
  std::memcpy(base, fileSpec.name, std::size_t(fileSpec.name[0]) + 1);
  for (;;) {
    std::uint8_t number[kNameCapacity] = {};
    host::NumberToPascalString(n, number);
    std::memcpy(fileSpec.name, base, std::size_t(base[0]) + 1);
    AppendPascalString(fileSpec.name, number, kNameCapacity);
    if (!FileExists(fileSpec)) return;
    ++n;
  }
}

}  // namespace vrx::model
