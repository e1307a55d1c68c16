// Small helpers over the host's atom containers for the Splitter: the data of
// an atom found by type and id, and big-endian fields inside atom data.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace vrx::splitter {

inline constexpr lumora::AtomId kFirstId = 1;

struct AtomData {
  char* bytes = nullptr;
  std::int32_t size = 0;
  explicit operator bool() const { return bytes != nullptr; }
};

// The data of the child (type, id) of parent, or empty when the atom is
// missing or its data cannot be reached.
AtomData ChildData(lumora::AtomContainer container, lumora::AtomRef parent, lumora::OSType type,
                   lumora::AtomId id);
AtomData DataOf(lumora::AtomContainer container, lumora::AtomRef atom);

// Fields read past the end of the data give 0; writes past it are dropped.
std::uint32_t ReadU32(const AtomData& data, std::int32_t offset);
void WriteU32(const AtomData& data, std::int32_t offset, std::uint32_t value);
float ReadFloat(const AtomData& data, std::int32_t offset);

std::uint32_t LoadU32(const void* bytes);  // big-endian
void StoreU32(void* bytes, std::uint32_t value);

}  // namespace vrx::splitter
