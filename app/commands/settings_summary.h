// A settings container as text: every atom with its type, id and data, the
// components' own settings named, small numbers read as the components store
// them (big-endian).
#pragma once

#include <lumora/types.h>

#include <string>

namespace app {

std::string DescribeSettings(lumora::AtomContainer settings);

}  // namespace app
