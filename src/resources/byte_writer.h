// Big-endian byte output for resource data.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrx::resources {

using Bytes = std::vector<std::uint8_t>;

class ByteWriter {
 public:
  ByteWriter& U8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  ByteWriter& U16(std::uint16_t v) { return U8(std::uint8_t(v >> 8)).U8(std::uint8_t(v)); }
  ByteWriter& I16(std::int16_t v) { return U16(static_cast<std::uint16_t>(v)); }
  ByteWriter& U32(std::uint32_t v) { return U16(std::uint16_t(v >> 16)).U16(std::uint16_t(v)); }
  ByteWriter& Type(lumora::OSType v) { return U32(v); }
  ByteWriter& Raw(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  ByteWriter& Raw(const Bytes& data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }
  // A length byte and the text (at most 255 bytes).
  ByteWriter& PString(std::string_view text);
  ByteWriter& PadToEven() {
    if (bytes_.size() % 2) U8(0);
    return *this;
  }
  ByteWriter& Zeros(std::size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }

  std::size_t size() const { return bytes_.size(); }
  const Bytes& bytes() const { return bytes_; }
  Bytes Take() { return std::move(bytes_); }
  // Overwrites a big-endian 32-bit value written earlier.
  void PatchU32(std::size_t at, std::uint32_t v);
  void PatchU16(std::size_t at, std::uint16_t v);

 private:
  Bytes bytes_;
};

// Converts UTF-8 text to the platform's 8-bit Roman character set. Only
// ASCII and the ellipsis (0xC9) occur in our resources; anything else is a
// mistake in the data and throws std::invalid_argument.
std::string RomanText(std::string_view utf8);

}  // namespace vrx::resources
