// The final file of one node: the node movie in its temporary file written
// as a self-contained movie, through the Flattener component or the host's
// flatten operation, and the temporary file deleted.
#pragma once

#include <lumora/types.h>

#include <string>

namespace vrx::model {
class MovieObject;
}

namespace vrx::splitter {

struct NodeExportSettings {
  bool overwriteFiles;
  bool useFlattener;
  lumora::Component flattener;              // null when none was found
  lumora::AtomContainer flattenerSettings;  // null = the Flattener's defaults
  const lumora::FileSpec* sourceFile;       // the source movie's own file, null when none
};

// temporary is the stored and closed node movie. The final file takes
// finalName in the temporary file's folder; the source movie's own file is
// refused as the final file (the bad-argument code), since replacing it
// would destroy the material of this node and the next before it is read.
// Throws ResultCode; the temporary file is gone on every path.
void ExportNodeMovie(model::MovieObject& temporary, const std::string& finalName,
                     const NodeExportSettings& settings);

}  // namespace vrx::splitter
