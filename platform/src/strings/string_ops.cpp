// Length-prefixed string operations.
#include <cstdio>
#include <cstring>

#include "core/ops.h"
#include "strings/roman_folding.h"

namespace lumora::platform::ops {

void NumberToPascalString(std::int32_t number, std::uint8_t* out) {
  if (!out) return;
  char text[16];
  // The longest result, -2147483648, has 11 characters and fits. The terminating zero is not
  // copied, so the output needs at most 12 bytes.
  const int n = std::snprintf(text, sizeof text, "%d", static_cast<int>(number));
  out[0] = static_cast<std::uint8_t>(n);
  std::memcpy(out + 1, text, static_cast<std::size_t>(n));
}

Boolean EqualPascalStrings(const std::uint8_t* a, const std::uint8_t* b, Boolean caseSensitive,
                           Boolean diacriticsSensitive) {
  static constexpr std::uint8_t kEmpty[1] = {0};
  if (!a) a = kEmpty;
  if (!b) b = kEmpty;
  // Folding replaces one byte by one byte, so strings of different length cannot match, and the
  // loop stays inside both strings.
  if (a[0] != b[0]) return 0;
  for (int i = 1; i <= a[0]; ++i) {
    std::uint8_t x = a[i], y = b[i];
    // With only case being sensitive, 0x83 becomes E and 0x8E becomes e, which still differ;
    // folding case as well makes them equal.
    if (!diacriticsSensitive) {
      x = strings::StripDiacritics(x);
      y = strings::StripDiacritics(y);
    }
    if (!caseSensitive) {
      x = strings::FoldCase(x);
      y = strings::FoldCase(y);
    }
    if (x != y) return 0;
  }
  return 1;
}

}  // namespace lumora::platform::ops
