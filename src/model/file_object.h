// FileObject: a file named by a FileSpec together with the reference of its
// open data fork, and the two name helpers MakeUniqueFileName and FileExists.
// Failures are thrown as ResultCode with the host's result; the positioning
// and length operations need an open fork and throw -38 without asking the
// host when none is open.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace vrx::model {

class FileObject {
 public:
  // No file: no FileSpec, an empty name, closed.
  FileObject();
  // Copies the record; closed.
  explicit FileObject(const lumora::FileSpec& fileSpec);
  // Closes an open fork; a failure there is not reported.
  virtual ~FileObject();
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  void GetSpec(lumora::FileSpec& out) const;
  // Creates the file, replacing one of the same name.
  void CreateFile(lumora::OSType creator, lumora::OSType fileType, std::int16_t scriptCode);
  // Removes the file; never throws (used to drop partial output).
  void Delete();
  // Permission: 1 read, 2 write, 3 read and write. Returns the reference.
  std::int16_t OpenDataFork(std::int8_t permission);
  // Does nothing when closed; leaves the object closed even when the host fails.
  void Close();
  std::int16_t GetDataForkRef() const { return dataForkRef; }
  // From the start of the file.
  void SetPosition(std::int32_t offset);
  std::int32_t GetPosition();
  // count comes back as the number of bytes written.
  void Write(const void* buffer, std::int32_t& count);
  void SetLength(std::int32_t length);
  std::int32_t GetLength();

  lumora::FileSpec spec;
  bool hasSpec;
  std::int16_t dataForkRef;

 private:
  void RequireOpen() const;
};

// True when a file of the record's name exists in its folder.
bool FileExists(const lumora::FileSpec& fileSpec);

// Gives the record a name no file in its folder has yet: the name cut to 12
// characters followed by the decimal text of the first free number counting
// up from the host's start number.
void MakeUniqueFileName(lumora::FileSpec& fileSpec);

}  // namespace vrx::model
