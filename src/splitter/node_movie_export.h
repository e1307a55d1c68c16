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
};

// temporary is the stored and closed node movie. The final file takes
// finalName in the temporary file's folder. Throws ResultCode; the
// temporary file is gone on every path.
void ExportNodeMovie(model::MovieObject& temporary, const std::string& finalName,
                     const NodeExportSettings& settings);

}  // namespace vrx::splitter
