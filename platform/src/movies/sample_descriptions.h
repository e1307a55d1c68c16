// Sample descriptions between their stored form (big-endian, as in 'stsd')
// and the in-memory form handed out in handles: the 16-byte header (size,
// format, reserved, data reference index) in host order, the rest as stored,
// except image descriptions of 'vide' media, whose 86 bytes of fields are
// all in host order (extensions after them stay as stored). The size field
// always equals the length.
#pragma once

#include <lumora/types.h>

#include <cstddef>
#include <cstdint>

#include "movies/model.h"

namespace lumora::platform::movies {

inline constexpr std::size_t kDescriptionHeaderSize = 16;
inline constexpr std::size_t kImageDescriptionSize = 86;

Bytes DescriptionToMemory(const Bytes& stored, OSType mediaType);
// False when the bytes are too short to be a description.
bool DescriptionFromMemory(const std::uint8_t* memory, std::size_t size, OSType mediaType,
                           Bytes* stored);

// Format (four-character code) of a stored description, 0 when too short.
OSType StoredDescriptionFormat(const Bytes& stored);

}  // namespace lumora::platform::movies
