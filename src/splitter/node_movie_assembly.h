// One node of a multi-node movie as a single-node movie: the world
// description reduced to that node, and the node movie built in the node's
// temporary file from the node's own samples and media.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace vrx::model {
class MovieObject;
class SampleRecord;
class TrackObject;
}  // namespace vrx::model

namespace vrx::splitter {

// The tracks of the source movie a node is taken from.
struct SourceTracks {
  model::MovieObject* movie;
  model::TrackObject* world;  // 'orvi'
  model::TrackObject* node;   // the 'obje' or 'pano' track of this node
};

struct NodeSize {
  lumora::Fixed width = 0;
  lumora::Fixed height = 0;
};

// Rewrites the loaded description of the node information sample so that
// its world names only nodeId, located in a node track of nodeType. Never
// throws: when something cannot be made the description stays as it is.
void ReduceWorld(model::SampleRecord& info, std::uint32_t nodeId, lumora::OSType nodeType);

// Builds the node movie in nodeMovie's file (which it creates), stores and
// closes it. node and info are loaded; info's data is what the node movie's
// node information sample holds. Throws ResultCode.
NodeSize AssembleNodeMovie(const SourceTracks& source, model::SampleRecord& node,
                           model::SampleRecord& info, lumora::OSType nodeType,
                           model::MovieObject& nodeMovie, bool showController);

}  // namespace vrx::splitter
