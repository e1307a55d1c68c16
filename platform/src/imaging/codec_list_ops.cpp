// The list of installed codec types with their names.
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "codecs/codec_table.h"
#include "core/ops.h"

namespace lumora::platform::ops {

// Builds the list of codec types that can decode or encode, as one block that the caller gives
// back through DisposeInstalledCodecList. Entries are gathered in a vector first, because the
// block's size depends on how many qualify.
OSErr ListInstalledCodecs(Ptr* out, std::int16_t showAll) {
  if (!out) return kParamErr;
  *out = nullptr;
  std::vector<CodecNameSpec> entries;
  const auto all = codecs::AllCodecTypes();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const codecs::CodecType& t = all[i];
    CodecNameSpec e{};
    // The number is the place in the full table, counted from 1, so skipped types leave gaps.
    e.codec = i + 1;
    e.cType = t.type;
    if (codecs::CanDecode(t)) e.flags |= kCodecCanDecompress;
    if (codecs::CanEncode(t)) e.flags |= kCodecCanCompress;
    if (!e.flags) continue;
    // The name is a length byte followed by its characters, cut to fit the field.
    const std::size_t n = std::min<std::size_t>(std::strlen(t.name), sizeof e.typeName - 1);
    e.typeName[0] = static_cast<std::uint8_t>(n);
    std::memcpy(e.typeName + 1, t.name, n);
    entries.push_back(e);
  }
  // An empty list still gets room for one entry, left zeroed.
  const std::size_t size = offsetof(CodecNameList, list) +
                           std::max<std::size_t>(entries.size(), 1) * sizeof(CodecNameSpec);
  Ptr block = AllocClearedBlock(static_cast<BlockSize>(size));
  if (!block) return LastMemoryError();
  auto* list = reinterpret_cast<CodecNameList*>(block);
  list->count = static_cast<std::int32_t>(entries.size());
  std::memcpy(list->list, entries.data(), entries.size() * sizeof(CodecNameSpec));
  *out = block;
  return kNoErr;
}

OSErr DisposeInstalledCodecList(Ptr list) {
  if (!list) return kNoErr;
  FreeBlock(list);
  return LastMemoryError();
}

}  // namespace lumora::platform::ops
