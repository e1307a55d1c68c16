// Paths from the command line as the platform's FileSpecs.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <string>

namespace app {

// Fills `spec` for a path; returns 0, or the platform's code (no such
// directory, bad name). A missing file itself is not an error here.
std::int32_t FileSpecForPath(const std::string& path, lumora::FileSpec* spec);

}  // namespace app
