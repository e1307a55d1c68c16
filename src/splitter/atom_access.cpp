/*
 * Finds atom data in the host's containers and reads or writes big-endian fields in it. DataOf and
 * ChildData return a pointer and size that own nothing; an empty result needs no check by the
 * caller, since ReadU32 and WriteU32 test it along with the bounds. LoadU32 and StoreU32 check
 * nothing and need four accessible bytes.
 */
#include "splitter/atom_access.h"

#include <cstring>

#include "host/host_ops.h"

namespace vrx::splitter {

AtomData DataOf(lumora::AtomContainer container, lumora::AtomRef atom) {
  AtomData data;
  if (!atom) return data;
  lumora::Ptr bytes = nullptr;
  std::int32_t size = 0;
  if (host::GetAtomDataPointer(container, atom, &size, &bytes) != 0 || !bytes) return data;
  data.bytes = bytes;
  data.size = size;
  return data;
}

AtomData ChildData(lumora::AtomContainer container, lumora::AtomRef parent, lumora::OSType type,
                   lumora::AtomId id) {
  return DataOf(container, host::FindChildAtomById(container, parent, type, id));
}

std::uint32_t LoadU32(const void* bytes) {
  const auto* b = static_cast<const std::uint8_t*>(bytes);
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) |
         std::uint32_t(b[3]);
}

void StoreU32(void* bytes, std::uint32_t value) {
  auto* b = static_cast<std::uint8_t*>(bytes);
  b[0] = std::uint8_t(value >> 24);
  b[1] = std::uint8_t(value >> 16);
  b[2] = std::uint8_t(value >> 8);
  b[3] = std::uint8_t(value);
}

std::uint32_t ReadU32(const AtomData& data, std::int32_t offset) {
  // With 8 bytes of data, offset 4 is the last one accepted.
  if (!data || offset < 0 || offset + 4 > data.size) return 0;
  return LoadU32(data.bytes + offset);
}

void WriteU32(const AtomData& data, std::int32_t offset, std::uint32_t value) {
  if (!data || offset < 0 || offset + 4 > data.size) return;
  StoreU32(data.bytes + offset, value);
}

float ReadFloat(const AtomData& data, std::int32_t offset) {
  // The bits are copied, not cast, to avoid an aliasing violation: 0x3F800000 gives 1.0, and a
  // missing field gives 0.0.
  const std::uint32_t bits = ReadU32(data, offset);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace vrx::splitter
