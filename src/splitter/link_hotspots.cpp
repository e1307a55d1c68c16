/*
 * Turns link hotspots of a node information container into URL hotspots whose text names the
 * target node's movie file. RewriteLinkHotspots walks the 'hots' atoms by index, changes the type
 * stored in 'hsin', copies the fields of the 'link' atom out, and swaps that atom for a 'url '
 * atom holding what LinkUrl builds. Atom bytes are read while the container is pinned; it is
 * unpinned before atoms are removed or inserted, and atom references are looked up again
 * afterwards.
 */
#include "splitter/link_hotspots.h"

#include <lumora/result_codes.h>

#include <cstdio>

#include "host/host_ops.h"
#include "host/result_code.h"
#include "splitter/atom_access.h"
#include "splitter/split_names.h"

namespace vrx::splitter {
namespace {

using lumora::FourCharCode;

constexpr lumora::AtomRef kRoot = lumora::kParentIsContainer;
constexpr lumora::OSType kLinkType = FourCharCode("link");
constexpr lumora::OSType kUrlType = FourCharCode("url ");
constexpr std::uint32_t kPanValid = 1u << 0, kTiltValid = 1u << 1, kFovValid = 1u << 2;

std::string Printed(const char* format, float value) {
  char text[64];
  std::snprintf(text, sizeof text, format, double(value));
  return text;
}

// Release clears h_, so the destructor unlocks only when Release has not run; that covers the
// continue paths of the loop.
class PinnedContainer {
 public:
  explicit PinnedContainer(lumora::Handle h) : h_(h) { host::PinHandleBlock(h_); }
  ~PinnedContainer() { Release(); }
  void Release() {
    if (h_) host::UnlockHandleBlock(h_);
    h_ = nullptr;
  }

 private:
  lumora::Handle h_;
};

struct LinkData {
  std::uint32_t target = 0, flags = 0;
  float pan = 0, tilt = 0, fov = 0;
};

}  // namespace

// With stem tour, node 130, flags 5 (pan and field of view), pan 90 and field 60, targetMyself
// gives A<tour_130.mov> T<myself> E<PAN=90.00 FOV=60.00>. Without a valid pan the whole view is
// dropped, tilt and field included; without targetMyself the result is the bare file name.
std::string LinkUrl(const std::string& leafStem, std::uint32_t targetNodeId,
                    std::uint32_t validFlags, float pan, float tilt, float fieldOfView,
                    bool targetMyself) {
  std::string view;
  if (targetMyself && (validFlags & kPanValid)) {
    view = " E<" + Printed("PAN=%2.2f", pan) +
           ((validFlags & kTiltValid) ? Printed(" TILT=%2.2f", tilt) : "") +
           ((validFlags & kFovValid) ? Printed(" FOV=%2.2f", fieldOfView) : "") + ">";
  }
  const std::string file = NodeFileName(leafStem, targetNodeId);
  if (targetMyself) return "A<" + file + "> T<myself>" + view;
  return file + view;
}

void RewriteLinkHotspots(lumora::AtomContainer info, const std::string& leafStem,
                         bool targetMyself) {
  if (!info) return;
  const lumora::AtomRef parent =
      host::FindChildAtomById(info, kRoot, FourCharCode("hspa"), kFirstId);
  if (!parent || host::LastMovieError() != 0) return;
  // The count stays right through the loop, since a rewrite swaps a child of a hotspot and does
  // not add or remove hotspots.
  const std::int32_t count = host::CountChildAtoms(info, parent, FourCharCode("hots"));
  for (std::int32_t i = 1; i <= count; ++i) {
    PinnedContainer pinned(info);
    // Found again every time: removals and insertions move the bytes.
    const lumora::AtomRef hspa =
        host::FindChildAtomById(info, kRoot, FourCharCode("hspa"), kFirstId);
    const lumora::AtomRef hotspot =
        hspa ? host::FindChildAtomByIndex(info, hspa, FourCharCode("hots"), i, nullptr) : 0;
    if (!hotspot) continue;
    const AtomData hsin = ChildData(info, hotspot, FourCharCode("hsin"), kFirstId);
    if (!hsin || ReadU32(hsin, 4) != kLinkType) continue;
    // A link hotspot without readable link data has no target to name: it
    // is left a link hotspot rather than turned into a URL to nowhere.
    const lumora::AtomRef linkAtom =
        host::FindChildAtomByIndex(info, hotspot, kLinkType, 1, nullptr);
    const AtomData link = DataOf(info, linkAtom);
    if (!link || link.size < 8) continue;
    WriteU32(hsin, 4, kUrlType);
    // Copied out while pinned, because link's bytes are of no use once the atom is removed. A view
    // value without its flag stays 0.
    LinkData d;
    d.target = ReadU32(link, 4);
    d.flags = ReadU32(link, 32);
    if (d.flags & kPanValid) d.pan = ReadFloat(link, 36);
    if (d.flags & kTiltValid) d.tilt = ReadFloat(link, 40);
    if (d.flags & kFovValid) d.fov = ReadFloat(link, 44);
    pinned.Release();
    ThrowResult(host::RemoveAtom(info, linkAtom));
    const std::string url =
        LinkUrl(leafStem, d.target, d.flags, d.pan, d.tilt, d.fov, targetMyself);
    const lumora::AtomRef again = host::FindChildAtomByIndex(
        info, host::FindChildAtomById(info, kRoot, FourCharCode("hspa"), kFirstId),
        FourCharCode("hots"), i, nullptr);
    if (!again) throw ResultCode{lumora::kAtomNotFoundErr};
    ThrowResult(host::InsertChildAtom(info, again, kUrlType, kFirstId, 0, std::int32_t(url.size()),
                                      url.data(), nullptr));
  }
}

}  // namespace vrx::splitter
