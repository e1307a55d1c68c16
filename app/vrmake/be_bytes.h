// Big-endian fields of VR records and atoms, written into and read from
// byte vectors.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace app::vr {

using Bytes = std::vector<std::uint8_t>;

// The Put functions overwrite bytes in place and never grow the vector, so b must already reach
// past the field. 0x1234 is stored as 12 34.
inline void PutU16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}
inline void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}
inline void PutF32(Bytes& b, std::size_t at, float v) {
  std::uint32_t bits;
  // Copies the bit pattern without converting the value: 1.0f is stored as 3F 80 00 00.
  std::memcpy(&bits, &v, 4);
  PutU32(b, at, bits);
}
inline std::uint16_t GetU16(const Bytes& b, std::size_t at) {
  return std::uint16_t((b[at] << 8) | b[at + 1]);
}
inline std::uint32_t GetU32(const Bytes& b, std::size_t at) {
  // Each byte is widened to unsigned first, so a top byte of 0x80 or more cannot shift into a sign
  // bit.
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
         (std::uint32_t(b[at + 2]) << 8) | std::uint32_t(b[at + 3]);
}
inline float GetF32(const Bytes& b, std::size_t at) {
  const std::uint32_t bits = GetU32(b, at);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

}  // namespace app::vr
