#include "memory_policy.h"

#include <cstdlib>  // defines __GLIBC__ where it is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace app {

void SetMemoryPolicy() {
#if defined(__GLIBC__)
  constexpr int kArenaGrowth = 64 << 20;
  mallopt(M_TOP_PAD, kArenaGrowth);
#endif
}

}  // namespace app
