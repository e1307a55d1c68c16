/*
 * Derives the names of a split's files from the output name. DeriveStems filters that name once;
 * NodeFileName and EmbedFileName append their endings to a stem, and SpecInFolder puts a finished
 * name into a folder's FileSpec, which SameFileSpec can compare with another.
 */
#include "splitter/split_names.h"

#include <lumora/result_codes.h>

#include <cstdio>
#include <cstring>

#include "host/result_code.h"

namespace vrx::splitter {
namespace {

// Leaves 8 of the 255 characters for the ending: "_HS.html" and "_001.mov" both take exactly 8. A
// node ID of four digits needs 9, so a full-length stem then exceeds kNameLimit.
constexpr std::size_t kStemLimit = 247;
constexpr std::size_t kNameLimit = 255;

bool KeptAsIs(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

bool EndsInMov(const std::string& s) {
  if (s.size() < 4) return false;
  const char* t = s.c_str() + s.size() - 4;
  return t[0] == '.' && (t[1] == 'm' || t[1] == 'M') && (t[2] == 'o' || t[2] == 'O') &&
         (t[3] == 'v' || t[3] == 'V');
}

}  // namespace

SplitStems DeriveStems(const std::uint8_t* pascalName) {
  const std::string name(reinterpret_cast<const char*>(pascalName + 1), pascalName[0]);
  const std::size_t slash = name.rfind('\\');
  const std::size_t keep = slash == std::string::npos ? 0 : slash + 1;
  std::string stem = name.substr(0, keep);
  // Only the part after the last backslash is filtered: "dir\My Tour!.mov" becomes
  // "dir\My_Tour.mov", then loses ".mov", giving the leaf stem "My_Tour".
  for (std::size_t i = keep; i < name.size(); ++i) {
    const char c = name[i];
    if (KeptAsIs(c))
      stem += c;
    else if (c == ' ')
      stem += '_';
  }
  if (EndsInMov(stem)) stem.resize(stem.size() - 4);
  if (stem.size() > kStemLimit) stem.resize(kStemLimit);
  SplitStems stems;
  stems.outputStem = stem;
  const std::size_t last = stem.rfind('\\');
  stems.leafStem = last == std::string::npos ? stem : stem.substr(last + 1);
  return stems;
}

std::string NodeFileName(const std::string& stem, std::uint32_t nodeId) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "_%03d.mov", static_cast<int>(nodeId));
  return stem + digits;
}

std::string EmbedFileName(const std::string& stem) {
  return stem + "_HS.html";
}

lumora::FileSpec SpecInFolder(const lumora::FileSpec& folder, const std::string& name) {
  if (name.size() > kNameLimit) throw ResultCode{lumora::kBadNameErr};
  lumora::FileSpec spec = folder;
  spec.name[0] = static_cast<std::uint8_t>(name.size());
  std::memcpy(spec.name + 1, name.data(), name.size());
  return spec;
}

bool SameFileSpec(const lumora::FileSpec& a, const lumora::FileSpec& b) {
  // The lengths are compared first, so bytes left behind the name by an earlier, longer one do not
  // count.
  return a.vRefNum == b.vRefNum && a.parID == b.parID && a.name[0] == b.name[0] &&
         std::memcmp(a.name + 1, b.name + 1, a.name[0]) == 0;
}

}  // namespace vrx::splitter
