/*
 * Walks a movie file's top-level atoms by their headers alone, seeking past the contents, to tell
 * whether the movie atom precedes the media data.
 */
#include "movie_info/file_layout.h"

#include <fstream>

namespace app {
namespace {

constexpr std::size_t kMostAtoms = 4096;

// Big-endian: bytes 00 00 01 10 give 272.
std::uint64_t Big(const unsigned char* p, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

}  // namespace

bool FileLayout::MovieFirst() const {
  for (const TopLevelAtom& a : atoms) {
    if (a.type == lumora::FourCharCode("moov")) return true;
    // An 'mdat' no longer than its header holds no data and does not count.
    const std::uint64_t header = a.size > 0xFFFFFFFFu ? 16 : 8;
    if (a.type == lumora::FourCharCode("mdat") && a.size > header) return false;
  }
  return false;
}

FileLayout ReadFileLayout(const std::string& path) {
  FileLayout layout;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return layout;
  const auto end = static_cast<std::uint64_t>(in.tellg());
  std::uint64_t at = 0;
  while (at + 8 <= end && layout.atoms.size() < kMostAtoms) {
    unsigned char head[16];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(head), 8)) break;
    TopLevelAtom a;
    a.offset = at;
    a.type = static_cast<lumora::OSType>(Big(head + 4, 4));
    a.size = Big(head, 4);
    // Size 1 means the real size is in the next 8 bytes; size 0 means up to the end of the file.
    if (a.size == 1) {
      if (at + 16 > end || !in.read(reinterpret_cast<char*>(head + 8), 8)) break;
      a.size = Big(head + 8, 8);
      if (a.size < 16) break;
    } else if (a.size == 0) {
      a.size = end - at;
    } else if (a.size < 8) {
      break;
    }
    // Subtracting avoids the overflow that at + a.size could have.
    if (a.size > end - at) break;
    layout.atoms.push_back(a);
    at += a.size;
  }
  layout.complete = at == end;
  return layout;
}

}  // namespace app
