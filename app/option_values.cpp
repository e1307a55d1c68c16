#include "option_values.h"

#include <cstdlib>

namespace app {

std::optional<lumora::OSType> ParseCodecType(const std::string& text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  char code[5] = {' ', ' ', ' ', ' ', 0};
  for (std::size_t i = 0; i < text.size(); ++i) code[i] = text[i];
  return lumora::FourCharCode(code);
}

std::optional<long> ParseInteger(const std::string& text, long low, long high) {
  // Decimal, or hexadecimal after "0x" (qualities read well as 0x200); a
  // leading zero does not make it octal.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, hex ? 16 : 10);
  if (text.empty() || *end != 0 || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace app
