// Reading resource forks: the classic resource-file layout, and the area a
// component library carries after its executable image (see
// lumora/appended_fork.h). Every offset and size is checked against the
// fork, the area and the file before it is used.
#pragma once

#include <lumora/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumora::platform::resources {

struct ResourceEntry {
  OSType type = 0;
  std::int16_t id = 0;
  bool hasName = false;
  std::string name;  // as stored, in the platform's Roman set
  std::uint8_t attributes = 0;
  std::size_t dataOffset = 0;  // of the resource's bytes, from the start of the fork
  std::size_t dataLength = 0;
};

// The resources of a fork, in map order.
struct ForkIndex {
  std::vector<ResourceEntry> entries;

  // The first entry of that type and id, or nullptr.
  const ResourceEntry* Find(OSType type, std::int16_t id) const;
};

// Parses a fork's header and map. kMapReadErr when anything in it points
// outside the fork or its areas; `why` then says what.
OSErr ParseResourceFork(const std::uint8_t* fork, std::size_t size, ForkIndex* index,
                        std::string* why);

// The fork carried in the last kAppendedAreaSize bytes of a file of
// fileSize bytes, given those bytes. kResFileNotFoundErr when the area has
// no fork table (no marker), kMapReadErr when the table or the fork is
// damaged or lies outside the area. The fork is parsed to check it.
OSErr ExtractAppendedFork(const std::uint8_t* area, std::size_t areaSize, std::uint64_t fileSize,
                          std::vector<std::uint8_t>* fork, std::string* why);

// The same on a whole file held in memory.
OSErr ExtractAppendedForkFromImage(const std::uint8_t* file, std::size_t size,
                                   std::vector<std::uint8_t>* fork, std::string* why);

// Reads the appended fork of a library file, reading only the area at its
// end. kFileNotFoundErr or kIOErr when the file cannot be read.
OSErr ReadAppendedFork(const std::string& path, std::vector<std::uint8_t>* fork, std::string* why);

}  // namespace lumora::platform::resources
