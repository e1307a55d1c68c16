/*
 * Turns the bytes of an atom container into a flat list of nodes, and reads and writes the
 * big-endian header fields. Parse makes a single pass with a stack of open parents and appends an
 * atom when it meets its header, so the list is in file order. Find and Children depend on that
 * order, and their answers hold only after Parse has returned kNoErr: a failed Parse can leave
 * some nodes behind.
 */
#include "atoms/atom_tree.h"

#include <lumora/result_codes.h>

#include <algorithm>

namespace lumora::platform::atoms {

std::uint32_t ReadU32(const std::uint8_t* p) {
  // The casts come before the shifts: a plain byte would be promoted to signed int, where 0x80 <<
  // 24 does not fit.
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}

std::uint16_t ReadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

void WriteU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

void WriteU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

void WriteAtomHeader(std::uint8_t* p, std::uint32_t size, AtomType type, AtomId id,
                     std::uint16_t childCount) {
  // Clearing first leaves the reserved bytes, 12 to 13 and 16 to 19, at zero.
  std::fill(p, p + kAtomHeaderSize, std::uint8_t{0});
  WriteU32(p + kSizeField, size);
  WriteU32(p + kTypeField, type);
  WriteU32(p + kIdField, static_cast<std::uint32_t>(id));
  WriteU16(p + kChildCountField, childCount);
}

namespace {

// Does no bounds check: the caller makes sure that 20 bytes are readable at offset.
AtomNode ReadNode(const std::uint8_t* bytes, std::int32_t offset, std::int32_t parent) {
  const std::uint8_t* h = bytes + offset;
  return AtomNode{offset,
                  ReadU32(h + kSizeField),
                  ReadU32(h + kTypeField),
                  static_cast<AtomId>(ReadU32(h + kIdField)),
                  ReadU16(h + kChildCountField),
                  parent};
}

// An atom whose children are still being read.
struct OpenParent {
  int node;
  std::int64_t end;
  std::uint32_t remaining;
};

}  // namespace

OSErr AtomTree::Parse(const std::uint8_t* bytes, std::size_t size, AtomTree* out) {
  out->nodes_.clear();
  // AtomRefs are 32-bit offsets: a container must stay below 2 GB.
  if (!bytes || size < static_cast<std::size_t>(kEmptyContainerSize) || size > 0x7FFFFFFFu)
    return kInvalidAtomContainerErr;
  const auto total = static_cast<std::int64_t>(size);

  AtomNode root = ReadNode(bytes, kRootOffset, -1);
  if (root.type != kRootType || root.id != 1 || root.size != total - kRootOffset)
    return kInvalidAtomContainerErr;
  // The root holds children only, never data of its own.
  if (root.childCount == 0 && root.size != static_cast<std::uint32_t>(kAtomHeaderSize))
    return kInvalidAtomContainerErr;

  // Every atom takes at least a header, which bounds the node count; the
  // vector grows only with atoms actually read.
  out->nodes_.reserve(
      static_cast<std::size_t>(std::min<std::int64_t>(total / kAtomHeaderSize, 1024)));
  out->nodes_.push_back(root);
  std::vector<OpenParent> open;
  if (root.childCount > 0) open.push_back({0, total, root.childCount});
  std::int64_t pos = kRootOffset + kAtomHeaderSize;

  while (!open.empty()) {
    OpenParent& top = open.back();
    if (top.remaining == 0) {
      // Children must fill their parent exactly: no trailing data beside them.
      if (pos != top.end) return kInvalidAtomContainerErr;
      open.pop_back();
      continue;
    }
    if (top.end - pos < kAtomHeaderSize) return kInvalidAtomContainerErr;
    const int index = static_cast<int>(out->nodes_.size());
    AtomNode node = ReadNode(bytes, static_cast<std::int32_t>(pos), top.node);
    // The lower limit keeps pos moving forward. The upper one is compared in 64 bits, so a size of
    // 0xFFFFFFFF is refused, not wrapped.
    if (node.size < static_cast<std::uint32_t>(kAtomHeaderSize) || node.size > top.end - pos)
      return kInvalidAtomContainerErr;
    // Refuses early a count that cannot fit: 3 children need 60 bytes after the header, so a size
    // of 79 fails and 80 passes.
    if (node.childCount > 0 &&
        std::int64_t{node.childCount} * kAtomHeaderSize > std::int64_t{node.size} - kAtomHeaderSize)
      return kInvalidAtomContainerErr;
    // Must come before the push below, which can move the vector's storage and leave top dangling.
    --top.remaining;
    out->nodes_.push_back(node);
    if (node.childCount == 0) {
      pos += node.size;
    } else {
      open.push_back({index, pos + node.size, node.childCount});
      pos += kAtomHeaderSize;
    }
  }
  if (pos != total) return kInvalidAtomContainerErr;
  return kNoErr;
}

// Answers 0 for the root without consulting the list. An offset that points into a leaf's data
// gives -1.
int AtomTree::Find(AtomRef ref) const {
  if (ref == kParentIsContainer || ref == kRootOffset) return 0;
  // Pre-order offsets rise strictly, so a binary search finds the header.
  auto it = std::lower_bound(nodes_.begin(), nodes_.end(), ref,
                             [](const AtomNode& n, AtomRef r) { return n.offset < r; });
  if (it == nodes_.end() || it->offset != ref) return -1;
  return static_cast<int>(it - nodes_.begin());
}

// The parent must be a valid index, so a -1 from Find has to be caught first. The scan walks the
// whole subtree, and the parent test drops the deeper descendants.
std::vector<int> AtomTree::Children(int parent, AtomType type) const {
  std::vector<int> result;
  const AtomNode& p = Node(parent);
  if (p.childCount == 0) return result;
  result.reserve(p.childCount);
  // A subtree is contiguous in pre-order: stop at the parent's end.
  for (std::size_t i = static_cast<std::size_t>(parent) + 1;
       i < nodes_.size() && nodes_[i].offset < p.End(); ++i) {
    if (nodes_[i].parent == parent && (type == 0 || nodes_[i].type == type))
      result.push_back(static_cast<int>(i));
  }
  return result;
}

}  // namespace lumora::platform::atoms
