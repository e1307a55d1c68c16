// The host operations as the plug-in calls them: typed wrappers generated
// from the platform's one list, reaching the host through the bound
// dispatcher slot. Before binding succeeds, each answers -2095 (null for
// operations that return an object).
#pragma once

#include <lumora/host_call.h>
#include <lumora/dialogs.h>
#include <lumora/imaging_types.h>
#include <lumora/types.h>

#include "host/binding.h"

namespace vrx::host {

using namespace ::lumora;

#define LUMORA_OP(group, routine, name, ret, params) \
  inline constexpr ::lumora::HostOp<BoundCaller, ::lumora::Selector(group, routine), ret params> name{};
#include <lumora/operations.def>
#undef LUMORA_OP

}  // namespace vrx::host
