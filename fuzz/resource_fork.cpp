// Fuzzes the reader of resource forks appended to component libraries: the
// input is the tail of a library file (the fork table is read from its last
// 36 bytes), and also parsed as a bare fork.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "resources/fork_reader.h"
#include "resources/resource_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace res = lumora::platform::resources;
  std::vector<std::uint8_t> fork;
  std::string why;
  if (res::ExtractAppendedForkFromImage(data, size, &fork, &why) == 0) {
    // A fork the reader accepts must open as a resource file and every one
    // of its resources must be readable.
    res::ForkIndex index;
    if (res::ParseResourceFork(fork.data(), fork.size(), &index, &why) != 0) __builtin_trap();
    const std::int16_t ref = res::OpenResourceFork(fork);
    if (ref < 0) __builtin_trap();
    std::vector<std::uint8_t> bytes;
    for (const res::ResourceEntry& e : index.entries)
      if (!res::FindResourceData(e.type, e.id, &bytes)) __builtin_trap();
    res::CloseResourceFork(ref);
  }
  res::ForkIndex bare;
  res::ParseResourceFork(data, size, &bare, &why);
  return 0;
}
