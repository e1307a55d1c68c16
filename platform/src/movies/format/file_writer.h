// Sequential writing of a new file through a bounded buffer. Every Write()
// and WriteFrom() counts as one file write for the fault hook
// (LUMORA_FAULT=write:N), which fails it with kDiskFullErr as a full disk
// would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "movies/format/byte_source.h"

namespace lumora::platform::movies::format {

class FileWriter {
 public:
  FileWriter() = default;
  ~FileWriter();  // closes without flushing
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Creates a new file with a unique name starting with `prefix` (a path;
  // mkstemp-style). kNoErr and path() set, or a result code.
  std::int32_t CreateUnique(const std::string& prefix);
  const std::string& path() const { return path_; }
  // Gives the file its blocks for `size` bytes up front where the file
  // system can (the writes then allocate nothing page by page); the length
  // stays what is written.
  void Reserve(std::uint64_t size);

  std::int32_t Write(const void* data, std::size_t size);
  // Appends `size` bytes of `source` from `offset`, read straight into the
  // buffer: the file goes out in whole buffers, whatever the pieces were.
  // kIOErr when the source does not hold them.
  std::int32_t WriteFrom(const ByteSource& source, std::uint64_t offset, std::uint64_t size);
  std::uint64_t position() const { return position_; }
  // Flushes and closes; the file stays.
  std::int32_t Close();

 private:
  std::int32_t WriteOut(const std::uint8_t* data, std::size_t size);
  std::int32_t Flush();

  int fd_ = -1;
  std::string path_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t filled_ = 0;
  std::uint64_t position_ = 0;
};

// The result code for the errno of a failed write.
std::int32_t ResultForWriteErrno(int error);

}  // namespace lumora::platform::movies::format
