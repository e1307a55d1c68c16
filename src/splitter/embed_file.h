// The HTML file of EMBED tags written at the end of a split: the comment
// resource, then one tag per node file with its size and hotspots.
#pragma once

#include <lumora/types.h>

#include <string>

namespace vrx::model {
class ElementList;
}

namespace vrx::splitter {

// Text taken from a movie, made safe inside a double-quoted attribute value:
// '&' and '"' become entities, everything else stays as it is.
std::string AttributeText(const std::string& text);

// Writes "<outputStem>_HS.html" in folder's volume and folder, replacing a
// file of that name. nodeFiles holds NodeFileRecords by value. Throws
// ResultCode; a file it could not finish is removed.
void WriteEmbedFile(const lumora::FileSpec& folder, const model::ElementList& nodeFiles,
                    const std::string& outputStem, bool showController);

}  // namespace vrx::splitter
