// Looking for a condition for a short while before sleeping on it. A thread
// woken from sleep starts some tenths of a millisecond late on a busy or
// virtual machine, longer than much of the work the platform hands between
// threads (a band of a preview, a sample read from the page cache). Where
// the condition is about to hold, a thread looks at it for a bounded time
// first, and sleeps only if it still does not.
#pragma once

#include <chrono>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumora::platform {

inline constexpr auto kLookBeforeSleeping = std::chrono::microseconds(300);

// Looks at `ready` until it is true or the time is up; whether it is.
template <class Ready>
bool LookBeforeSleeping(const Ready& ready) {
  const auto until = std::chrono::steady_clock::now() + kLookBeforeSleeping;
  for (int n = 0;; ++n) {
    if (ready()) return true;
    if (n % 64 == 63 && std::chrono::steady_clock::now() >= until) return false;
#if defined(__SSE2__)
    _mm_pause();
#endif
  }
}

}  // namespace lumora::platform
