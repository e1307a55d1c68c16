/*
 * Finds H.264 units between start codes and repacks them for containers that store lengths
 * instead. Both public converters work on views from SplitUnits, which point into the caller's
 * buffer, so the input must not be a view of the output vector they clear.
 */
#include "codecs/h264_stream.h"

namespace lumora::platform::codecs {
namespace {

using Unit = std::span<const std::uint8_t>;

// Bytes before the first start code are dropped, and input without one yields no units. In 00 00
// 00 01 67 the match is at index 1, so the unit starts at 4; the extra leading zero is trimmed
// from any unit before it. Adjacent start codes give empty units, which callers skip before
// reading u[0].
std::vector<Unit> SplitUnits(std::span<const std::uint8_t> b) {
  std::vector<Unit> units;
  std::size_t i = 0, start = std::size_t(-1);
  const std::size_t n = b.size();
  while (i + 3 <= n) {
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
      if (start != std::size_t(-1)) {
        std::size_t end = i;
        while (end > start && b[end - 1] == 0) --end;  // the zero of a 4-byte start code
        units.push_back(b.subspan(start, end - start));
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  if (start != std::size_t(-1) && start < n) units.push_back(b.subspan(start));
  return units;
}

void PutBE(std::vector<std::uint8_t>* out, std::uint32_t v, int bytes) {
  for (int k = bytes - 1; k >= 0; --k) out->push_back(std::uint8_t(v >> (8 * k)));
}

}  // namespace

bool IsAnnexB(std::span<const std::uint8_t> b) {
  return (b.size() >= 3 && b[0] == 0 && b[1] == 0 && b[2] == 1) ||
         (b.size() >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 1);
}

void AnnexBToLengthPrefixed(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>* out) {
  out->clear();
  for (Unit u : SplitUnits(bytes)) {
    if (u.empty()) continue;
    // For example, 00 00 01 65 88 becomes 00 00 00 02 65 88.
    PutBE(out, static_cast<std::uint32_t>(u.size()), 4);
    out->insert(out->end(), u.begin(), u.end());
  }
}

bool MakeAvcConfiguration(std::span<const std::uint8_t> annexB, std::vector<std::uint8_t>* out) {
  std::vector<Unit> sps, pps;
  for (Unit u : SplitUnits(annexB)) {
    if (u.empty()) continue;
    const int type = u[0] & 0x1F;
    if (type == 7) sps.push_back(u);
    if (type == 8) pps.push_back(u);
  }
  // Bytes 1 to 3 of the first sequence set are copied below, hence the minimum of 4. On failure
  // the output is untouched.
  if (sps.empty() || pps.empty() || sps[0].size() < 4) return false;
  out->clear();
  out->push_back(1);          // configuration version
  out->push_back(sps[0][1]);  // profile
  out->push_back(sps[0][2]);  // compatibility
  out->push_back(sps[0][3]);  // level
  out->push_back(0xFF);       // 4-byte lengths
  // The count sits in the low five bits under three set bits: one set gives 0xE1.
  out->push_back(static_cast<std::uint8_t>(0xE0 | (sps.size() & 0x1F)));
  for (Unit u : sps) {
    PutBE(out, static_cast<std::uint32_t>(u.size()), 2);
    out->insert(out->end(), u.begin(), u.end());
  }
  out->push_back(static_cast<std::uint8_t>(pps.size()));
  for (Unit u : pps) {
    PutBE(out, static_cast<std::uint32_t>(u.size()), 2);
    out->insert(out->end(), u.begin(), u.end());
  }
  return true;
}

}  // namespace lumora::platform::codecs
