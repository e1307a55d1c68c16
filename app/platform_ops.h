// The host operations as vrexport calls them: the same typed wrappers as the
// plug-in's, calling the platform's dispatcher directly (vrexport links it).
#pragma once

#include <lumora/component_call.h>
#include <lumora/dialogs.h>
#include <lumora/imaging_types.h>
#include <lumora/host_call.h>
#include <lumora/result_codes.h>
#include <lumora/types.h>

namespace app {

struct DirectCaller {
  static lumora::Word Call(std::uint32_t selector, std::uint32_t argc, const lumora::Word* args) {
    return theLumoraDispatcher(selector, argc, args);
  }
  static bool Bound() { return true; }
};

namespace host {
using namespace ::lumora;
#define LUMORA_OP(group, routine, name, ret, params) \
  inline constexpr ::lumora::HostOp<DirectCaller, ::lumora::Selector(group, routine), ret params> name{};
#include <lumora/operations.def>
#undef LUMORA_OP
}  // namespace host

}  // namespace app
