/*
 * Keeps, for each kind of operation, a limit and a running count, and reports the one operation
 * whose count meets its limit. The limits come from the environment on first use, and ArmFault can
 * replace one later. The counts are shared by all threads, so the functions that use them hold one
 * mutex.
 */
#include "core/faults.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace lumora::platform {
namespace {

struct FaultState {
  std::array<long, static_cast<int>(FaultKind::kCount)> failAt{};
  std::array<long, static_cast<int>(FaultKind::kCount)> seen{};
  std::int64_t freeMemory = -1;

  FaultState() {
    if (const char* mem = std::getenv("LUMORA_FREE_MEMORY")) freeMemory = std::atoll(mem);
    const char* spec = std::getenv("LUMORA_FAULT");
    if (!spec) return;
    // The names must stay in the order of FaultKind, as the index found here is the index into
    // failAt. With "write:3,open:1" the third write and the first open fail; an item with no colon
    // or an unknown name is passed over.
    static constexpr const char* kNames[] = {"write", "alloc", "codec", "open", "create"};
    std::string all(spec);
    std::size_t pos = 0;
    while (pos < all.size()) {
      std::size_t end = all.find(',', pos);
      if (end == std::string::npos) end = all.size();
      std::string item = all.substr(pos, end - pos);
      std::size_t colon = item.find(':');
      if (colon != std::string::npos) {
        std::string name = item.substr(0, colon);
        long n = std::atol(item.c_str() + colon + 1);
        for (int k = 0; k < static_cast<int>(FaultKind::kCount); ++k)
          if (name == kNames[k]) failAt[k] = n;
      }
      pos = end + 1;
    }
  }
};

FaultState& State() {
  static FaultState state;
  return state;
}

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

}  // namespace

bool ShouldFail(FaultKind kind) {
  std::lock_guard<std::mutex> guard(Lock());
  auto& s = State();
  const int k = static_cast<int>(kind);
  if (s.failAt[k] <= 0) return false;
  // The count runs on past the limit, so a limit of 2 gives false, true, false: one failure, not a
  // lasting one.
  return ++s.seen[k] == s.failAt[k];
}

bool FaultArmed(FaultKind kind) {
  std::lock_guard<std::mutex> guard(Lock());
  auto& s = State();
  const int k = static_cast<int>(kind);
  return s.failAt[k] > 0 && s.seen[k] < s.failAt[k];
}

void ArmFault(FaultKind kind, long n) {
  std::lock_guard<std::mutex> guard(Lock());
  auto& s = State();
  const int k = static_cast<int>(kind);
  s.failAt[k] = n > 0 ? n : 0;
  s.seen[k] = 0;
}

std::int64_t ReportedFreeMemoryOverride() {
  return State().freeMemory;
}

void SetReportedFreeMemoryOverride(std::int64_t bytes) {
  State().freeMemory = bytes;
}

}  // namespace lumora::platform
