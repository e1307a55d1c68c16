// The atom container operations. Each one checks the container's whole
// layout before it reads or changes anything, so a damaged container is
// refused with a code and never read out of bounds; edits keep every
// ancestor's size and the parent's child count right.
#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "atoms/atom_tree.h"
#include "core/movie_error.h"
#include "core/ops.h"
#include "memory/blocks.h"

namespace lumora::platform::atoms {
namespace {

// An AtomRef is a signed 32-bit byte offset, so atoms beyond this size could not be named by one.
constexpr std::int64_t kMaxContainerSize = std::numeric_limits<std::int32_t>::max();

// A container opened for one operation. The tree describes the layout as it was parsed and is not
// updated by edits, while Bytes and Size ask the block afresh on each call. After an edit, fetch
// Bytes again and use the tree's offsets just for headers that lie before the edit.
struct Parsed {
  memory::HandleBlock* block = nullptr;
  AtomTree tree;

  std::uint8_t* Bytes() const { return reinterpret_cast<std::uint8_t*>(block->data); }
  std::int64_t Size() const { return block->size; }
};

OSErr Open(AtomContainer c, Parsed* out) {
  out->block = memory::Lookup(c);
  if (!out->block) return memory::LastError();
  return AtomTree::Parse(out->Bytes(), static_cast<std::size_t>(out->Size()), &out->tree);
}

// Opens the container and finds the atom at ref.
OSErr OpenAtom(AtomContainer c, AtomRef ref, Parsed* out, int* index) {
  if (OSErr err = Open(c, out)) return err;
  *index = out->tree.Find(ref);
  return *index < 0 ? static_cast<OSErr>(kInvalidAtomErr) : static_cast<OSErr>(kNoErr);
}

// Adds delta to the size of node and of every ancestor. Headers of ancestors
// sit before any edit inside them, so their offsets still hold after it.
void AdjustSizes(std::uint8_t* bytes, const AtomTree& tree, int node, std::int64_t delta) {
  // The walk ends after the root, whose parent index is negative.
  for (int i = node; i >= 0; i = tree.Node(i).parent) {
    std::uint8_t* field = bytes + tree.Node(i).offset + kSizeField;
    // The sum is made in 64 bits so that a negative delta works: 40 with a delta of -12 gives 28.
    WriteU32(field, static_cast<std::uint32_t>(std::int64_t{ReadU32(field)} + delta));
  }
}

// Counts direct children, so unlike the size it is changed in one header and not up the chain. The
// count is 16 bits wide; callers that add children run CheckCanTakeChildren first.
void AdjustChildCount(std::uint8_t* bytes, const AtomTree& tree, int node, int delta) {
  std::uint8_t* field = bytes + tree.Node(node).offset + kChildCountField;
  WriteU16(field, static_cast<std::uint16_t>(ReadU16(field) + delta));
}

// Ids are compared among siblings of one type, so two children of different types may share an id.
bool HasChild(const AtomTree& tree, int parent, AtomType type, AtomId id) {
  for (int child : tree.Children(parent, type))
    if (tree.Node(child).id == id) return true;
  return false;
}

// Starts at 1, since Insert takes id 0 as a request to choose. Siblings with ids 1, 2 and 4 give
// 3, whatever order they are stored in.
AtomId LowestUnusedId(const AtomTree& tree, int parent, AtomType type) {
  std::set<AtomId> used;
  for (int child : tree.Children(parent, type)) used.insert(tree.Node(child).id);
  AtomId id = 1;
  while (used.count(id)) ++id;
  return id;
}

// Whether parent may take `added` more children.
OSErr CheckCanTakeChildren(const AtomNode& parent, std::uint32_t added) {
  // No children but more bytes than a header means the atom holds data, and an atom has either
  // data or children. One that is just a header may still become a parent.
  if (parent.childCount == 0 && parent.size > static_cast<std::uint32_t>(kAtomHeaderSize))
    return kLeafAtomErr;
  if (std::uint32_t{parent.childCount} + added > kMaxChildCount) return kParamErr;
  return kNoErr;
}

// The finds answer 0 and leave the reason in LastMovieError.
AtomRef NotFound(OSErr err) {
  SetLastMovieError(err);
  return 0;
}

// Indexes count from 1 and run over the children of the given type alone: with children A, B, A,
// index 2 of type A is the third child.
AtomRef FindByIndex(AtomContainer c, AtomRef parent, AtomType type, std::int32_t index,
                    AtomId* outId) {
  Parsed p;
  int node = 0;
  if (OSErr err = OpenAtom(c, parent, &p, &node)) return NotFound(err);
  const std::vector<int> same = p.tree.Children(node, type);
  if (index < 1 || static_cast<std::size_t>(index) > same.size()) return NotFound(kAtomNotFoundErr);
  const AtomNode& found = p.tree.Node(same[static_cast<std::size_t>(index - 1)]);
  if (outId) *outId = found.id;
  SetLastMovieError(kNoErr);
  // The offset serves as the atom's ref, so it holds until an edit moves the atom.
  return found.offset;
}

AtomRef FindById(AtomContainer c, AtomRef parent, AtomType type, AtomId id) {
  Parsed p;
  int node = 0;
  if (OSErr err = OpenAtom(c, parent, &p, &node)) return NotFound(err);
  for (int child : p.tree.Children(node, type)) {
    if (p.tree.Node(child).id == id) {
      SetLastMovieError(kNoErr);
      return p.tree.Node(child).offset;
    }
  }
  return NotFound(kAtomNotFoundErr);
}

// Checks run before the first byte changes, so a refused call leaves the container as it was. Id 0
// picks the lowest free id, and index 0 appends after the last child of the same type.
OSErr Insert(AtomContainer c, AtomRef parent, AtomType type, AtomId id, std::int32_t index,
             std::int32_t dataSize, const void* data, AtomRef* outAtom) {
  if (outAtom) *outAtom = 0;
  if (type == 0) return kInvalidAtomTypeErr;
  if (dataSize < 0 || (dataSize > 0 && !data)) return kParamErr;
  Parsed p;
  int node = 0;
  if (OSErr err = OpenAtom(c, parent, &p, &node)) return err;
  const AtomNode parentNode = p.tree.Node(node);
  if (OSErr err = CheckCanTakeChildren(parentNode, 1)) return err;
  if (id == 0) {
    id = LowestUnusedId(p.tree, node, type);
  } else if (HasChild(p.tree, node, type, id)) {
    return kDuplicateAtomErr;
  }

  const std::vector<int> same = p.tree.Children(node, type);
  const auto count = static_cast<std::int32_t>(same.size());
  // One past the last is allowed and means append. With two children of the type, 0 to 3 are
  // accepted, and 0 becomes 3.
  if (index < 0 || index > count + 1) return kAtomIndexOutOfRangeErr;
  if (index == 0) index = count + 1;
  std::int32_t position;
  if (index <= count) {
    // The new atom takes the place of the one now at this index, which moves back together with
    // everything after it.
    position = p.tree.Node(same[static_cast<std::size_t>(index - 1)]).offset;
  } else if (count > 0) {
    position = p.tree.Node(same.back()).End();  // right after the last of its type
  } else {
    // The first child of its type goes behind all the parent's other children.
    position = parentNode.End();
  }

  const std::int64_t added = std::int64_t{kAtomHeaderSize} + dataSize;
  if (p.Size() + added > kMaxContainerSize) return kParamErr;
  // Built apart first: the data may come from this very container.
  std::vector<std::uint8_t> atom(static_cast<std::size_t>(added));
  WriteAtomHeader(atom.data(), static_cast<std::uint32_t>(added), type, id, 0);
  if (dataSize > 0)
    std::memcpy(atom.data() + kAtomHeaderSize, data, static_cast<std::size_t>(dataSize));

  // Headers are corrected after the bytes are in, so a failed insertion returns with sizes and
  // counts unchanged.
  if (OSErr err = ops::InsertBytesInHandle(c, position, atom.data(), added)) return err;
  std::uint8_t* bytes = p.Bytes();  // the block may have moved
  // Starts at the parent, because the new atom's own header already holds its full size.
  AdjustSizes(bytes, p.tree, node, added);
  AdjustChildCount(bytes, p.tree, node, 1);
  // Refs the caller holds to atoms that were at or behind this position are now too small by the
  // added bytes.
  if (outAtom) *outAtom = position;
  return kNoErr;
}

// An atom's size covers its header and everything inside it, so one deletion takes the whole
// subtree along. Refs to atoms behind it become stale.
OSErr Remove(AtomContainer c, AtomRef ref) {
  Parsed p;
  int node = 0;
  if (OSErr err = OpenAtom(c, ref, &p, &node)) return err;
  if (node == 0) return kInvalidAtomErr;  // the root is the container itself
  const AtomNode target = p.tree.Node(node);
  if (OSErr err = ops::DeleteBytesInHandle(c, target.offset, target.size)) return err;
  std::uint8_t* bytes = p.Bytes();
  // Starts at the parent, since the target's own header is gone. The parent and its ancestors lie
  // before the gap, so their parsed offsets still hold.
  AdjustSizes(bytes, p.tree, target.parent, -std::int64_t{target.size});
  AdjustChildCount(bytes, p.tree, target.parent, -1);
  return kNoErr;
}

// Appends copies of all the source's top-level atoms, with their subtrees, to the parent; the
// source is left as it is. One clash of type and id refuses the whole call before anything is
// inserted, so no partial merge results.
OSErr InsertChildren(AtomContainer c, AtomRef parent, AtomContainer source) {
  Parsed src;
  if (OSErr err = Open(source, &src)) return err;
  Parsed p;
  int node = 0;
  if (OSErr err = OpenAtom(c, parent, &p, &node)) return err;
  const std::vector<int> incoming = src.tree.Children(0);
  // An empty source succeeds before the parent is tested, even if that parent is a leaf.
  if (incoming.empty()) return kNoErr;
  const AtomNode parentNode = p.tree.Node(node);
  if (OSErr err = CheckCanTakeChildren(parentNode, static_cast<std::uint32_t>(incoming.size())))
    return err;
  for (int child : incoming) {
    const AtomNode& n = src.tree.Node(child);
    if (HasChild(p.tree, node, n.type, n.id)) return kDuplicateAtomErr;
  }
  // The root's children are one contiguous run after its header.
  const std::int64_t added = src.Size() - kEmptyContainerSize;
  if (p.Size() + added > kMaxContainerSize) return kParamErr;
  // A separate copy is needed because the source may be the same container, whose bytes shift
  // during the insertion.
  const std::vector<std::uint8_t> run(src.Bytes() + kEmptyContainerSize, src.Bytes() + src.Size());
  // Adding at the parent's end leaves the refs of its existing children valid. The run can go in
  // unchanged, since sizes and counts inside it do not depend on where it lies.
  if (OSErr err = ops::InsertBytesInHandle(c, parentNode.End(), run.data(), added)) return err;
  std::uint8_t* bytes = p.Bytes();
  AdjustSizes(bytes, p.tree, node, added);
  // Just the top-level atoms are counted here; deeper ones are already in their own parents'
  // counts.
  AdjustChildCount(bytes, p.tree, node, static_cast<int>(incoming.size()));
  return kNoErr;
}

// Grows or shrinks the atom at its end by the difference in length, then overwrites the data from
// the start. The atom keeps its ref, type and id, but atoms behind it move when the length
// changes.
OSErr SetData(AtomContainer c, AtomRef ref, std::int32_t dataSize, const void* data) {
  if (dataSize < 0 || (dataSize > 0 && !data)) return kParamErr;
  Parsed p;
  int node = 0;
  if (OSErr err = OpenAtom(c, ref, &p, &node)) return err;
  const AtomNode target = p.tree.Node(node);
  // The root is refused even when it is empty, because its content can be atoms alone.
  if (node == 0 || target.childCount > 0) return kNotLeafAtomErr;
  // Going from 12 to 20 bytes gives 8, so 8 bytes are inserted; going from 20 to 12 gives -8, so
  // the last 8 are cut.
  const std::int64_t delta = std::int64_t{dataSize} - target.DataSize();
  if (p.Size() + delta > kMaxContainerSize) return kParamErr;
  // The data may lie inside this container and would shift when it is resized.
  const std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(data),
                                       static_cast<const std::uint8_t*>(data) + dataSize);
  if (delta > 0) {
    // The inserted bytes are mere filler, overwritten below. The copy is long enough to supply
    // them, as the growth cannot exceed the new size.
    if (OSErr err = ops::InsertBytesInHandle(c, target.End(), copy.data(), delta)) return err;
  } else if (delta < 0) {
    if (OSErr err = ops::DeleteBytesInHandle(c, target.End() + delta, -delta)) return err;
  }
  std::uint8_t* bytes = p.Bytes();
  if (dataSize > 0) std::memcpy(bytes + target.DataOffset(), copy.data(), copy.size());
  // Unlike in Remove, the atom itself survives, so the correction starts at its own header.
  AdjustSizes(bytes, p.tree, node, delta);
  return kNoErr;
}

// The pointer leads into the container's own block, not to a copy, so an edit that moves or
// resizes the block can leave it stale.
OSErr DataPointer(AtomContainer c, AtomRef ref, std::int32_t* outSize, Ptr* outData) {
  if (outSize) *outSize = 0;
  if (outData) *outData = nullptr;
  Parsed p;
  int node = 0;
  if (OSErr err = OpenAtom(c, ref, &p, &node)) return err;
  const AtomNode& target = p.tree.Node(node);
  if (node == 0 || target.childCount > 0) return kNotLeafAtomErr;
  if (outSize) *outSize = target.DataSize();
  if (outData) *outData = p.block->data + target.DataOffset();
  return kNoErr;
}

// Without acceptShorter the atom's size must equal the capacity exactly. With it, the smaller of
// the two is copied: an atom of 12 bytes into a capacity of 8 yields its first 8 bytes and no
// error, so outCopied does not reveal the cut.
OSErr CopyOut(AtomContainer c, AtomRef ref, bool acceptShorter, std::int32_t capacity, void* dest,
              std::int32_t* outCopied) {
  if (outCopied) *outCopied = 0;
  if (capacity < 0 || (capacity > 0 && !dest)) return kParamErr;
  std::int32_t size = 0;
  Ptr data = nullptr;
  if (OSErr err = DataPointer(c, ref, &size, &data)) return err;
  if (!acceptShorter && size != capacity) return kParamErr;
  const std::int32_t n = std::min(size, capacity);
  if (n > 0) std::memcpy(dest, data, static_cast<std::size_t>(n));
  if (outCopied) *outCopied = n;
  return kNoErr;
}

// The root is accepted here, unlike in the data operations, and answers with its own type and id.
OSErr TypeAndId(AtomContainer c, AtomRef ref, AtomType* outType, AtomId* outId) {
  Parsed p;
  int node = 0;
  if (OSErr err = OpenAtom(c, ref, &p, &node)) return err;
  if (outType) *outType = p.tree.Node(node).type;
  if (outId) *outId = p.tree.Node(node).id;
  return kNoErr;
}

// The root's size is that of a bare header, with a child count of 0, which is the state
// CheckCanTakeChildren accepts as a new parent. Returns null when the block cannot be had.
Handle NewEmptyContainer() {
  Handle h = ops::NewClearedHandleBlock(kEmptyContainerSize);
  if (h)
    WriteAtomHeader(reinterpret_cast<std::uint8_t*>(*h) + kRootOffset, kAtomHeaderSize, kRootType,
                    1, 0);
  return h;
}

}  // namespace
}  // namespace lumora::platform::atoms

namespace lumora::platform::ops {

using namespace lumora::platform::atoms;
using lumora::platform::SetLastMovieError;

OSErr NewAtomContainer(AtomContainer* out) {
  if (!out) return SetLastMovieError(kParamErr);
  *out = NewEmptyContainer();
  return SetLastMovieError(*out ? kNoErr : memory::LastError());
}

OSErr DisposeAtomContainer(AtomContainer c) {
  // Disposing of null counts as success and also clears the last movie error.
  if (!c) return SetLastMovieError(kNoErr);
  DisposeHandleBlock(c);
  return SetLastMovieError(memory::LastError());
}

// SetLastMovieError hands the code back, so the caller gets the same code that is recorded.
OSErr InsertChildAtom(AtomContainer c, AtomRef parent, AtomType type, AtomId id, std::int32_t index,
                      std::int32_t dataSize, const void* data, AtomRef* outAtom) {
  return SetLastMovieError(Insert(c, parent, type, id, index, dataSize, data, outAtom));
}

AtomRef FindChildAtomById(AtomContainer c, AtomRef parent, AtomType type, AtomId id) {
  return FindById(c, parent, type, id);
}

AtomRef FindChildAtomByIndex(AtomContainer c, AtomRef parent, AtomType type, std::int32_t index,
                             AtomId* outId) {
  return FindByIndex(c, parent, type, index, outId);
}

// A positive index wins and the id is then ignored; with an index of 0 or less the search goes by
// id.
AtomRef FindChildAtom(AtomContainer c, AtomRef parent, AtomType type, std::int32_t index,
                      AtomId id) {
  return index > 0 ? FindByIndex(c, parent, type, index, nullptr) : FindById(c, parent, type, id);
}

// An answer of 0 can mean no such children or a failure; LastMovieError tells the two apart, which
// is why success resets it.
std::int32_t CountChildAtoms(AtomContainer c, AtomRef parent, AtomType type) {
  Parsed p;
  int node = 0;
  if (OSErr err = OpenAtom(c, parent, &p, &node)) {
    SetLastMovieError(err);
    return 0;
  }
  SetLastMovieError(kNoErr);
  return static_cast<std::int32_t>(p.tree.Children(node, type).size());
}

OSErr GetAtomDataPointer(AtomContainer c, AtomRef atom, std::int32_t* outSize, Ptr* outData) {
  return SetLastMovieError(DataPointer(c, atom, outSize, outData));
}

OSErr CopyAtomDataOut(AtomContainer c, AtomRef atom, Boolean acceptShorter, std::int32_t capacity,
                      void* destination, std::int32_t* outCopied) {
  return SetLastMovieError(CopyOut(c, atom, acceptShorter != 0, capacity, destination, outCopied));
}

OSErr RemoveAtom(AtomContainer c, AtomRef atom) {
  return SetLastMovieError(Remove(c, atom));
}

OSErr InsertAtomChildren(AtomContainer c, AtomRef parent, AtomContainer source) {
  return SetLastMovieError(InsertChildren(c, parent, source));
}

OSErr SetAtomData(AtomContainer c, AtomRef atom, std::int32_t dataSize, const void* data) {
  return SetLastMovieError(SetData(c, atom, dataSize, data));
}

OSErr GetAtomTypeAndId(AtomContainer c, AtomRef atom, AtomType* outType, AtomId* outId) {
  return SetLastMovieError(TypeAndId(c, atom, outType, outId));
}

// Opening already parses the whole layout, so its code is the verdict.
OSErr ValidateAtomContainer(AtomContainer c) {
  Parsed p;
  return SetLastMovieError(Open(c, &p));
}

// The bytes are parsed where they lie, before a block is allocated, so malformed input leaves no
// handle to release. The container gets its own copy, and the caller keeps the original bytes.
OSErr NewAtomContainerFromBytes(const void* bytes, BlockSize size, AtomContainer* out) {
  if (!out) return SetLastMovieError(kParamErr);
  *out = nullptr;
  if (size < 0 || (size > 0 && !bytes)) return SetLastMovieError(kParamErr);
  AtomTree tree;
  if (OSErr err = AtomTree::Parse(static_cast<const std::uint8_t*>(bytes),
                                  static_cast<std::size_t>(size), &tree))
    return SetLastMovieError(err);
  Handle h = NewHandleBlock(size);
  if (!h) return SetLastMovieError(memory::LastError());
  std::memcpy(*h, bytes, static_cast<std::size_t>(size));
  *out = h;
  return SetLastMovieError(kNoErr);
}

}  // namespace lumora::platform::ops
