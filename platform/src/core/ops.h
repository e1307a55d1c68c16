// Declarations of every host operation's implementation, from the one list.
// Each family defines its operations in namespace lumora::platform::ops with
// exactly these signatures.
#pragma once

#include <lumora/component_call.h>
#include <lumora/dialogs.h>
#include <lumora/imaging_types.h>
#include <lumora/types.h>

namespace lumora::platform::ops {
#define LUMORA_OP(group, routine, name, ret, params) ret name params;
#include <lumora/operations.def>
#undef LUMORA_OP
}  // namespace lumora::platform::ops
