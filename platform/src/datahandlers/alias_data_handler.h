// The data handler for 'alis' data references: the file an alias record
// names, created, opened and read or written at 64-bit offsets.
#pragma once

#include <lumora/component_call.h>
#include <lumora/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora::platform::datahandlers {

class AliasDataHandler {
 public:
  AliasDataHandler() = default;
  ~AliasDataHandler();
  AliasDataHandler(const AliasDataHandler&) = delete;
  AliasDataHandler& operator=(const AliasDataHandler&) = delete;

  // The file that a relative alias is resolved against, if any.
  void SetAnchor(const std::optional<FileSpec>& anchor) { anchor_ = anchor; }

  OSErr SetDataReference(const std::uint8_t* record, std::size_t size);
  OSErr CopyDataReference(Handle* out) const;
  OSErr DataReferenceAsType(OSType type, Handle* out) const;
  OSErr CreateFile(OSType creator, bool deleteExisting);
  OSErr SetFileType(OSType fileType);
  OSErr OpenForWriting();
  OSErr CloseForWriting();
  OSErr OpenForReading();
  OSErr CloseForReading();
  OSErr Size(std::int64_t* size) const;
  OSErr Write(const void* data, std::int64_t offset, std::int64_t size);
  OSErr Read(void* buffer, std::int64_t offset, std::int64_t size) const;

  bool HasReference() const { return !record_.empty(); }
  const std::string& path() const { return path_; }
  const std::vector<std::uint8_t>& record() const { return record_; }
  int writeDescriptor() const { return writeFd_; }

 private:
  OSErr OpenDescriptor(int flags, int* fd) const;

  std::vector<std::uint8_t> record_;  // the alias record of the data reference
  FileSpec spec_{};                   // what it resolved to
  std::string path_;
  std::optional<FileSpec> anchor_;
  OSType fileType_ = 0;
  int writeFd_ = -1;  // open read/write
  int readFd_ = -1;
};

// The component entry of the 'alis' data handler.
ComponentResult AliasDataHandlerEntry(ComponentParameters* params, Word storage);

// True for the requests the entry answers.
bool AliasDataHandlerCanDo(std::int16_t selector);

}  // namespace lumora::platform::datahandlers
