// Typed wrappers of the host operations, generated from operations.def.
//
// Include this header, then define the wrappers in a namespace of your own
// with a caller policy:
//
//   namespace mine {
//   #define LUMORA_OP(g, r, name, ret, params)
//     inline constexpr ::lumora::HostOp<MyCaller, ::lumora::Selector(g, r), ret params> name{};
//
// (the two lines of the define joined by a backslash)
//   #include <lumora/operations.def>
//   #undef LUMORA_OP
//   }
//
// A caller policy has `static Word Call(std::uint32_t selector, std::uint32_t argc,
// const Word* args)` and `static bool Bound()`; when it is not bound, the wrapper
// returns -2095 for integer results and null for pointers.
#pragma once

#include <cstdint>

#include <lumora/component_call.h>
#include <lumora/result_codes.h>
#include <lumora/types.h>
#include <lumora/words.h>

namespace lumora {

constexpr std::uint32_t Selector(std::uint32_t group, std::uint32_t routine) {
  return (group << 16) | routine;
}

template <class Caller, std::uint32_t Sel, class Sig>
struct HostOp;

template <class Caller, std::uint32_t Sel, class R, class... A>
struct HostOp<Caller, Sel, R(A...)> {
  static constexpr std::uint32_t selector = Sel;

  R operator()(A... args) const {
    const Word words[sizeof...(A) + 1] = {ToWord<A>(args)..., 0};
    const Word result = Caller::Call(Sel, sizeof...(A), words);
    if constexpr (std::is_void_v<R>) {
      return;
    } else if constexpr (std::is_pointer_v<R>) {
      return Caller::Bound() ? FromWord<R>(result) : nullptr;
    } else {
      return FromWord<R>(result);
    }
  }
};

}  // namespace lumora
