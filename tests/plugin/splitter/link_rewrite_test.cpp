// Link hotspots rewritten in a node information container built here, with
// the cases a made tour cannot hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host_ops.h"
#include "splitter/link_hotspots.h"

namespace {

namespace host = vrx::host;
using lumora::FourCharCode;
using Bytes = std::vector<std::uint8_t>;

// Builds hotspot records byte by byte, puts them into an atom container, runs the link rewriting
// on it and looks at the atoms that result. A link with usable data must turn into a URL hotspot,
// while a container without such a link must keep exactly the same bytes. Numbers are written with
// the high byte first, the order in which the type is read back.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

// The 56 bytes of an 'hsin' atom, all zero except the hotspot's type at byte 4, where Type() finds
// it again.
Bytes Info(lumora::OSType type) {
  Bytes b(56, 0);
  Put32(b, 4, type);
  return b;
}

// The 64 bytes of a 'link' atom: target node at byte 4, flags at 32, then pan, tilt and field of
// view at 36, 40 and 44. The flags tell which of the three view values count.
Bytes Link(std::uint32_t target, std::uint32_t flags, float pan, float tilt, float fov) {
  Bytes b(64, 0);
  Put32(b, 4, target);
  Put32(b, 32, flags);
  for (auto [at, value] : {std::pair{36, pan}, {40, tilt}, {44, fov}}) {
    std::uint32_t bits = 0;
    // The float's bit pattern is stored, not its value converted to an integer; Put32 then sets
    // the byte order.
    std::memcpy(&bits, &value, 4);
    Put32(b, std::size_t(at), bits);
  }
  return b;
}

// Owns one atom container for the length of a test and frees it at the end. Atoms are looked up by
// ID at each use instead of being held, since an insertion or a rewrite can move them.
class Container {
 public:
  Container() { host::NewAtomContainer(&c); }
  ~Container() { host::DisposeAtomContainer(c); }
  void AddHotspot(lumora::AtomId id, const Bytes& info, const Bytes* link) {
    // The first hotspot creates the common 'hspa' parent and later ones share it, so a container
    // without hotspots has no parent at all.
    if (!host::FindChildAtomById(c, 0, FourCharCode("hspa"), 1))
      host::InsertChildAtom(c, 0, FourCharCode("hspa"), 1, 0, 0, nullptr, nullptr);
    host::InsertChildAtom(c, Parent(), FourCharCode("hots"), id, 0, 0, nullptr, nullptr);
    host::InsertChildAtom(c, Hotspot(id), FourCharCode("hsin"), 1, 0, std::int32_t(info.size()),
                          info.data(), nullptr);
    if (link)
      host::InsertChildAtom(c, Hotspot(id), FourCharCode("link"), 1, 0, std::int32_t(link->size()),
                            link->data(), nullptr);
  }
  lumora::AtomRef Parent() const { return host::FindChildAtomById(c, 0, FourCharCode("hspa"), 1); }
  lumora::AtomRef Hotspot(lumora::AtomId id) const {
    return host::FindChildAtomById(c, Parent(), FourCharCode("hots"), id);
  }
  std::uint32_t Type(lumora::AtomId id) const {
    std::uint8_t b[8] = {};
    host::CopyAtomDataOut(c, host::FindChildAtomById(c, Hotspot(id), FourCharCode("hsin"), 1), 1, 8,
                          b, nullptr);
    return (std::uint32_t(b[4]) << 24) | (b[5] << 16) | (b[6] << 8) | b[7];
  }
  std::string Url(lumora::AtomId id) const {
    const lumora::AtomRef url = host::FindChildAtomById(c, Hotspot(id), FourCharCode("url "), 1);
    std::int32_t size = 0;
    lumora::Ptr p = nullptr;
    // A missing atom gives a text of its own, so that it can't be mistaken for a URL atom that is
    // empty.
    if (!url || host::GetAtomDataPointer(c, url, &size, &p) != 0) return "<none>";
    return std::string(p, std::size_t(size));
  }
  // The container's raw bytes, so a comparison notices a change in any atom, not just in those a
  // test looks up.
  Bytes All() const { return Bytes(*c, *c + host::GetHandleBlockSize(c)); }
  lumora::AtomContainer c = nullptr;
};

TEST(LinkRewrite, LinksBecomeUrlsAndTheRestStays) {
  Container info;
  // Flags 1 and 4 turn on pan and field of view. Tilt stays off, and the expected URL has no TILT
  // part.
  const Bytes toSeven = Link(7, 1 | 4, 30.0f, 0, 45.5f);
  info.AddHotspot(3, Info(FourCharCode("link")), &toSeven);
  info.AddHotspot(4, Info(FourCharCode("undf")), nullptr);
  const Bytes toTwelve = Link(12, 0, 0, 0, 0);
  info.AddHotspot(9, Info(FourCharCode("link")), &toTwelve);
  vrx::splitter::RewriteLinkHotspots(info.c, "tour", true);
  EXPECT_EQ(info.Type(3), FourCharCode("url "));
  EXPECT_EQ(info.Url(3), "A<tour_007.mov> T<myself> E<PAN=30.00 FOV=45.50>");
  // The old 'link' atom has to go once the URL atom stands in its place.
  EXPECT_EQ(host::FindChildAtomById(info.c, info.Hotspot(3), FourCharCode("link"), 1), 0);
  EXPECT_EQ(info.Type(4), FourCharCode("undf"));
  EXPECT_EQ(info.Url(4), "<none>");
  // With flags 0 the view part is left out altogether.
  EXPECT_EQ(info.Url(9), "A<tour_012.mov> T<myself>");
}

TEST(LinkRewrite, ALinkWithoutLinkDataIsLeftAsItIs) {
  Container info;
  info.AddHotspot(1, Info(FourCharCode("link")), nullptr);
  // Four bytes end just where the target node number would begin, so there is no target to build a
  // URL from.
  const Bytes shortLink(4, 0);
  info.AddHotspot(2, Info(FourCharCode("link")), &shortLink);
  const Bytes before = info.All();
  vrx::splitter::RewriteLinkHotspots(info.c, "tour", false);
  EXPECT_EQ(info.All(), before);
}

// The first container also shows that no empty 'hspa' parent is created on the way; the second,
// that other hotspot types are passed over.
TEST(LinkRewrite, NoHotspotParentOrOnlyOtherHotspotsChangesNothing) {
  Container empty;
  const Bytes nothing = empty.All();
  vrx::splitter::RewriteLinkHotspots(empty.c, "tour", true);
  EXPECT_EQ(empty.All(), nothing);
  Container others;
  others.AddHotspot(1, Info(FourCharCode("undf")), nullptr);
  others.AddHotspot(2, Info(FourCharCode("navg")), nullptr);
  const Bytes before = others.All();
  vrx::splitter::RewriteLinkHotspots(others.c, "tour", true);
  EXPECT_EQ(others.All(), before);
}

}  // namespace
