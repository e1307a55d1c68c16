// Reading, checking and writing image descriptions (the 86-byte head in host
// order, then extension atoms in their file form), and the extra data that
// decoders take from those atoms.
#pragma once

#include <lumora/image_compression.h>
#include <lumora/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lumora::platform::codecs {

struct CodecType;

// Images larger than this are refused, so no description can make us
// allocate without bound.
inline constexpr int kMaxImageDimension = 16384;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 26;

struct DescriptionInfo {
  ImageDescription head{};
  std::vector<std::uint8_t> extensions;  // everything after the 86 bytes
  // Indexed images with colour table id 0 carry their table right after the
  // head (big-endian: seed, flags, count - 1, then value, red, green, blue
  // per entry); the atoms start behind it. Empty: the standard table.
  std::vector<std::uint32_t> palette;  // 0xAARRGGBB
  std::size_t atomsOffset = 0;         // where the atoms start in `extensions`

  // The payload of the first extension atom of this type.
  bool FindExtension(OSType type, std::span<const std::uint8_t>* payload) const;
  // The extra data a libavcodec decoder wants for this description (empty
  // when it needs none): 'avcC' payload, the decoder-specific information of
  // 'esds', the whole 'SMI ' atom for SVQ3, or a 'glbl' payload.
  std::vector<std::uint8_t> DecoderExtraData() const;
};

// Reads a description handle and checks its sizes: the handle must hold
// idSize bytes (at least 86), the image must be 1 .. kMaxImageDimension wide
// and high, and the extension atoms must tile the bytes after the head.
// kBadImageDescriptionErr, or a memory error for a dead handle.
OSErr ReadDescription(ImageDescriptionHandle h, DescriptionInfo* out);

// The same checks on bytes already in memory.
OSErr ParseDescription(const std::uint8_t* bytes, std::size_t size, DescriptionInfo* out);

// Replaces the handle's contents with the head and extensions; idSize is set.
OSErr WriteDescription(ImageDescriptionHandle h, const DescriptionInfo& info);

// The colour table of an indexed image in its description form (to append
// after a head whose colour table id is 0).
std::vector<std::uint8_t> ColorTableBytes(const std::uint32_t* argb, int count);

// A head for a codec type: name, depth, qualities, 72 dpi, colour table -1.
ImageDescription MakeDescriptionHead(const CodecType& type, int width, int height, int depth,
                                     std::uint32_t spatialQuality, std::uint32_t temporalQuality,
                                     std::int32_t dataSize);

// One extension atom in file form.
void AppendExtensionAtom(std::vector<std::uint8_t>* out, OSType type,
                         std::span<const std::uint8_t> payload);

// An 'esds' payload carrying MPEG-4 decoder-specific information.
std::vector<std::uint8_t> MakeEsdsPayload(std::span<const std::uint8_t> decoderSpecificInfo,
                                          std::uint32_t averageBitRate);

}  // namespace lumora::platform::codecs
