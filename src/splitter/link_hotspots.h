// Link hotspots of one node turned into URL hotspots that name the target
// node's file, in the node information container.
#pragma once

#include <lumora/types.h>

#include <string>

namespace vrx::splitter {

// The URL text for a link to targetNodeId with the destination view of
// the link atom (validFlags bit 0 pan, bit 1 tilt, bit 2 field of view).
std::string LinkUrl(const std::string& leafStem, std::uint32_t targetNodeId,
                    std::uint32_t validFlags, float pan, float tilt, float fieldOfView,
                    bool targetMyself);

// Rewrites every 'link' hotspot of the container in place. Throws ResultCode.
void RewriteLinkHotspots(lumora::AtomContainer info, const std::string& leafStem,
                         bool targetMyself);

}  // namespace vrx::splitter
