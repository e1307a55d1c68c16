// Reading a saved settings file without the platform: the standard atom
// container layout (a 12-byte header, the root atom 'sean', atoms with
// 20-byte big-endian headers), walked by type down a path.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace settings_test {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::uint32_t Big32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

inline std::uint32_t Code(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

// The data of the leaf reached by `path` (one type per level, the first
// atom of that type), or nothing when the file has no such atom or is not a
// container.
inline std::optional<std::string> AtomData(const std::string& bytes,
                                           const std::vector<std::uint32_t>& path) {
  constexpr std::size_t kHeader = 20;
  if (bytes.size() < 12 + kHeader || Big32(bytes, 16) != Code("sean")) return std::nullopt;
  std::size_t begin = 12 + kHeader,
              end = std::min<std::size_t>(bytes.size(), 12 + Big32(bytes, 12));
  for (std::size_t level = 0; level < path.size(); ++level) {
    bool found = false;
    for (std::size_t at = begin; at + kHeader <= end;) {
      const std::uint32_t size = Big32(bytes, at);
      if (size < kHeader || at + size > end) return std::nullopt;
      if (Big32(bytes, at + 4) == path[level]) {
        begin = at + kHeader;
        end = at + size;
        found = true;
        break;
      }
      at += size;
    }
    if (!found) return std::nullopt;
  }
  return bytes.substr(begin, end - begin);
}

// A one-byte flag of the Flattener's settings ('VRWe' / type), or -1.
inline int FlattenerFlag(const std::string& path, const char (&type)[5]) {
  const auto data = AtomData(ReadFile(path), {Code("VRWe"), Code(type)});
  return data && data->size() == 1 ? static_cast<std::uint8_t>((*data)[0]) : -1;
}

}  // namespace settings_test
