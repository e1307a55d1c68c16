/*
 * Copies and appends length-prefixed strings, cutting the text to fit and keeping the length byte
 * in step with what was stored.
 */
#include "model/pascal_string.h"

#include <algorithm>
#include <cstring>

namespace vrx {
namespace {

// One length byte and 255 characters.
constexpr std::int32_t kLargestString = 256;

}  // namespace

void CopyPascalString(const std::uint8_t* source, std::uint8_t* destination,
                      std::int32_t capacity) {
  if (!source || !destination || capacity < 1) return;
  // With capacity 4 and a 5-character source, count is min(6, 4) = 4: the length byte and three
  // characters.
  const std::int32_t count = std::min<std::int32_t>(source[0] + 1, capacity);
  std::memmove(destination, source, static_cast<std::size_t>(count));
  // The copied byte still holds the source's length, which is too large after a cut.
  destination[0] = static_cast<std::uint8_t>(count - 1);
}

void AppendPascalString(std::uint8_t* destination, const std::uint8_t* source,
                        std::int32_t capacity) {
  if (!source || !destination) return;
  const std::int32_t have = destination[0];
  // Capacity 10 with 6 characters present leaves room for 3.
  const std::int32_t room = std::min(capacity, kLargestString) - 1 - have;
  const std::int32_t count = std::min<std::int32_t>(source[0], room);
  if (count <= 0) return;
  std::memmove(destination + 1 + have, source + 1, static_cast<std::size_t>(count));
  destination[0] = static_cast<std::uint8_t>(have + count);
}

}  // namespace vrx
