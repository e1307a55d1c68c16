// The names a split gives its files: the stems derived from the name of the
// output file the user chose, the node files "<stem>_<id>.mov" and the
// embed-tag file "<stem>_HS.html".
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <string>

namespace vrx::splitter {

struct SplitStems {
  std::string outputStem;  // the filtered output name without ".mov"
  std::string leafStem;    // outputStem after its last backslash
};

// From a length-prefixed name.
SplitStems DeriveStems(const std::uint8_t* pascalName);

// "%s_%03d.mov" of the stem and the node ID (printed signed).
std::string NodeFileName(const std::string& stem, std::uint32_t nodeId);
// "%s_HS.html" of the stem.
std::string EmbedFileName(const std::string& stem);

// The FileSpec's volume and folder with this name. A name longer than a FileSpec
// holds is refused with the bad-name code rather than cut to another name.
lumora::FileSpec SpecInFolder(const lumora::FileSpec& folder, const std::string& name);

// True when both name the same file: one volume, folder and name.
bool SameFileSpec(const lumora::FileSpec& a, const lumora::FileSpec& b);

}  // namespace vrx::splitter
