/*
 * Converts image descriptions between handle or byte form and DescriptionInfo, and builds the
 * pieces that go into new ones. Reading goes from ReadDescription to ParseDescription, which
 * checks sizes and atom layout before filling the result; FindExtension and DecoderExtraData then
 * search the stored extension bytes. For writing, a caller starts from MakeDescriptionHead, adds a
 * colour table or atoms to the extensions, and passes both to WriteDescription. A colour table
 * must come before the atoms, because parsing looks for it directly behind the head.
 */
#include "codecs/image_description.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>

#include "codecs/codec_table.h"
#include "core/ops.h"
#include "memory/blocks.h"

namespace lumora::platform::codecs {
namespace {

std::uint32_t ReadBE32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         p[3];
}

void PutBE32(std::vector<std::uint8_t>* out, std::uint32_t v) {
  out->push_back(std::uint8_t(v >> 24));
  out->push_back(std::uint8_t(v >> 16));
  out->push_back(std::uint8_t(v >> 8));
  out->push_back(std::uint8_t(v));
}

// Walks from atom to atom by their size fields, which must land exactly on the end, on a short run
// of zeros or on a terminator. An empty span is well formed.
bool ExtensionsAreWellFormed(std::span<const std::uint8_t> ext) {
  std::size_t pos = 0;
  while (pos < ext.size()) {
    // A few writers pad with up to 4 zero bytes after the last atom.
    if (ext.size() - pos < 8) {
      return std::all_of(ext.begin() + static_cast<std::ptrdiff_t>(pos), ext.end(),
                         [](std::uint8_t b) { return b == 0; });
    }
    const std::uint32_t size = ReadBE32(ext.data() + pos);
    // Shorter tails have returned above, so this accepts a zero size only when exactly 8 bytes
    // remain.
    if (size == 0 && ext.size() - pos <= 8) return true;  // terminator
    // A size below 8 cannot cover its own header, and zero would keep the loop in place; a size
    // beyond the remainder would lead outside the span.
    if (size < 8 || size > ext.size() - pos) return false;
    pos += size;
  }
  return true;
}

// Reads an MPEG-4 descriptor length (1 to 4 bytes of 7 bits).
bool ReadDescriptorLength(std::span<const std::uint8_t> d, std::size_t* pos, std::size_t* len) {
  std::size_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (*pos >= d.size()) return false;
    const std::uint8_t b = d[(*pos)++];
    // Each byte adds seven low bits, and a clear top bit ends the number: 0x81 0x00 gives (1 << 7)
    // | 0 = 128. A fourth byte ends it regardless of its top bit.
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      *len = value;
      return true;
    }
  }
  *len = value;
  return true;
}

// Finds the DecoderSpecificInfo (tag 5) inside an 'esds' payload.
std::vector<std::uint8_t> EsdsDecoderInfo(std::span<const std::uint8_t> esds) {
  if (esds.size() < 4) return {};
  std::span<const std::uint8_t> d = esds.subspan(4);  // version and flags
  std::size_t pos = 0;
  // The nested descriptors are read as one flat sequence: for tags 3 and 4 only the fixed fields
  // are stepped over, so the next turn reads their first child. Other tags are skipped whole by
  // their length.
  while (pos < d.size()) {
    const std::uint8_t tag = d[pos++];
    std::size_t len = 0;
    if (!ReadDescriptorLength(d, &pos, &len)) return {};
    if (tag == 0x03) {  // ES_Descriptor: id, flags, optional parts, then children
      if (pos + 3 > d.size()) return {};
      const std::uint8_t flags = d[pos + 2];
      pos += 3;
      // The optional parts come in this order: two bytes, a string with a length byte in front,
      // two bytes. These skips may pass the end, which the loop condition then catches.
      if (flags & 0x80) pos += 2;
      if (flags & 0x40) {
        if (pos >= d.size()) return {};
        pos += 1 + d[pos];
      }
      if (flags & 0x20) pos += 2;
      continue;
    }
    if (tag == 0x04) {  // DecoderConfigDescriptor: 13 bytes, then children
      pos += 13;
      continue;
    }
    if (tag == 0x05) {
      // The length comes from the data, so it is held against the bytes left before copying.
      if (len > d.size() - std::min(pos, d.size())) return {};
      return {d.begin() + static_cast<std::ptrdiff_t>(pos),
              d.begin() + static_cast<std::ptrdiff_t>(pos + len)};
    }
    pos += len;
  }
  return {};
}

void PutDescriptor(std::vector<std::uint8_t>* out, std::uint8_t tag, std::size_t len) {
  out->push_back(tag);
  // Four-byte lengths, as most writers use.
  out->push_back(std::uint8_t(0x80 | ((len >> 21) & 0x7F)));
  out->push_back(std::uint8_t(0x80 | ((len >> 14) & 0x7F)));
  out->push_back(std::uint8_t(0x80 | ((len >> 7) & 0x7F)));
  out->push_back(std::uint8_t(len & 0x7F));
}

}  // namespace

// Starts behind any colour table so that its entries are not taken for atoms. The payload points
// into the extensions vector and is valid only until that changes; it is left alone when nothing
// is found.
bool DescriptionInfo::FindExtension(OSType type, std::span<const std::uint8_t>* payload) const {
  std::size_t pos = atomsOffset;
  while (extensions.size() - pos >= 8) {
    const std::uint32_t size = ReadBE32(extensions.data() + pos);
    if (size < 8 || size > extensions.size() - pos) return false;
    if (ReadBE32(extensions.data() + pos + 4) == type) {
      *payload = std::span<const std::uint8_t>(extensions.data() + pos + 8, size - 8);
      return true;
    }
    pos += size;
  }
  return false;
}

std::vector<std::uint8_t> DescriptionInfo::DecoderExtraData() const {
  std::span<const std::uint8_t> payload;
  switch (head.cType) {
    case FourCharCode("avc1"):
      if (FindExtension(FourCharCode("avcC"), &payload)) return {payload.begin(), payload.end()};
      break;
    case FourCharCode("mp4v"):
      if (FindExtension(FourCharCode("esds"), &payload)) return EsdsDecoderInfo(payload);
      break;
    case FourCharCode("SVQ3"):
      if (FindExtension(FourCharCode("SMI "), &payload)) {
        // The decoder looks for its sequence header inside the whole atom.
        const std::uint8_t* atom = payload.data() - 8;
        // The 8 header bytes directly precede the payload in the same vector, so stepping back
        // stays inside it.
        return {atom, atom + payload.size() + 8};
      }
      break;
    default:
      break;
  }
  // Also reached by the types above when their own atom is absent. An 'esds' that is present but
  // yields nothing returns empty without coming here.
  if (FindExtension(FourCharCode("glbl"), &payload)) return {payload.begin(), payload.end()};
  return {};
}

OSErr ParseDescription(const std::uint8_t* bytes, std::size_t size, DescriptionInfo* out) {
  if (!bytes || size < kImageDescriptionSize) return kBadImageDescriptionErr;
  ImageDescription head;
  // Copying avoids any alignment demand on the incoming bytes.
  std::memcpy(&head, bytes, kImageDescriptionSize);
  if (head.idSize < static_cast<std::int32_t>(kImageDescriptionSize) ||
      static_cast<std::size_t>(head.idSize) > size)
    return kBadImageDescriptionErr;
  // Both limits matter: 16384 x 4096 is exactly 2^26 pixels and passes, while 16384 x 16384 meets
  // the side limit but has 2^28. The product is taken in 64 bits.
  if (head.width <= 0 || head.height <= 0 || head.width > kMaxImageDimension ||
      head.height > kMaxImageDimension ||
      std::int64_t{head.width} * head.height > kMaxImagePixels || head.dataSize < 0)
    return kBadImageDescriptionErr;
  // Bytes past idSize are ignored, even if the buffer holds more.
  std::span<const std::uint8_t> ext(bytes + kImageDescriptionSize,
                                    static_cast<std::size_t>(head.idSize) - kImageDescriptionSize);
  std::vector<std::uint32_t> palette;
  std::size_t atoms = 0;
  const bool indexed = head.depth == 1 || head.depth == 2 || head.depth == 4 || head.depth == 8;
  if (indexed && head.clutID == 0 && !ext.empty()) {
    if (ext.size() < 8) return kBadImageDescriptionErr;
    // The field stores the count less one, so 255 means 256 entries and a table of 8 + 256 * 8 =
    // 2056 bytes.
    const std::size_t count = std::size_t((ext[6] << 8) | ext[7]) + 1;
    if (count > 256 || 8 + count * 8 > ext.size()) return kBadImageDescriptionErr;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* e = ext.data() + 8 + i * 8;
      // Components are 16 bits wide and their high bytes are kept. The entry's own value field is
      // not consulted; position gives the index.
      palette.push_back(0xFF000000u | (std::uint32_t(e[2]) << 16) | (std::uint32_t(e[4]) << 8) |
                        e[6]);
    }
    atoms = 8 + count * 8;
  }
  if (!ExtensionsAreWellFormed(ext.subspan(atoms))) return kBadImageDescriptionErr;
  // The result is filled only after every check has passed, so a refused description leaves it as
  // it was.
  out->head = head;
  out->extensions.assign(ext.begin(), ext.end());
  out->palette = std::move(palette);
  out->atomsOffset = atoms;
  return kNoErr;
}

OSErr ReadDescription(ImageDescriptionHandle h, DescriptionInfo* out) {
  if (!h) return kParamErr;
  memory::HandleBlock* block = memory::Lookup(h);
  if (!block) return memory::LastError();
  return ParseDescription(reinterpret_cast<const std::uint8_t*>(block->data),
                          static_cast<std::size_t>(block->size), out);
}

OSErr WriteDescription(ImageDescriptionHandle h, const DescriptionInfo& info) {
  if (!h) return kParamErr;
  if (!memory::Lookup(h)) return memory::LastError();
  const std::size_t size = kImageDescriptionSize + info.extensions.size();
  // The block must have its new size before the copies, and *h is read only afterwards, so a block
  // that moved is still addressed correctly.
  ops::SetHandleBlockSize(h, static_cast<BlockSize>(size));
  if (OSErr err = ops::LastMemoryError()) return err;
  ImageDescription head = info.head;
  // Derived from the real extension size, whatever the head said. The palette vector is not
  // written; a table has to be in the extensions already.
  head.idSize = static_cast<std::int32_t>(size);
  std::memcpy(*h, &head, kImageDescriptionSize);
  if (!info.extensions.empty())
    std::memcpy(*h + kImageDescriptionSize, info.extensions.data(), info.extensions.size());
  return kNoErr;
}

ImageDescription MakeDescriptionHead(const CodecType& type, int width, int height, int depth,
                                     std::uint32_t spatialQuality, std::uint32_t temporalQuality,
                                     std::int32_t dataSize) {
  ImageDescription d{};
  d.idSize = static_cast<std::int32_t>(kImageDescriptionSize);
  d.cType = type.type;
  d.dataRefIndex = 0;
  d.vendor = FourCharCode("lmra");
  d.temporalQuality = temporalQuality;
  d.spatialQuality = spatialQuality;
  d.width = static_cast<std::int16_t>(width);
  d.height = static_cast<std::int16_t>(height);
  // 16.16 fixed point, so 72 goes in the upper half.
  d.hRes = 72 << 16;
  d.vRes = 72 << 16;
  d.dataSize = dataSize;
  d.frameCount = 1;
  // The name is a length byte followed by at most 31 characters; longer names are cut.
  const std::size_t n = std::min<std::size_t>(std::strlen(type.name), 31);
  d.name[0] = static_cast<std::uint8_t>(n);
  std::memcpy(d.name + 1, type.name, n);
  d.depth = static_cast<std::int16_t>(depth);
  // With -1 the parser expects no inline table. A caller that adds one from ColorTableBytes must
  // set this to 0.
  d.clutID = -1;
  return d;
}

// The inverse of the table reading in ParseDescription, 8 + 8 * count bytes long. The count must
// be 1 to 256 to be read back: 0 would be stored as 0xFFFF.
std::vector<std::uint8_t> ColorTableBytes(const std::uint32_t* argb, int count) {
  std::vector<std::uint8_t> out;
  PutBE32(&out, 0);  // seed
  out.push_back(0);  // flags
  out.push_back(0);
  out.push_back(std::uint8_t((count - 1) >> 8));
  out.push_back(std::uint8_t(count - 1));
  for (int i = 0; i < count; ++i) {
    const std::uint32_t c = argb[i];
    const std::uint8_t parts[4] = {0, std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)};
    out.push_back(std::uint8_t(i >> 8));
    out.push_back(std::uint8_t(i));
    // Doubling maps 0xFF to 0xFFFF and 0x80 to 0x8080, so the full range is kept.
    for (int k = 1; k < 4; ++k) {  // 16-bit components: the byte twice
      out.push_back(parts[k]);
      out.push_back(parts[k]);
    }
  }
  return out;
}

void AppendExtensionAtom(std::vector<std::uint8_t>* out, OSType type,
                         std::span<const std::uint8_t> payload) {
  // The size includes the 8-byte header, so an empty payload still gives 8, the least the checks
  // accept.
  PutBE32(out, static_cast<std::uint32_t>(payload.size() + 8));
  PutBE32(out, type);
  out->insert(out->end(), payload.begin(), payload.end());
}

std::vector<std::uint8_t> MakeEsdsPayload(std::span<const std::uint8_t> dsi,
                                          std::uint32_t averageBitRate) {
  std::vector<std::uint8_t> out = {0, 0, 0, 0};  // version, flags
  const std::size_t dsiLen = dsi.size();
  // Lengths are worked out from the inside, since each precedes its contents. Each 5 is a tag plus
  // the four length bytes PutDescriptor always writes. With 40 bytes of decoder information this
  // is 58, and the outer length is 3 + 5 + 58 + 5 + 1 = 72.
  const std::size_t configLen = 13 + 5 + dsiLen;
  const std::size_t esLen = 3 + 5 + configLen + 5 + 1;
  PutDescriptor(&out, 0x03, esLen);
  out.insert(out.end(), {0, 1, 0});  // ES id 1, no flags
  PutDescriptor(&out, 0x04, configLen);
  out.push_back(0x20);               // MPEG-4 visual
  out.push_back(0x11);               // visual stream
  out.insert(out.end(), {0, 0, 0});  // buffer size
  PutBE32(&out, averageBitRate);     // maximum
  PutBE32(&out, averageBitRate);     // average
  PutDescriptor(&out, 0x05, dsiLen);
  out.insert(out.end(), dsi.begin(), dsi.end());
  PutDescriptor(&out, 0x06, 1);
  out.push_back(0x02);  // SL config: predefined for MP4
  return out;
}

}  // namespace lumora::platform::codecs
