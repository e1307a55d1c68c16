// Conversion of typed values to and from the words that cross the ABI.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <lumora/types.h>

namespace lumora {

// T's kind is settled at compile time, so an unused branch is never instantiated and needs no cast
// that would fail for T. FromWord with the same T undoes the conversion.
template <class T>
Word ToWord(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<Word>(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? 1 : 0;
  } else if constexpr (std::is_enum_v<T>) {
    return ToWord(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    static_assert(sizeof(double) == sizeof(Word), "doubles travel as one word");
    // A float is widened first, so the word holds a double's bits for either type and FromWord
    // must read it as a double before narrowing.
    return std::bit_cast<Word>(static_cast<double>(value));
  } else if constexpr (std::is_signed_v<T>) {
    // The sign is extended over the whole word: an OSErr of -50 becomes 0xFFFFFFFFFFFFFFCE.
    return static_cast<Word>(static_cast<std::intptr_t>(value));
  } else {
    static_assert(std::is_integral_v<T>, "only integers, pointers and doubles cross the ABI");
    return static_cast<Word>(value);
  }
}

template <class T>
T FromWord(Word word) {
  if constexpr (std::is_void_v<T>) {
    return;
  } else if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(word);
  } else if constexpr (std::is_same_v<T, bool>) {
    return word != 0;
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(FromWord<std::underlying_type_t<T>>(word));
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(std::bit_cast<double>(word));
  } else {
    // Narrowing keeps the low bits, so that word read as an OSErr gives -50 again.
    return static_cast<T>(word);
  }
}

}  // namespace lumora
