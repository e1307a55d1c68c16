// Shared by the first-generation info tests: making a movie with `vrexport
// make` and changing its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/vrmake/vrmake_support.h"

namespace v1info_test {

using Bytes = std::vector<std::uint8_t>;
using vrmake_test::Json;

inline std::uint32_t U32(const Bytes& b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
         (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}
inline void SetU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}
inline void SetU16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}

// `vrexport make KIND OUT OPTIONS...`; args holds KIND then the options.
inline int MakeMovie(const std::vector<std::string>& args, const std::string& out) {
  std::vector<std::string> all{args[0], out};
  all.insert(all.end(), args.begin() + 1, args.end());
  return vrmake_test::Make(all);
}

}  // namespace v1info_test
