// Random access to the bytes of a movie file: a file read with pread, or a
// file image already in memory (fuzzing, movies held in a handle).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumora::platform::movies::format {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Reads exactly n bytes at offset; false when they are not all there.
  virtual bool ReadAt(std::uint64_t offset, void* dst, std::size_t n) const = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, void* dst, std::size_t n) const override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A file opened read-only; closed by the destructor.
class FileSource : public ByteSource {
 public:
  FileSource() = default;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // kNoErr, kFileNotFoundErr, kPermissionErr or kIOErr.
  std::int32_t Open(const std::string& path);
  std::uint64_t size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, void* dst, std::size_t n) const override;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The result code for an errno value of a failed open.
std::int32_t ResultForOpenErrno(int error);

}  // namespace lumora::platform::movies::format
