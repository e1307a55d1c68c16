// The host operations as a component reaches them, through the platform's
// dispatcher, for tests of what the dispatcher does around an operation.
#pragma once

#include <lumora/direct_ops.h>

namespace testing_support {
namespace host = ::lumora::direct::host;
}  // namespace testing_support
