// The host operations as a component reaches them: the typed wrappers pack
// the arguments into words and the platform's dispatcher unpacks them, so a
// test through these sees everything the dispatcher does around an
// operation.
#pragma once

#include <lumora/component_call.h>
#include <lumora/data_handler.h>
#include <lumora/dialogs.h>
#include <lumora/host_call.h>
#include <lumora/imaging_types.h>
#include <lumora/types.h>

#include <cstdint>

namespace testing_support {

struct DispatcherCaller {
  static lumora::Word Call(std::uint32_t selector, std::uint32_t argc, const lumora::Word* args) {
    return theLumoraDispatcher(selector, argc, args);
  }
  static bool Bound() { return true; }
};

namespace host {
using namespace ::lumora;
#define LUMORA_OP(group, routine, name, ret, params)                                      \
  inline constexpr ::lumora::HostOp<DispatcherCaller, ::lumora::Selector(group, routine), \
                                    ret params>                                           \
      name{};
#include <lumora/operations.def>
#undef LUMORA_OP
}  // namespace host

}  // namespace testing_support
