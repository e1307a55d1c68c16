// Length-prefixed strings: a length byte followed by up to 255 bytes. The
// capacity counts every byte of the destination, the length byte included.
#pragma once

#include <cstdint>

namespace vrx {

// Copies min(source length + 1, capacity) bytes and sets the destination's
// length byte to that count - 1. A capacity below 1 writes nothing.
void CopyPascalString(const std::uint8_t* source, std::uint8_t* destination, std::int32_t capacity);

// Appends the source's characters; when both lengths together exceed
// capacity - 1, only capacity - 1 - destination length characters are
// appended (none when the destination is full already). A length never
// exceeds 255, whatever the capacity.
void AppendPascalString(std::uint8_t* destination, const std::uint8_t* source,
                        std::int32_t capacity);

}  // namespace vrx
