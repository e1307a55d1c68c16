/*
 * Checks the atom container calls by comparing the raw bytes of a handle with bytes built
 * independently here, so sizes, counts and order are pinned together. Atom and Container build the
 * expected layout, HandleBytes reads the actual one, and a fixture supplies a new container to the
 * tests that need one. Atom references are byte offsets into the block, so a change in front of an
 * atom shifts it and its reference must be looked up again. Finds that fail return 0 and leave the
 * reason in a shared error slot, to be read before another call changes it. The last tests build
 * containers straight from good or damaged bytes.
 */
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/faults.h"
#include "core/movie_error.h"
#include "core/ops.h"

namespace ops = lumora::platform::ops;
using lumora::AtomContainer;
using lumora::AtomId;
using lumora::AtomRef;
using lumora::AtomType;
using lumora::FourCharCode;
using lumora::kParentIsContainer;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Shifts of 24, 16, 8 and 0 put the highest byte first whatever the machine's own byte order, so
// 20 goes out as 00 00 00 14. The counter must be signed: the loop ends when it reaches -8, which
// an unsigned type cannot hold.
void PutU32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void PutU16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

// One atom in the standard layout, with either data or children.
Bytes Atom(const char (&type)[5], std::uint32_t id, const Bytes& data,
           const std::vector<Bytes>& children = {}) {
  // The body is the data followed by finished children, each with its own header, so nested calls
  // build a tree from the inside out. Callers give one or the other, since no header field tells
  // where data would end and children begin.
  Bytes body = data;
  for (const Bytes& c : children) body.insert(body.end(), c.begin(), c.end());
  Bytes b;
  // The size covers the 20 header bytes and the whole subtree: an atom with 2 data bytes says 22,
  // and a parent holding only that atom says 42. Within the header the size is at offset 0, the
  // type at 4, the id at 8 and the child count at 14.
  PutU32(b, static_cast<std::uint32_t>(20 + body.size()));
  PutU32(b, FourCharCode(type));
  PutU32(b, id);
  // Written as zero, like the last header field, and compared with the rest, so a container call
  // that stores anything else here fails the byte comparisons.
  PutU16(b, 0);
  // Counts direct children only, in 16 bits; a leaf has 0 here whether or not it holds data.
  PutU16(b, static_cast<std::uint16_t>(children.size()));
  PutU32(b, 0);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes Container(const std::vector<Bytes>& rootChildren) {
  // Twelve zero bytes come before the root, so the root starts at offset 12 and its first child at
  // 12 + 20 = 32. An empty container is therefore 32 bytes long.
  Bytes b(12, 0);
  Bytes root = Atom("sean", 1, {}, rootChildren);
  b.insert(b.end(), root.begin(), root.end());
  return b;
}

// Copies the block out, so the result stays valid when the container later changes or moves; tests
// keep such a copy to show that a refused call altered nothing. The handle must be live, because
// it is dereferenced without a check.
Bytes HandleBytes(AtomContainer c) {
  const auto n = ops::GetHandleBlockSize(c);
  return Bytes(reinterpret_cast<std::uint8_t*>(*c), reinterpret_cast<std::uint8_t*>(*c) + n);
}

// A failed find leaves its code in the slot and a later successful find sets it back to 0, so the
// value belongs to the latest call, not to the first failure.
std::int16_t MovieError() {
  return lumora::platform::LastMovieErrorSlot();
}

// A fresh container per test, disposed at the end.
class AtomContainerTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs on a null container.
  // TearDown still runs in that case, and disposing a null container gives 0.
  void SetUp() override { ASSERT_EQ(ops::NewAtomContainer(&c_), 0); }
  void TearDown() override { EXPECT_EQ(ops::DisposeAtomContainer(c_), 0); }

  // Inserts an atom that is expected to succeed and returns its offset. Index 0 appends and id 0
  // asks for a free id. The offset goes stale once anything is inserted or removed in front of the
  // atom; changes inside or behind it leave it good.
  AtomRef Insert(AtomRef parent, const char (&type)[5], AtomId id, std::int32_t index = 0,
                 const std::string& data = "") {
    AtomRef atom = 0;
    EXPECT_EQ(ops::InsertChildAtom(c_, parent, FourCharCode(type), id, index,
                                   static_cast<std::int32_t>(data.size()),
                                   data.empty() ? nullptr : data.data(), &atom),
              0);
    return atom;
  }

  // Reads a leaf as a string, embedded zero bytes included, because the length comes from the
  // container. The size starts at -1 so that one the call never wrote cannot pass for an empty
  // leaf, and a null pointer gives an empty string.
  std::string Data(AtomRef atom) {
    std::int32_t size = -1;
    lumora::Ptr p = nullptr;
    EXPECT_EQ(ops::GetAtomDataPointer(c_, atom, &size, &p), 0);
    return p ? std::string(p, static_cast<std::size_t>(size)) : std::string();
  }

  // Owned by the fixture. A test that disposed it would make TearDown dispose it a second time.
  AtomContainer c_ = nullptr;
};

// The container itself stands for its root atom here: asking for the type and id of
// kParentIsContainer gives those of the root.
TEST_F(AtomContainerTest, NewContainerIsTheEmptyStandardLayout) {
  EXPECT_EQ(HandleBytes(c_), Container({}));
  EXPECT_EQ(ops::CountChildAtoms(c_, kParentIsContainer, 0), 0);
  AtomType type = 0;
  AtomId id = 0;
  ASSERT_EQ(ops::GetAtomTypeAndId(c_, kParentIsContainer, &type, &id), 0);
  EXPECT_EQ(type, FourCharCode("sean"));
  EXPECT_EQ(id, 1);
}

// Worked sizes: PRes is 22 and Blur 21, so VRWe is 20 + 22 + 21 = 63; vide is 23, the root 20 + 63
// + 23 = 106 and the block 118. A missed update of any ancestor's size or count shows up in the
// byte comparison.
TEST_F(AtomContainerTest, InsertionsWriteTheExactLayoutWithSizesAndCounts) {
  AtomRef we = Insert(kParentIsContainer, "VRWe", 1);
  // The explicit length 2 is needed because the data begins with a zero byte; a plain C string
  // would end there and be empty.
  Insert(we, "PRes", 1, 0, std::string("\x00\x04", 2));
  we = ops::FindChildAtomById(c_, kParentIsContainer, FourCharCode("VRWe"), 1);
  Insert(we, "Blur", 1, 0, std::string("\x01", 1));
  Insert(kParentIsContainer, "vide", 1, 0, "xyz");

  const Bytes expected =
      Container({Atom("VRWe", 1, {}, {Atom("PRes", 1, {0, 4}), Atom("Blur", 1, {1})}),
                 Atom("vide", 1, {'x', 'y', 'z'})});
  EXPECT_EQ(HandleBytes(c_), expected);
  EXPECT_EQ(ops::ValidateAtomContainer(c_), 0);
}

// An index counts from 1 among siblings of the same type, so the bbbb atom lying between the
// others does not use one up. An insertion at index n puts the new atom in front of the one that
// held n.
TEST_F(AtomContainerTest, IndexesCountSiblingsOfOneType) {
  Insert(kParentIsContainer, "aaaa", 1);
  Insert(kParentIsContainer, "bbbb", 1);
  Insert(kParentIsContainer, "aaaa", 2);     // index 0 appends: a1 a2
  Insert(kParentIsContainer, "aaaa", 3, 1);  // first of its type: a3 a1 a2
  Insert(kParentIsContainer, "aaaa", 4, 3);  // third: a3 a1 a4 a2
  Insert(kParentIsContainer, "aaaa", 5, 5);  // count + 1 appends

  const AtomType a = FourCharCode("aaaa");
  EXPECT_EQ(ops::CountChildAtoms(c_, kParentIsContainer, a), 5);
  EXPECT_EQ(ops::CountChildAtoms(c_, kParentIsContainer, 0), 6);
  const AtomId expected[] = {3, 1, 4, 2, 5};
  // References are offsets, so comparing them shows the physical order. Starting at 0 is below any
  // real atom, as the first child lies at 32.
  AtomRef previous = 0;
  for (int i = 1; i <= 5; ++i) {
    AtomId id = 0;
    const AtomRef atom = ops::FindChildAtomByIndex(c_, kParentIsContainer, a, i, &id);
    ASSERT_NE(atom, 0) << i;
    EXPECT_EQ(id, expected[i - 1]) << i;
    EXPECT_GT(atom, previous) << "atoms of one type lie in index order";
    previous = atom;
    // FindChildAtom takes both an index and an id: with the id 0 it goes by index, and below with
    // the index 0 it goes by id.
    EXPECT_EQ(ops::FindChildAtom(c_, kParentIsContainer, a, i, 0), atom);
    EXPECT_EQ(ops::FindChildAtomById(c_, kParentIsContainer, a, id), atom);
  }
  AtomId id = 0;
  EXPECT_EQ(ops::FindChildAtomByIndex(c_, kParentIsContainer, FourCharCode("bbbb"), 1, &id),
            ops::FindChildAtom(c_, kParentIsContainer, FourCharCode("bbbb"), 0, 1));

  // With five atoms of the type, 0 and 6 are the nearest values outside 1 to 5. The 0 that means
  // append on insertion finds nothing here.
  for (std::int32_t bad : {0, 6, -1}) {
    EXPECT_EQ(ops::FindChildAtomByIndex(c_, kParentIsContainer, a, bad, nullptr), 0) << bad;
    EXPECT_EQ(MovieError(), lumora::kAtomNotFoundErr);
  }
  // Insertion accepts one more than the count, here 6, so 7 is the first index that would leave a
  // gap.
  EXPECT_EQ(ops::InsertChildAtom(c_, kParentIsContainer, a, 9, 7, 0, nullptr, nullptr),
            lumora::kAtomIndexOutOfRangeErr);
  EXPECT_EQ(ops::CountChildAtoms(c_, kParentIsContainer, a), 5);
}

TEST_F(AtomContainerTest, IdsAreUniquePerTypeAndZeroPicksTheLowestFree) {
  Insert(kParentIsContainer, "hots", 1);
  Insert(kParentIsContainer, "hots", 3);
  Insert(kParentIsContainer, "link", 1);  // another type may reuse an id
  EXPECT_EQ(
      ops::InsertChildAtom(c_, kParentIsContainer, FourCharCode("hots"), 3, 0, 0, nullptr, nullptr),
      lumora::kDuplicateAtomErr);
  EXPECT_EQ(MovieError(), lumora::kDuplicateAtomErr);
  EXPECT_EQ(ops::CountChildAtoms(c_, kParentIsContainer, FourCharCode("hots")), 2);

  // Ids 1 and 3 are taken, so a request for 0 must give 2, not 4. The link atom with id 1 plays no
  // part, as ids are counted per type.
  AtomRef picked = Insert(kParentIsContainer, "hots", 0);
  AtomId id = 0;
  ASSERT_EQ(ops::GetAtomTypeAndId(c_, picked, nullptr, &id), 0);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(ops::FindChildAtomById(c_, kParentIsContainer, FourCharCode("hots"), 7), 0);
  EXPECT_EQ(MovieError(), lumora::kAtomNotFoundErr);
  EXPECT_NE(ops::FindChildAtomById(c_, kParentIsContainer, FourCharCode("hots"), 3), 0);
  EXPECT_EQ(MovieError(), 0);
  // A type of 0 means all types when counting, so it cannot be the type of an atom.
  EXPECT_EQ(ops::InsertChildAtom(c_, kParentIsContainer, 0, 1, 0, 0, nullptr, nullptr),
            lumora::kInvalidAtomTypeErr);
}

// Ids and types are looked up one level at a time, so reaching hsin takes a find for each parent
// on the way down.
TEST_F(AtomContainerTest, NestedFindsReachOnlyDirectChildren) {
  AtomRef hspa = Insert(kParentIsContainer, "hspa", 1);
  AtomRef hots = Insert(hspa, "hots", 7);
  Insert(hots, "hsin", 1, 0, "info");
  hspa = ops::FindChildAtomById(c_, kParentIsContainer, FourCharCode("hspa"), 1);
  hots = ops::FindChildAtomById(c_, hspa, FourCharCode("hots"), 7);
  ASSERT_NE(hots, 0);
  const AtomRef hsin = ops::FindChildAtomById(c_, hots, FourCharCode("hsin"), 1);
  ASSERT_NE(hsin, 0);
  EXPECT_EQ(Data(hsin), "info");
  // Grandchildren are not children.
  EXPECT_EQ(ops::FindChildAtomById(c_, kParentIsContainer, FourCharCode("hots"), 7), 0);
  EXPECT_EQ(ops::FindChildAtomById(c_, hspa, FourCharCode("hsin"), 1), 0);
  EXPECT_EQ(ops::CountChildAtoms(c_, hspa, FourCharCode("hots")), 1);
  // A reference that is not an atom header is refused.
  EXPECT_EQ(ops::FindChildAtomById(c_, hsin + 4, FourCharCode("hsin"), 1), 0);
  EXPECT_EQ(MovieError(), lumora::kInvalidAtomErr);
  // The offset just past the header is the leaf's data, not an atom, although it lies inside the
  // block. The next check uses an offset far beyond the block; both must be refused before
  // anything is read as a header.
  EXPECT_EQ(ops::GetAtomDataPointer(c_, hsin + 20, nullptr, nullptr), lumora::kInvalidAtomErr);
  EXPECT_EQ(ops::RemoveAtom(c_, 1 << 20), lumora::kInvalidAtomErr);
}

// Removing cccc takes 20 + 10 = 30 bytes out of each level: bbbb goes from 72 to 42, aaaa from 92
// to 62 and the root from 136 to 106. The counts differ: only bbbb loses a child.
TEST_F(AtomContainerTest, RemovalShrinksEveryAncestor) {
  AtomRef a = Insert(kParentIsContainer, "aaaa", 1);
  AtomRef b = Insert(a, "bbbb", 1);
  Insert(b, "cccc", 1, 0, "0123456789");
  Insert(b, "dddd", 1, 0, "xy");
  Insert(kParentIsContainer, "zzzz", 1, 0, "tail");
  // The first insertion into bbbb put cccc right behind its header. The reference b can be used
  // again after the removal because bbbb starts in front of the bytes taken out.
  const AtomRef c = ops::FindChildAtomById(c_, b, FourCharCode("cccc"), 1);
  ASSERT_EQ(ops::RemoveAtom(c_, c), 0);

  EXPECT_EQ(HandleBytes(c_),
            Container({Atom("aaaa", 1, {}, {Atom("bbbb", 1, {}, {Atom("dddd", 1, {'x', 'y'})})}),
                       Atom("zzzz", 1, {'t', 'a', 'i', 'l'})}));
  // Removing a parent takes its subtree; the emptied parent is an empty atom.
  ASSERT_EQ(ops::RemoveAtom(c_, b), 0);
  EXPECT_EQ(HandleBytes(c_),
            Container({Atom("aaaa", 1, {}), Atom("zzzz", 1, {'t', 'a', 'i', 'l'})}));
  // The root has to stay, since a container without it is no longer valid.
  EXPECT_EQ(ops::RemoveAtom(c_, kParentIsContainer), lumora::kInvalidAtomErr);
}

// Only the children of the source's root are copied, with their subtrees; the root itself is not.
// They go behind what the parent already holds, so keep stays first and vide and pref follow.
TEST_F(AtomContainerTest, InsertAtomChildrenCopiesTheRootChildrenUnderAParent) {
  AtomContainer source = nullptr;
  ASSERT_EQ(ops::NewAtomContainer(&source), 0);
  AtomRef vide = 0;
  ASSERT_EQ(ops::InsertChildAtom(source, kParentIsContainer, FourCharCode("vide"), 1, 0, 0, nullptr,
                                 &vide),
            0);
  ASSERT_EQ(ops::InsertChildAtom(source, vide, FourCharCode("sptl"), 1, 0, 3, "abc", nullptr), 0);
  ASSERT_EQ(
      ops::InsertChildAtom(source, kParentIsContainer, FourCharCode("pref"), 1, 0, 1, "p", nullptr),
      0);

  AtomRef holder = Insert(kParentIsContainer, "hold", 1);
  Insert(holder, "keep", 1, 0, "k");
  ASSERT_EQ(ops::InsertAtomChildren(c_, holder, source), 0);
  EXPECT_EQ(HandleBytes(c_),
            Container({Atom(
                "hold", 1, {},
                {Atom("keep", 1, {'k'}), Atom("vide", 1, {}, {Atom("sptl", 1, {'a', 'b', 'c'})}),
                 Atom("pref", 1, {'p'})})}));
  // Looked up again by type and id, as after any change to the container; the copied atoms have
  // new offsets that only a find can give.
  holder = ops::FindChildAtomById(c_, kParentIsContainer, FourCharCode("hold"), 1);
  const AtomRef copied = ops::FindChildAtomById(c_, holder, FourCharCode("vide"), 1);
  EXPECT_EQ(Data(ops::FindChildAtomById(c_, copied, FourCharCode("sptl"), 1)), "abc");

  // Copying again would duplicate (vide, 1) and (pref, 1): refused whole.
  const Bytes before = HandleBytes(c_);
  // The check for duplicates has to come before any byte is written. Stopping at the first clash
  // after copying part of the children would leave the container changed, which the comparison
  // below would show.
  EXPECT_EQ(ops::InsertAtomChildren(c_, holder, source), lumora::kDuplicateAtomErr);
  EXPECT_EQ(HandleBytes(c_), before);
  // The root of a fresh container takes them; the source stays as it was.
  AtomContainer target = nullptr;
  ASSERT_EQ(ops::NewAtomContainer(&target), 0);
  ASSERT_EQ(ops::InsertAtomChildren(target, kParentIsContainer, source), 0);
  // Both roots start at 12 and hold the same children in the same order, so the two blocks match
  // byte for byte.
  EXPECT_EQ(HandleBytes(target), HandleBytes(source));
  // A container into itself works from a copy of its own bytes.
  ASSERT_EQ(ops::InsertAtomChildren(source, vide, source), lumora::kNoErr);
  EXPECT_EQ(ops::ValidateAtomContainer(source), 0);
  // The sptl atom was there already, and the copies of vide and pref make three. The copied vide
  // holds only sptl, as it was before the call, so the copy does not go on into itself.
  EXPECT_EQ(ops::CountChildAtoms(source, vide, 0), 3);
  ops::DisposeAtomContainer(target);
  ops::DisposeAtomContainer(source);
}

TEST_F(AtomContainerTest, DataPointersAndCopiesReachLeavesOnly) {
  AtomRef parent = Insert(kParentIsContainer, "hots", 1);
  AtomRef leaf = Insert(parent, "hsin", 1, 0, "12345678");
  parent = ops::FindChildAtomById(c_, kParentIsContainer, FourCharCode("hots"), 1);
  leaf = ops::FindChildAtomById(c_, parent, FourCharCode("hsin"), 1);

  // The same two variables serve all the pointer calls below, so the checks on p after a refusal
  // also show that the old pointer was cleared.
  std::int32_t size = 0;
  lumora::Ptr p = nullptr;
  ASSERT_EQ(ops::GetAtomDataPointer(c_, leaf, &size, &p), 0);
  EXPECT_EQ(size, 8);
  // The pointer leads into the container's own block, 20 bytes past the atom's offset. It is not a
  // copy, so it must not be kept across a call that may move the block.
  EXPECT_EQ(p, *c_ + leaf + 20);
  std::memcpy(p + 4, "url ", 4);  // written in place, as the hotspot rewriter does
  EXPECT_EQ(Data(leaf), "1234url ");

  char out[16] = {};
  std::int32_t copied = 0;
  // With 1 as the third argument the length is an upper limit: 4 gives the first 4 of the 8 bytes,
  // and 16 gives all 8. With 0, the length 4 is refused and 8 is accepted.
  ASSERT_EQ(ops::CopyAtomDataOut(c_, leaf, 1, 4, out, &copied), 0);
  EXPECT_EQ(copied, 4);
  EXPECT_EQ(std::string(out, 4), "1234");
  ASSERT_EQ(ops::CopyAtomDataOut(c_, leaf, 1, 16, out, &copied), 0);
  EXPECT_EQ(copied, 8);
  EXPECT_EQ(ops::CopyAtomDataOut(c_, leaf, 0, 4, out, &copied), lumora::kParamErr);
  EXPECT_EQ(ops::CopyAtomDataOut(c_, leaf, 0, 8, out, &copied), 0);

  // An atom with children has no data of its own to point at, so the call fails and sets the
  // pointer to null.
  EXPECT_EQ(ops::GetAtomDataPointer(c_, parent, &size, &p), lumora::kNotLeafAtomErr);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(ops::GetAtomDataPointer(c_, kParentIsContainer, &size, &p), lumora::kNotLeafAtomErr);
  EXPECT_EQ(ops::SetAtomData(c_, parent, 1, "x"), lumora::kNotLeafAtomErr);
  // A leaf that holds data cannot take children.
  EXPECT_EQ(ops::InsertChildAtom(c_, leaf, FourCharCode("link"), 1, 0, 0, nullptr, nullptr),
            lumora::kLeafAtomErr);
  // An empty leaf gives a size of 0 and may still become a parent.
  AtomRef empty = Insert(kParentIsContainer, "none", 1);
  ASSERT_EQ(ops::GetAtomDataPointer(c_, empty, &size, &p), 0);
  EXPECT_EQ(size, 0);
  // Data and children exclude each other, but an atom with neither is still open to both; it
  // becomes a parent with its first child.
  EXPECT_NE(Insert(empty, "kids", 1), 0);
}

// Going from 3 to 6 bytes takes leaf from 23 to 26 and aaaa from 43 to 46, which moves tail from
// offset 75 to 78. Setting 1 byte then brings them to 21 and 41, with tail at 73. The reference to
// leaf holds throughout, as leaf starts in front of the change.
TEST_F(AtomContainerTest, SetAtomDataGrowsAndShrinksInPlace) {
  AtomRef a = Insert(kParentIsContainer, "aaaa", 1);
  AtomRef leaf = Insert(a, "leaf", 1, 0, "abc");
  Insert(kParentIsContainer, "tail", 1, 0, "t");
  a = ops::FindChildAtomById(c_, kParentIsContainer, FourCharCode("aaaa"), 1);
  leaf = ops::FindChildAtomById(c_, a, FourCharCode("leaf"), 1);
  ASSERT_EQ(ops::SetAtomData(c_, leaf, 6, "ABCDEF"), 0);
  EXPECT_EQ(HandleBytes(c_),
            Container({Atom("aaaa", 1, {}, {Atom("leaf", 1, {'A', 'B', 'C', 'D', 'E', 'F'})}),
                       Atom("tail", 1, {'t'})}));
  ASSERT_EQ(ops::SetAtomData(c_, leaf, 1, "z"), 0);
  EXPECT_EQ(HandleBytes(c_),
            Container({Atom("aaaa", 1, {}, {Atom("leaf", 1, {'z'})}), Atom("tail", 1, {'t'})}));
  // The new data may come from the container itself.
  lumora::Ptr p = nullptr;
  std::int32_t size = 0;
  const AtomRef tail = ops::FindChildAtomById(c_, kParentIsContainer, FourCharCode("tail"), 1);
  ASSERT_EQ(ops::GetAtomDataPointer(c_, tail, &size, &p), 0);
  // Here p points at the data of tail, inside the very block that SetAtomData writes to.
  ASSERT_EQ(ops::SetAtomData(c_, leaf, size, p), 0);
  EXPECT_EQ(Data(leaf), "t");
}

// Each insertion goes in front of the atom its data comes from, so making room shifts the source
// bytes, and growing may move the whole block. The call must still copy the bytes as they were
// when it began.
TEST_F(AtomContainerTest, InsertedDataMayComeFromTheContainerItself) {
  AtomRef source = Insert(kParentIsContainer, "srce", 1, 0, std::string(64, 's'));
  std::int32_t size = 0;
  lumora::Ptr p = nullptr;
  ASSERT_EQ(ops::GetAtomDataPointer(c_, source, &size, &p), 0);
  // The source address is worked out anew on each pass, from the current block and the current
  // first atom, since the pass before may have changed both. The ids 2 to 39 add 38 atoms to the
  // first one.
  for (AtomId id = 2; id < 40; ++id)  // grows the handle many times
    ASSERT_EQ(ops::InsertChildAtom(c_, kParentIsContainer, FourCharCode("srce"), id, 1, size,
                                   *c_ +
                                       ops::FindChildAtomByIndex(c_, kParentIsContainer,
                                                                 FourCharCode("srce"), 1, nullptr) +
                                       20,
                                   nullptr),
              0);
  EXPECT_EQ(ops::CountChildAtoms(c_, kParentIsContainer, FourCharCode("srce")), 39);
  // The last atom was copied from the one before it, and so on back to the first, so one damaged
  // copy along the way would show up here.
  EXPECT_EQ(Data(ops::FindChildAtomById(c_, kParentIsContainer, FourCharCode("srce"), 39)),
            std::string(64, 's'));
}

TEST_F(AtomContainerTest, ALockedContainerThatCannotGrowIsLeftAsItWas) {
  const AtomRef leaf = Insert(kParentIsContainer, "leaf", 1, 0, "abcd");
  // A locked block must stay at its address, because someone may hold a pointer into it. Growth by
  // 4096 bytes cannot be met in place here, so both calls fail with the lock error and write
  // nothing.
  ops::LockHandleBlock(c_);
  const Bytes before = HandleBytes(c_);
  const std::string big(4096, 'x');
  EXPECT_EQ(ops::InsertChildAtom(c_, kParentIsContainer, FourCharCode("big "), 1, 0,
                                 static_cast<std::int32_t>(big.size()), big.data(), nullptr),
            lumora::kMemLockedErr);
  EXPECT_EQ(ops::SetAtomData(c_, leaf, static_cast<std::int32_t>(big.size()), big.data()),
            lumora::kMemLockedErr);
  EXPECT_EQ(HandleBytes(c_), before);
  // Shrinking never moves the block: removal works while it is locked.
  char* data = *c_;
  EXPECT_EQ(ops::RemoveAtom(c_, leaf), 0);
  // The address is the same as before the removal, so pointers into a locked block keep pointing
  // into it.
  EXPECT_EQ(*c_, data);
  EXPECT_EQ(HandleBytes(c_), Container({}));
  ops::UnlockHandleBlock(c_);
}

TEST_F(AtomContainerTest, FailedAllocationsLeaveTheContainerAsItWas) {
  using lumora::platform::ArmFault;
  using lumora::platform::FaultKind;
  AtomRef parent = Insert(kParentIsContainer, "hold", 1);
  const AtomRef leaf = Insert(parent, "leaf", 1, 0, "ab");
  parent = ops::FindChildAtomById(c_, kParentIsContainer, FourCharCode("hold"), 1);
  AtomContainer source = nullptr;
  ASSERT_EQ(ops::NewAtomContainer(&source), 0);
  ASSERT_EQ(ops::InsertChildAtom(source, 0, FourCharCode("more"), 1, 0, 1, "m", nullptr), 0);
  // Taken after the set-up and before the first fault, so one comparison at the end covers all
  // three failed calls.
  const Bytes before = HandleBytes(c_);

  // The fault is armed again before each call, so each one meets a failed allocation of its own.
  ArmFault(FaultKind::kAlloc, 1);
  EXPECT_EQ(ops::InsertChildAtom(c_, parent, FourCharCode("next"), 1, 0, 3, "xyz", nullptr),
            lumora::kMemFullErr);
  ArmFault(FaultKind::kAlloc, 1);
  EXPECT_EQ(ops::InsertAtomChildren(c_, parent, source), lumora::kMemFullErr);
  ArmFault(FaultKind::kAlloc, 1);
  // The find is an argument, so it runs after the fault is armed; it must not allocate, or it
  // would use up the fault meant for SetAtomData.
  EXPECT_EQ(ops::SetAtomData(c_, ops::FindChildAtomById(c_, parent, FourCharCode("leaf"), 1), 9,
                             "123456789"),
            lumora::kMemFullErr);
  EXPECT_EQ(HandleBytes(c_), before);
  EXPECT_NE(leaf, 0);

  // Starts as a value that is not null, so the null afterwards can only have been written by the
  // failed call.
  AtomContainer fresh = reinterpret_cast<AtomContainer>(1);
  ArmFault(FaultKind::kAlloc, 1);
  EXPECT_EQ(ops::NewAtomContainer(&fresh), lumora::kMemFullErr);
  EXPECT_EQ(fresh, nullptr);
  ArmFault(FaultKind::kAlloc, 1);
  EXPECT_EQ(ops::NewAtomContainerFromBytes(before.data(),
                                           static_cast<lumora::BlockSize>(before.size()), &fresh),
            lumora::kMemFullErr);
  EXPECT_EQ(fresh, nullptr);
  ArmFault(FaultKind::kAlloc, 0);
  ops::DisposeAtomContainer(source);
}

// The bytes are taken over unchanged, neither reordered nor padded.
TEST(AtomContainerBytes, BytesRoundTripThroughANewContainer) {
  const Bytes bytes =
      Container({Atom("VRSp", 1, {}, {Atom("Ghtm", 1, {1}), Atom("Owfi", 1, {0})})});
  AtomContainer c = nullptr;
  ASSERT_EQ(ops::NewAtomContainerFromBytes(bytes.data(),
                                           static_cast<lumora::BlockSize>(bytes.size()), &c),
            0);
  EXPECT_EQ(HandleBytes(c), bytes);
  const AtomRef sp = ops::FindChildAtomById(c, kParentIsContainer, FourCharCode("VRSp"), 1);
  EXPECT_EQ(ops::CountChildAtoms(c, sp, 0), 2);
  ops::DisposeAtomContainer(c);
  // A null pointer with a length is a bad argument, while a length of 0 is a container too short
  // to be one. Since c still held the disposed handle, the null below shows that a refusal clears
  // it.
  EXPECT_EQ(ops::NewAtomContainerFromBytes(nullptr, 10, &c), lumora::kParamErr);
  EXPECT_EQ(ops::NewAtomContainerFromBytes(bytes.data(), 0, &c), lumora::kInvalidAtomContainerErr);
  EXPECT_EQ(c, nullptr);
}

// A null handle and a disposed one give different codes. Finds cannot return a code, so they give
// 0 and leave it in the error slot; disposing null is no error.
TEST(AtomContainerBytes, HandlesThatAreNotLiveAreRefused) {
  EXPECT_EQ(ops::ValidateAtomContainer(nullptr), lumora::kNilHandleErr);
  EXPECT_EQ(ops::FindChildAtomById(nullptr, 0, FourCharCode("VRSp"), 1), 0);
  EXPECT_EQ(MovieError(), lumora::kNilHandleErr);
  AtomContainer c = nullptr;
  ASSERT_EQ(ops::NewAtomContainer(&c), 0);
  ASSERT_EQ(ops::DisposeAtomContainer(c), 0);
  EXPECT_EQ(ops::InsertChildAtom(c, 0, FourCharCode("aaaa"), 1, 0, 0, nullptr, nullptr),
            lumora::kMemWZErr);
  EXPECT_EQ(ops::DisposeAtomContainer(nullptr), 0);
}

// Damaged containers, each refused by every entry that reads one.
struct Malformed {
  // Shown with each failed check through SCOPED_TRACE, as the cases share one loop.
  const char* name;
  // The complete container, its 12 leading bytes included, with one thing wrong.
  Bytes bytes;
};

// Takes the bytes by value and returns the changed copy, so calls can be nested and the good
// container stays intact for the next case. The offset must leave room for four bytes, as nothing
// checks it.
Bytes WithU32(Bytes b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  return b;
}
Bytes WithU16(Bytes b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
  return b;
}
// Drops bytes from the end without touching any size field; n must not exceed the length, or the
// subtraction wraps.
Bytes Truncated(Bytes b, std::size_t n) {
  b.resize(b.size() - n);
  return b;
}

std::vector<Malformed> MalformedCases() {
  // Sizes: bbbb 24, aaaa 44, cccc 21, root 85. The child counts lie 14 bytes into each atom, so
  // the cases below patch the root's at 26, aaaa's at 46 and bbbb's at 66.
  const Bytes good =
      Container({Atom("aaaa", 1, {}, {Atom("bbbb", 1, {1, 2, 3, 4})}), Atom("cccc", 1, {9})});
  // Offsets: root 12, aaaa 32, bbbb 52 (data 72..75), cccc 76 (data 96), end 97.
  Bytes trailing = good;
  trailing.push_back(0);
  // Most damage is off by one: with aaaa at 45 it ends at 77 though its child ends at 76, and with
  // bbbb at 23 one byte of aaaa is left over. A size of 0 would keep a walk on the same atom. In
  // the truncated child header case 52 bytes are cut to 42 and the root says 30, so the root fits
  // and only the child, with 10 of its 20 header bytes, is wrong.
  return {
      {"empty", {}},
      {"container header only", Bytes(12, 0)},
      {"truncated root header", Truncated(Container({}), 1)},
      {"root not sean", WithU32(Container({}), 16, FourCharCode("moov"))},
      {"root id not 1", WithU32(Container({}), 20, 2)},
      {"root size beyond the bytes", WithU32(good, 12, 86)},
      {"root size short of the bytes", WithU32(good, 12, 84)},
      {"bytes after the root", trailing},
      {"root with data", WithU32(WithU16(good, 26, 0), 12, 85)},
      {"child size overruns its parent", WithU32(good, 76, 22)},
      {"child larger than its children", WithU32(good, 32, 45)},
      {"child size zero", WithU32(good, 76, 0)},
      {"child size below a header", WithU32(good, 76, 19)},
      {"grandchild overruns", WithU32(good, 52, 25)},
      {"children do not fill the parent", WithU32(good, 52, 23)},
      {"child count beyond the children", WithU16(good, 26, 3)},
      {"child count short of the children", WithU16(good, 26, 1)},
      {"huge child count", WithU16(good, 46, 0xFFFF)},
      {"leaf that also claims children", WithU16(good, 66, 1)},
      {"truncated child header", Truncated(WithU32(Container({Atom("aaaa", 1, {})}), 12, 30), 10)},
      {"truncated last atom", Truncated(good, 1)},
  };
}

TEST(AtomContainerBytes, MalformedContainersAreRefusedEverywhere) {
  // The undamaged bytes must be accepted first; otherwise the refusals below could have a cause
  // other than the damage.
  const Bytes good =
      Container({Atom("aaaa", 1, {}, {Atom("bbbb", 1, {1, 2, 3, 4})}), Atom("cccc", 1, {9})});
  AtomContainer probe = nullptr;
  ASSERT_EQ(ops::NewAtomContainerFromBytes(good.data(), static_cast<lumora::BlockSize>(good.size()),
                                           &probe),
            0);
  ops::DisposeAtomContainer(probe);

  for (const Malformed& m : MalformedCases()) {
    SCOPED_TRACE(m.name);
    AtomContainer c = nullptr;
    EXPECT_EQ(ops::NewAtomContainerFromBytes(m.bytes.data(),
                                             static_cast<lumora::BlockSize>(m.bytes.size()), &c),
              lumora::kInvalidAtomContainerErr);
    EXPECT_EQ(c, nullptr);
    // The same bytes in a handle, as a sample read from a file would arrive.
    lumora::Handle h = ops::NewHandleBlock(static_cast<lumora::BlockSize>(m.bytes.size()));
    ASSERT_NE(h, nullptr);
    // The data pointer of an empty vector may be null, which memcpy must not be given even for a
    // length of 0.
    if (!m.bytes.empty()) std::memcpy(*h, m.bytes.data(), m.bytes.size());
    EXPECT_EQ(ops::ValidateAtomContainer(h), lumora::kInvalidAtomContainerErr);
    EXPECT_EQ(ops::FindChildAtomById(h, 0, FourCharCode("aaaa"), 1), 0);
    EXPECT_EQ(MovieError(), lumora::kInvalidAtomContainerErr);
    EXPECT_EQ(ops::CountChildAtoms(h, 0, 0), 0);
    std::int32_t size = 0;
    lumora::Ptr p = nullptr;
    // Offset 76 is cccc in the good bytes, but some cases are too short to have it. The code is
    // still the one for a bad container, so the whole container is checked before the reference
    // is.
    EXPECT_EQ(ops::GetAtomDataPointer(h, 76, &size, &p), lumora::kInvalidAtomContainerErr);
    EXPECT_EQ(ops::InsertChildAtom(h, 0, FourCharCode("dddd"), 1, 0, 1, "x", nullptr),
              lumora::kInvalidAtomContainerErr);
    EXPECT_EQ(ops::RemoveAtom(h, 76), lumora::kInvalidAtomContainerErr);
    EXPECT_EQ(HandleBytes(h), m.bytes) << "a refused container is left as it was";
    ops::DisposeHandleBlock(h);
  }
}

}  // namespace
