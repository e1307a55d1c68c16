// Fault hooks for tests: LUMORA_FAULT=kind:N[,kind:N...] makes the N-th
// operation of that kind fail (counting from 1) with the code a real failure
// gives. Kinds: write, alloc, codec, open, create. LUMORA_FREE_MEMORY=bytes
// lowers the free memory the platform reports.
#pragma once

#include <cstdint>

namespace lumora::platform {

enum class FaultKind { kWrite, kAlloc, kCodec, kOpen, kCreate, kCount };

// Counts one operation of this kind; true when it is the one that must fail.
bool ShouldFail(FaultKind kind);

// Makes the n-th operation of this kind from now on fail (0 disarms), as if
// LUMORA_FAULT had said so; for tests inside one process.
void ArmFault(FaultKind kind, long n);

// Whether a failure of this kind is still to come: work that would count
// operations of the kind on other threads must then run on the caller's.
bool FaultArmed(FaultKind kind);

// Free memory to report instead of the real figure, or -1 for none.
std::int64_t ReportedFreeMemoryOverride();
void SetReportedFreeMemoryOverride(std::int64_t bytes);

}  // namespace lumora::platform
