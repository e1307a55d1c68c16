// Word-convention adapters of typed request handlers.
//
// The host's _CallComponentFunctionWithStorage calls a handler as
// ComponentResult(Word storage, Word param...). Handlers are written with
// their real parameter types; HandlerEntry generates, for each, a function of
// exactly that word signature which converts the words and calls it, so that
// no function is ever called through a pointer of another type.
#pragma once

#include <lumora/component_call.h>
#include <lumora/types.h>
#include <lumora/words.h>

#include <cstdint>

#include "frame/selector_table.h"

namespace vrx::frame {

template <class T>
using WordFor = lumora::Word;

template <class Fn>
struct HandlerAdapter;

template <class... A>
struct HandlerAdapter<lumora::ComponentResult (*)(A...)> {
  static constexpr int kArgumentCount = sizeof...(A);

  template <lumora::ComponentResult (*Fn)(A...)>
  static lumora::ComponentResult Call(WordFor<A>... words) {
    return Fn(lumora::FromWord<A>(words)...);
  }
};

// The selector entry of a handler with its layout word. The layout must
// describe as many arguments as the handler takes (storage included).
template <auto Fn, std::uint32_t Layout>
SelectorEntry HandlerEntry() {
  using Adapter = HandlerAdapter<decltype(Fn)>;
  static_assert(lumora::LayoutArgumentCount(Layout) == Adapter::kArgumentCount,
                "the layout word does not match the handler's parameters");
  static_assert(Adapter::kArgumentCount >= 1, "a handler takes the instance storage first");
  return SelectorEntry{reinterpret_cast<lumora::ComponentFunction>(&Adapter::template Call<Fn>), 0,
                       Layout};
}

// Parameter-layout words: storage first, then one 4-byte code per argument
// (a 2-byte code for a 16-bit value); every handler returns 4 bytes.
inline constexpr std::uint32_t kLayoutStorageOnly = 0x0F0;
inline constexpr std::uint32_t kLayoutShort = 0x2F0;
inline constexpr std::uint32_t kLayoutOne = 0x3F0;
inline constexpr std::uint32_t kLayoutTwo = 0xFF0;
inline constexpr std::uint32_t kLayoutThree = 0x3FF0;
inline constexpr std::uint32_t kLayoutFive = 0x3FFF0;
inline constexpr std::uint32_t kLayoutSix = 0xFFFF0;

}  // namespace vrx::frame
