// ResultCode: the one exception type of the plug-in, holding a host or
// system result code (16-bit host codes sign-extended).
#pragma once

#include <cstdint>

namespace vrx {

struct ResultCode {
  std::int32_t code;
};

// Throws a nonzero code; returns otherwise.
inline void ThrowResult(std::int32_t code) {
  if (code != 0) throw ResultCode{code};
}

}  // namespace vrx
