// Appends the plug-in's resource fork to the built library file:
//   vrexport_append_fork LIBRARY
// A library that already ends in an area with our marker has that area
// replaced, so running the tool again never appends twice.
#include <lumora/appended_fork.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "resources/fork_writer.h"
#include "resources/resource_data.h"

namespace {

using vrx::resources::Bytes;

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}

// The length of the image in front of an area we appended earlier, or the
// whole file when it carries none.
std::uintmax_t ImageLength(const std::string& path, std::uintmax_t fileSize, Bytes* existing) {
  // A file shorter than one area cannot end in one, and the subtraction below would wrap around.
  if (fileSize < lumora::kAppendedAreaSize) return fileSize;
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(fileSize - lumora::kAppendedAreaSize));
  Bytes area(lumora::kAppendedAreaSize);
  in.read(reinterpret_cast<char*>(area.data()), static_cast<std::streamsize>(area.size()));
  if (!in) return fileSize;
  // The table and marker are the last bytes of the area: two 12-byte entries, then the marker at
  // 24. The length stored at offset 8 must also equal the area's own start, so a marker that
  // belongs to some other image length is not taken for ours. With a 4096-byte area and a
  // 200000-byte image, the file has 204096 bytes and the table must say 200000.
  const std::uint8_t* table = area.data() + area.size() - lumora::kForkTableSize;
  if (std::memcmp(table + 24, lumora::kForkMarker, lumora::kForkMarkerSize) != 0 ||
      std::memcmp(table, "data", 4) != 0 ||
      BigEndian32(table + 8) != fileSize - lumora::kAppendedAreaSize)
    return fileSize;
  *existing = std::move(area);
  return fileSize - lumora::kAppendedAreaSize;
}

int Append(const std::string& path) {
  std::error_code error;
  const std::uintmax_t fileSize = std::filesystem::file_size(path, error);
  if (error) {
    std::fprintf(stderr, "vrexport_append_fork: %s: %s\n", path.c_str(), error.message().c_str());
    return 1;
  }
  Bytes existing;
  const std::uintmax_t imageLength = ImageLength(path, fileSize, &existing);
  // The table stores the image length in 32 bits; the margin keeps the end of the area within that
  // range too.
  if (imageLength > 0xFFFFFFFFu - lumora::kAppendedAreaSize) {
    std::fprintf(stderr, "vrexport_append_fork: %s: too large for the fork table\n", path.c_str());
    return 1;
  }
  const Bytes fork = vrx::resources::WriteResourceFork(vrx::resources::ComponentResources());
  const Bytes area =
      vrx::resources::BuildAppendedArea(fork, static_cast<std::uint32_t>(imageLength));
  // An up-to-date library is left untouched, its modification time included. When no area was
  // found, existing is empty and never equal.
  if (area == existing) return 0;
  // The old area has to go before the append below, which writes at the end of the file.
  if (imageLength != fileSize) {
    std::filesystem::resize_file(path, imageLength, error);
    if (error) {
      std::fprintf(stderr, "vrexport_append_fork: %s: %s\n", path.c_str(), error.message().c_str());
      return 1;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(area.data()), static_cast<std::streamsize>(area.size()));
  // Closing flushes the buffered bytes, so the state is tested only afterwards; a write that fails
  // late is still reported.
  out.close();
  if (!out) {
    std::fprintf(stderr, "vrexport_append_fork: %s: cannot write the resource fork\n",
                 path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vrexport_append_fork LIBRARY\n");
    return 2;
  }
  // Resources that do not fit the format arrive here as exceptions and end with status 1; status 2
  // is kept for wrong usage.
  try {
    return Append(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vrexport_append_fork: %s: %s\n", argv[1], e.what());
    return 1;
  }
}
