// The failure of one step of making a movie: the platform's result code and
// what was being done.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace app::vr {

class MakeError : public std::runtime_error {
 public:
  MakeError(std::int32_t code, const std::string& what) : std::runtime_error(what), code_(code) {}
  std::int32_t code() const { return code_; }

 private:
  std::int32_t code_;  // 0 when the failure is not the platform's (a bad option)
};

// Throws MakeError(code, what) for a nonzero code.
inline void Check(std::int32_t code, const std::string& what) {
  if (code != 0) throw MakeError(code, what);
}

}  // namespace app::vr
