// The resources the plug-in library carries in its appended fork: the
// registration records of the three components, their names and
// descriptions, their dialogs and the strings and text they read.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "resources/byte_writer.h"

namespace vrx::resources {

struct ResourceDefinition {
  lumora::OSType type;
  std::int16_t id;
  std::optional<std::string> name;  // in the Roman set; none = unnamed
  Bytes data;
};

// Resource ids of the three components.
inline constexpr std::int16_t kFlattenerResourceId = -19550;
inline constexpr std::int16_t kSplitterResourceId = -19560;
inline constexpr std::int16_t kObjectCompressorResourceId = -19570;
inline constexpr std::int16_t kBlockSizeControlId = 400;

// Every resource, in fork order: types in a fixed order, ids within a type
// in the order the components are listed.
std::vector<ResourceDefinition> ComponentResources();

}  // namespace vrx::resources
