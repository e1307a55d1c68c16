// The standard binary layout of an atom container, parsed and checked.
//
// Bytes 0..11 are the container header (10 reserved bytes, a 16-bit lock
// count); the root atom 'sean' (id 1) starts at byte 12 and spans the rest.
// Every atom has a 20-byte big-endian header: size (header, data and
// children), type, id, 16 reserved bits, child count, 32 reserved bits. An
// atom with children holds no data: its children fill it exactly. An atom
// without children is a leaf whose data follows its header.
#pragma once

#include <lumora/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumora::platform::atoms {

inline constexpr std::int32_t kContainerHeaderSize = 12;
inline constexpr std::int32_t kAtomHeaderSize = 20;
inline constexpr std::int32_t kRootOffset = kContainerHeaderSize;
inline constexpr std::int32_t kEmptyContainerSize = kContainerHeaderSize + kAtomHeaderSize;
inline constexpr AtomType kRootType = FourCharCode("sean");
inline constexpr std::uint32_t kMaxChildCount = 0xFFFF;

// Offsets inside an atom header.
inline constexpr int kSizeField = 0;
inline constexpr int kTypeField = 4;
inline constexpr int kIdField = 8;
inline constexpr int kChildCountField = 14;

std::uint32_t ReadU32(const std::uint8_t* p);
std::uint16_t ReadU16(const std::uint8_t* p);
void WriteU32(std::uint8_t* p, std::uint32_t v);
void WriteU16(std::uint8_t* p, std::uint16_t v);

// Writes a 20-byte atom header.
void WriteAtomHeader(std::uint8_t* p, std::uint32_t size, AtomType type, AtomId id,
                     std::uint16_t childCount);

struct AtomNode {
  std::int32_t offset;  // of the header, from the start of the container
  std::uint32_t size;
  AtomType type;
  AtomId id;
  std::uint16_t childCount;
  std::int32_t parent;  // index of the parent node, -1 for the root

  std::int32_t End() const { return offset + static_cast<std::int32_t>(size); }
  std::int32_t DataOffset() const { return offset + kAtomHeaderSize; }
  std::int32_t DataSize() const {
    return childCount == 0 ? static_cast<std::int32_t>(size) - kAtomHeaderSize : 0;
  }
};

// Every atom of a container in file order (pre-order); node 0 is the root.
class AtomTree {
 public:
  // Checks the whole layout; kInvalidAtomContainerErr when any size, count
  // or header does not fit its parent.
  static OSErr Parse(const std::uint8_t* bytes, std::size_t size, AtomTree* out);

  const std::vector<AtomNode>& Nodes() const { return nodes_; }
  const AtomNode& Node(int index) const { return nodes_[static_cast<std::size_t>(index)]; }

  // The node whose header sits at ref (kParentIsContainer = the root), or -1.
  int Find(AtomRef ref) const;

  // Indexes of the direct children of a node, in order; type 0 = any type.
  std::vector<int> Children(int parent, AtomType type = 0) const;

 private:
  std::vector<AtomNode> nodes_;
};

}  // namespace lumora::platform::atoms
