// The host operations as vrexport calls them: the platform's dispatcher
// directly (vrexport links it).
#pragma once

#include <lumora/direct_ops.h>

namespace app {
namespace host = ::lumora::direct::host;
}  // namespace app
