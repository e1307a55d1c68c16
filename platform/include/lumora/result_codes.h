// Named result codes of the platform and their one-line meanings.
#pragma once

#include <cstdint>

namespace lumora {

#define LUMORA_RESULT(name, value, meaning) inline constexpr std::int32_t name = value;
#include <lumora/result_codes.def>
#undef LUMORA_RESULT

struct ResultInfo {
  std::int32_t code;
  const char* name;
  const char* meaning;
};

// Name and meaning of a code, or nullptr when the platform does not know it.
inline const ResultInfo* FindResultInfo(std::int32_t code) {
  static constexpr ResultInfo kTable[] = {
#define LUMORA_RESULT(name, value, meaning) {value, #name, meaning},
#include <lumora/result_codes.def>
#undef LUMORA_RESULT
  };
  for (const auto& info : kTable)
    if (info.code == code) return &info;
  return nullptr;
}

}  // namespace lumora
