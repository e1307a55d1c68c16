// String lists that belong to the host but are asked for in a component's
// name: the short type names of export components (list -19174, item 11),
// for the platform's own exporter and for plug-in exporters alike.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace lumora::platform::exporter {

// The host's string `index` of list `listId` for a component of this
// description, or null when the host has none.
const char* HostStringItem(const ComponentDescription& component, std::int16_t listId,
                           std::int16_t index);

}  // namespace lumora::platform::exporter
