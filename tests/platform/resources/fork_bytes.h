// Helpers of the resource tests: big-endian byte building and file access.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fork_test {

using Bytes = std::vector<std::uint8_t>;

// Collects bytes in b. Each method appends and returns the same object, so a record can be written
// as one chain in the order of its fields.
struct Be {
  Bytes b;
  Be& u8(unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  // High byte first: 0x1234 is appended as 0x12, 0x34.
  Be& u16(unsigned v) { return u8(v >> 8).u8(v & 0xFF); }
  // Goes through the unsigned type to keep the two's complement bits, so -1 becomes 0xFF, 0xFF.
  Be& i16(int v) { return u16(static_cast<std::uint16_t>(v)); }
  Be& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  Be& tag(const char (&t)[5]) { return u8(t[0]).u8(t[1]).u8(t[2]).u8(t[3]); }
  Be& text(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // The length goes into a single byte, so the text may have at most 255 characters.
  Be& pstr(const std::string& s) { return u8(static_cast<unsigned>(s.size())).text(s); }
  // Adds one zero byte when the length is odd: 5 bytes become 6, and 6 stay 6.
  Be& even() { return b.size() % 2 ? u8(0) : *this; }
};

// Uses at(), so an offset past the end throws instead of reading foreign memory.
inline std::uint32_t ReadU32(const Bytes& b, std::size_t at) {
  return (std::uint32_t(b.at(at)) << 24) | (std::uint32_t(b.at(at + 1)) << 16) |
         (std::uint32_t(b.at(at + 2)) << 8) | std::uint32_t(b.at(at + 3));
}
inline void WriteU32(Bytes& b, std::size_t at, std::uint32_t v) {
  b.at(at) = std::uint8_t(v >> 24);
  b.at(at + 1) = std::uint8_t(v >> 16);
  b.at(at + 2) = std::uint8_t(v >> 8);
  b.at(at + 3) = std::uint8_t(v);
}
inline void WriteU16(Bytes& b, std::size_t at, std::uint16_t v) {
  b.at(at) = std::uint8_t(v >> 8);
  b.at(at + 1) = std::uint8_t(v);
}

// A file that cannot be opened yields an empty vector, not an error.
inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A fork of one resource, written by hand in the classic layout.
inline Bytes OneResourceFork(const char (&type)[5], int id, const std::string& data) {
  // Each resource in the data area is preceded by its 4-byte length.
  Be data_area;
  data_area.u32(static_cast<std::uint32_t>(data.size())).text(data);
  Be map;
  for (int i = 0; i < 16; ++i) map.u8(0);
  // The type list starts at 28, right after the map's fixed part. The name list offset is 28 + 2 +
  // 8 + 12 = 50, the end of the map, since there are no names.
  map.u32(0).u16(0).u16(0).u16(28).u16(28 + 2 + 8 + 12);
  // Counts are stored minus one, so 0 means one. The offset 10 is the 2-byte type count plus the
  // 8-byte type entry.
  map.i16(0).tag(type).i16(0).i16(10);  // one type, one resource, references at 10
  map.i16(id).i16(-1).u8(0).u8(0).u8(0).u8(0).u32(0);
  Be fork;
  const auto dataLength = static_cast<std::uint32_t>(data_area.b.size());
  // For the data "later" the data area is 9 bytes long, so the header holds 16, 25, 9 and 50.
  fork.u32(16).u32(16 + dataLength).u32(dataLength).u32(static_cast<std::uint32_t>(map.b.size()));
  fork.b.insert(fork.b.end(), data_area.b.begin(), data_area.b.end());
  fork.b.insert(fork.b.end(), map.b.begin(), map.b.end());
  return fork.b;
}

}  // namespace fork_test
