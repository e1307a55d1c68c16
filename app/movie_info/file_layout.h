// The top-level atoms of a movie file, read from its bytes: whether the
// movie atom comes before the media data (a fast-start file).
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace app {

struct TopLevelAtom {
  lumora::OSType type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;  // to the end of the file for a size of 0
};

struct FileLayout {
  std::vector<TopLevelAtom> atoms;  // up to the first that does not fit the file
  bool complete = false;            // the atoms cover the file exactly
  // The movie atom lies before every 'mdat' with data in it.
  bool MovieFirst() const;
};

// Reads the atom headers of a file (at most a few thousand atoms).
FileLayout ReadFileLayout(const std::string& path);

}  // namespace app
