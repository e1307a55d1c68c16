/*
 * Holds the out-of-line parts of the big-endian writer: length-prefixed strings, patching of
 * values already written, and conversion of text to the Roman set. Text that may hold an ellipsis
 * goes through RomanText before PString, since the length byte must count Roman bytes.
 */
#include "resources/byte_writer.h"

#include <stdexcept>

namespace vrx::resources {

ByteWriter& ByteWriter::PString(std::string_view text) {
  if (text.size() > 255) throw std::invalid_argument("string longer than 255 bytes");
  U8(static_cast<std::uint8_t>(text.size()));
  return Raw(text);
}

void ByteWriter::PatchU32(std::size_t at, std::uint32_t v) {
  PatchU16(at, std::uint16_t(v >> 16));
  PatchU16(at + 2, std::uint16_t(v));
}

void ByteWriter::PatchU16(std::size_t at, std::uint16_t v) {
  // at() throws std::out_of_range for a position not yet written, so patching never lengthens the
  // buffer.
  bytes_.at(at) = std::uint8_t(v >> 8);
  bytes_.at(at + 1) = std::uint8_t(v);
}

std::string RomanText(std::string_view utf8) {
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (utf8.substr(i, kEllipsis.size()) == kEllipsis) {
      out += '\xC9';
      i += kEllipsis.size();
    } else {
      throw std::invalid_argument("character outside the resources' Roman set");
    }
  }
  return out;
}

}  // namespace vrx::resources
