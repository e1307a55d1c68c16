#include "movies/sample_descriptions.h"

#include <algorithm>
#include <cstring>

namespace lumora::platform::movies {
namespace {

constexpr OSType kVideo = FourCharCode("vide");

// Widths of the fields of the first 86 bytes of an image description, in
// order; 0 marks a byte string that is not swapped (reserved, name).
struct Field {
  std::size_t offset;
  std::size_t width;
};
constexpr Field kHeaderFields[] = {{0, 4}, {4, 4}, {14, 2}};
constexpr Field kImageFields[] = {{16, 2}, {18, 2}, {20, 4}, {24, 4}, {28, 4}, {32, 2}, {34, 2},
                                  {36, 4}, {40, 4}, {44, 4}, {48, 2}, {82, 2}, {84, 2}};

void Swap(std::uint8_t* p, std::size_t width) {
  std::reverse(p, p + width);
}

// Big-endian and host order differ on this little-endian host: converting
// either way is the same byte reversal of each field.
void SwapFields(std::uint8_t* data, std::size_t size, bool image) {
  for (const Field& f : kHeaderFields)
    if (f.offset + f.width <= size) Swap(data + f.offset, f.width);
  if (!image) return;
  for (const Field& f : kImageFields)
    if (f.offset + f.width <= size) Swap(data + f.offset, f.width);
}

void StoreSize(std::uint8_t* data, std::size_t size, bool bigEndian) {
  const auto v = static_cast<std::uint32_t>(size);
  if (bigEndian) {
    data[0] = std::uint8_t(v >> 24);
    data[1] = std::uint8_t(v >> 16);
    data[2] = std::uint8_t(v >> 8);
    data[3] = std::uint8_t(v);
  } else {
    std::memcpy(data, &v, 4);
  }
}

}  // namespace

Bytes DescriptionToMemory(const Bytes& stored, OSType mediaType) {
  Bytes memory = stored;
  SwapFields(memory.data(), memory.size(), mediaType == kVideo);
  if (memory.size() >= 4) StoreSize(memory.data(), memory.size(), false);
  return memory;
}

bool DescriptionFromMemory(const std::uint8_t* memory, std::size_t size, OSType mediaType,
                           Bytes* stored) {
  if (!memory || size < kDescriptionHeaderSize) return false;
  stored->assign(memory, memory + size);
  SwapFields(stored->data(), size, mediaType == kVideo);
  StoreSize(stored->data(), size, true);
  return true;
}

OSType StoredDescriptionFormat(const Bytes& stored) {
  if (stored.size() < 8) return 0;
  return OSType(stored[4]) << 24 | OSType(stored[5]) << 16 | OSType(stored[6]) << 8 | stored[7];
}

}  // namespace lumora::platform::movies
