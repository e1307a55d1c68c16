// The split: one single-node movie file per node of a multi-node movie, its
// links turned into URLs naming the other nodes' files, and optionally an
// HTML file of embed tags.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace vrx::splitter {

struct SplitSettings {
  lumora::ProcAddress progressProc;  // null = none
  lumora::Word progressRefCon;
  bool generateHtml;
  bool overwriteFiles;
  lumora::Component flattener;  // null when none was found
  bool useFlattener;
  lumora::AtomContainer flattenerSettings;  // null = the Flattener's defaults
  bool showController;
  bool targetMyself;
};

// output gives the folder and the stem of the names; it is never written.
// Returns 0 on completion; failures are thrown as ResultCode.
std::int16_t Split(lumora::Movie movie, const lumora::FileSpec& output,
                   const SplitSettings& settings);

}  // namespace vrx::splitter
