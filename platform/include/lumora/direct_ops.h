// The host operations for a program linked with the platform library
// itself (vrexport, and tests that go through the dispatcher): the typed
// wrappers a plug-in uses, calling the platform's dispatcher directly, so
// that a call sees everything the dispatcher does around an operation.
#pragma once

#include <lumora/component_call.h>
#include <lumora/data_handler.h>
#include <lumora/dialogs.h>
#include <lumora/host_call.h>
#include <lumora/imaging_types.h>
#include <lumora/result_codes.h>
#include <lumora/types.h>

#include <cstdint>

namespace lumora::direct {

struct DispatcherCaller {
  static Word Call(std::uint32_t selector, std::uint32_t argc, const Word* args) {
    return theLumoraDispatcher(selector, argc, args);
  }
  static bool Bound() { return true; }
};

namespace host {
using namespace ::lumora;
#define LUMORA_OP(group, routine, name, ret, params)                                \
  inline constexpr ::lumora::HostOp<::lumora::direct::DispatcherCaller,             \
                                    ::lumora::Selector(group, routine), ret params> \
      name{};
#include <lumora/operations.def>
#undef LUMORA_OP
}  // namespace host

}  // namespace lumora::direct
