// Ticks: sixtieths of a second since the platform started.
#include <chrono>
#include <thread>

#include "core/ops.h"

namespace lumora::platform::ops {
namespace {

using Clock = std::chrono::steady_clock;
using Tick = std::chrono::duration<std::int64_t, std::ratio<1, 60>>;

// Taken when the platform is loaded.
const Clock::time_point kStart = Clock::now();

}  // namespace

std::uint32_t TickCount() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<Tick>(Clock::now() - kStart).count());
}

void WaitTicks(std::uint32_t ticks, std::uint32_t* final) {
  std::this_thread::sleep_for(Tick(ticks));
  if (final) *final = TickCount();
}

}  // namespace lumora::platform::ops
