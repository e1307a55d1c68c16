// Writes resources as a classic resource fork and wraps a fork in the area
// that is appended to a component library.
#pragma once

#include <cstdint>
#include <vector>

#include "resources/byte_writer.h"
#include "resources/resource_data.h"

namespace vrx::resources {

// The fork: header, data area from offset 0x100, map. Resources of one type
// must be adjacent in the list; types keep their first appearance's order.
// Throws std::invalid_argument when the resources cannot be written (a type
// split in two runs, a name over 255 bytes, offsets beyond the format).
Bytes WriteResourceFork(const std::vector<ResourceDefinition>& resources);

// The 4096-byte area placed after an image of imageLength bytes: the fork,
// zero bytes, the fork table and the marker. Throws std::invalid_argument
// when the fork does not fit.
Bytes BuildAppendedArea(const Bytes& fork, std::uint32_t imageLength);

}  // namespace vrx::resources
