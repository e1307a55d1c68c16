/*
 * Turns a settings container into indented text, one line for each atom that can be read.
 * DescribeSettings writes a heading with the size in bytes, then starts a depth-first walk that
 * appends to one shared string, so a parent's line comes before those of its children. For an atom
 * without children, type and byte count together choose how the data is read, and a type found in
 * the table gets its meaning in a right-hand column. Atoms that can't be read are skipped or shown
 * without data, so callers get text and no error code.
 */
#include "commands/settings_summary.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "json_text.h"
#include "platform_ops.h"

namespace app {
namespace {

using lumora::AtomContainer;
using lumora::AtomRef;
using lumora::OSType;

struct Known {
  OSType type;
  const char* meaning;
};

// The atoms of the three components' settings, and the compression
// component's record types beside them.
constexpr Known kKnown[] = {
    {lumora::FourCharCode("VRWe"), "the Flattener's settings"},
    {lumora::FourCharCode("PRes"), "preview size: 4 quarter, 2 half"},
    {lumora::FourCharCode("ISpe"), "preview image file"},
    {lumora::FourCharCode("Prev"), "create a preview (1) or not (0)"},
    {lumora::FourCharCode("IPre"), "import the preview image (1) or render it (0)"},
    {lumora::FourCharCode("Blur"), "blur the preview (1) or not (0)"},
    {lumora::FourCharCode("VRSp"), "the Splitter's settings"},
    {lumora::FourCharCode("Ghtm"), "write HTML embed tags"},
    {lumora::FourCharCode("Owfi"), "overwrite files with matching names"},
    {lumora::FourCharCode("Usef"), "pass each node through the Flattener"},
    {lumora::FourCharCode("Shco"), "show the controller in the plug-in"},
    {lumora::FourCharCode("Tgtm"), "link target \"myself\""},
    {lumora::FourCharCode("bsiz"), "block size: 1 .. 4 for 1 x 1 .. 7 x 7 views"},
    {lumora::FourCharCode("tsiz"), "target size in KBytes"},
    {lumora::FourCharCode("vide"), "image compression settings"},
    {lumora::FourCharCode("sptl"), "spatial compression"},
    {lumora::FourCharCode("tprl"), "temporal compression"},
    {lumora::FourCharCode("drat"), "data rate"},
};

// Null for a type outside the table; the caller then leaves the meaning column off.
const char* MeaningOf(OSType type) {
  for (const Known& k : kKnown)
    if (k.type == type) return k.meaning;
  return nullptr;
}

// Holds at most four bytes: with a larger n the first ones would be shifted out. The result is
// unsigned, so callers cast where a field is signed: FF FF gives 65535, and -1 after the cast to
// int16_t.
std::uint32_t BigEndian(const std::uint8_t* p, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// 'tsiz' holds the byte-reversed whole number of KBytes as a float in the
// host's order.
std::string TargetSizeText(const std::uint8_t* p) {
  float stored = 0;
  std::memcpy(&stored, p, 4);
  // Converting a float outside the int32_t range is undefined, so such values, infinities and NaN
  // are turned away before the cast.
  if (!std::isfinite(stored) || std::fabs(stored) >= 2147483648.0f) return "(not a number)";
  // Goes through the signed type because a reversed number with its top bit set is stored as a
  // negative float, which can't be converted straight to unsigned.
  const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(stored));
  // Example: 500 is 0x000001F4, reversed 0xF4010000, stored as -201261056.0; swapping the four
  // bytes back gives 500.
  const std::uint32_t kb = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  return kb ? std::to_string(kb) + " KBytes" : "0 (none chosen)";
}

// The size tests guard the fixed offsets read below. A known type with another size falls through
// to the plain number or hex forms.
std::string DataText(OSType type, const std::vector<std::uint8_t>& data) {
  const std::uint8_t* p = data.data();
  if (type == lumora::FourCharCode("tsiz") && data.size() == 4) return TargetSizeText(p);
  // The compression component's records, big-endian like the rest.
  if (type == lumora::FourCharCode("sptl") && data.size() == 14)
    return "codec '" + FourCharText(BigEndian(p, 4)) + "', component " +
           std::to_string(BigEndian(p + 4, 4)) + ", depth " +
           std::to_string(static_cast<std::int16_t>(BigEndian(p + 8, 2))) + ", quality " +
           std::to_string(BigEndian(p + 10, 4));
  if (type == lumora::FourCharCode("tprl") && data.size() == 12) {
    char rate[32];
    // The rate is 16.16 fixed point: 0x001E0000 / 65536 prints as 30.
    std::snprintf(rate, sizeof rate, "%g", BigEndian(p + 4, 4) / 65536.0);
    return "quality " + std::to_string(BigEndian(p, 4)) + ", frame rate " + rate +
           ", key frame rate " + std::to_string(static_cast<std::int32_t>(BigEndian(p + 8, 4)));
  }
  if (type == lumora::FourCharCode("drat") && data.size() == 16)
    return std::to_string(BigEndian(p, 4)) + " bytes/s, frame duration " +
           std::to_string(BigEndian(p + 4, 4)) + ", minimum qualities " +
           std::to_string(BigEndian(p + 8, 4)) + " and " + std::to_string(BigEndian(p + 12, 4));
  if (type == lumora::FourCharCode("ISpe") && data.size() == 262) {
    // Byte 6 is a length of at most 255 and the text starts at byte 7, so it ends within the 262
    // bytes.
    const std::size_t length = p[6];
    return length ? "\"" + std::string(reinterpret_cast<const char*>(p + 7), length) + "\""
                  : "none";
  }
  switch (data.size()) {
    case 1:
      return std::to_string(p[0]);
    case 2:
      return std::to_string(static_cast<std::int16_t>(BigEndian(p, 2)));
    case 4:
      return std::to_string(BigEndian(p, 4));
    default:
      break;
  }
  std::string text = std::to_string(data.size()) + " bytes";
  if (data.empty()) return text;
  text += ":";
  // Longer data shows its first 16 bytes, then " ...".
  for (std::size_t i = 0; i < data.size() && i < 16; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02x", p[i]);
    text += hex;
  }
  return text + (data.size() > 16 ? " ..." : "");
}

void DescribeChildren(AtomContainer c, AtomRef parent, int depth, std::string* out) {
  const std::int32_t count = host::CountChildAtoms(c, parent, 0);
  // Child indexes start at 1, so the loop includes count itself.
  for (std::int32_t i = 1; i <= count; ++i) {
    lumora::AtomId id = 0;
    const AtomRef atom = host::FindChildAtomByIndex(c, parent, 0, i, &id);
    OSType type = 0;
    if (!atom || host::GetAtomTypeAndId(c, atom, &type, &id) != 0) continue;
    std::string line(std::size_t(2 * depth), ' ');
    line += "'" + FourCharText(type) + "' " + std::to_string(id);
    const std::int32_t children = host::CountChildAtoms(c, atom, 0);
    std::int32_t size = 0;
    lumora::Ptr data = nullptr;
    // Data is read only from atoms without children; one whose data can't be fetched still gets
    // its line.
    if (children == 0 && host::GetAtomDataPointer(c, atom, &size, &data) == 0 && size >= 0) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
      line += ": " + DataText(type, std::vector<std::uint8_t>(bytes, bytes + size));
    }
    if (const char* meaning = MeaningOf(type)) {
      // Pads short lines so the meanings line up; a longer line just gets the two spaces.
      if (line.size() < 40) line.resize(40, ' ');
      line += std::string("  ") + meaning;
    }
    *out += line + "\n";
    if (children > 0) DescribeChildren(c, atom, depth + 1, out);
  }
}

}  // namespace

std::string DescribeSettings(AtomContainer settings) {
  std::string out =
      "settings container, " + std::to_string(host::GetHandleBlockSize(settings)) + " bytes\n";
  // Depth 1 indents the top-level atoms by two spaces under the heading.
  DescribeChildren(settings, lumora::kParentIsContainer, 1, &out);
  return out;
}

}  // namespace app
