// Atom containers from outside bytes: every entry must refuse a damaged one
// with a code, and on a valid one every atom must be reachable and readable,
// and an insertion followed by its removal must give back the same bytes.
#include <lumora/result_codes.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ops.h"

namespace ops = lumora::platform::ops;
using lumora::AtomContainer;
using lumora::AtomRef;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<std::uint8_t> BytesOf(AtomContainer c) {
  const auto n = ops::GetHandleBlockSize(c);
  return {reinterpret_cast<std::uint8_t*>(*c), reinterpret_cast<std::uint8_t*>(*c) + n};
}

// Visits every atom under parent, reading all data, down to a bounded depth.
void Walk(AtomContainer c, AtomRef parent, int depth, unsigned* sum) {
  const std::int32_t count = ops::CountChildAtoms(c, parent, 0);
  Check(count >= 0);
  for (std::int32_t i = 1; i <= count; ++i) {
    lumora::AtomId id = 0;
    const AtomRef atom = ops::FindChildAtomByIndex(c, parent, 0, i, &id);
    Check(atom != 0);
    lumora::AtomType type = 0;
    lumora::AtomId sameId = 0;
    Check(ops::GetAtomTypeAndId(c, atom, &type, &sameId) == 0 && sameId == id);
    Check(ops::FindChildAtomById(c, parent, type, id) != 0);
    std::int32_t size = -1;
    lumora::Ptr data = nullptr;
    if (ops::GetAtomDataPointer(c, atom, &size, &data) == 0) {
      Check(size >= 0 && data >= *c && data + size <= *c + ops::GetHandleBlockSize(c));
      for (std::int32_t k = 0; k < size; ++k) *sum += static_cast<std::uint8_t>(data[k]);
      std::uint8_t first[8];
      std::int32_t copied = 0;
      Check(ops::CopyAtomDataOut(c, atom, 1, sizeof first, first, &copied) == 0);
    } else {
      Check(ops::CountChildAtoms(c, atom, 0) > 0);
      if (depth < 64) Walk(c, atom, depth + 1, sum);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The raw bytes in a handle, as a sample read from a file arrives.
  lumora::Handle raw = ops::NewHandleBlock(static_cast<lumora::BlockSize>(size));
  if (!raw) return 0;
  if (size > 0) std::memcpy(*raw, data, size);
  const lumora::OSErr valid = ops::ValidateAtomContainer(raw);
  Check(valid == 0 || valid == lumora::kInvalidAtomContainerErr);
  // Every entry answers a damaged container with a code and leaves it alone.
  ops::FindChildAtomById(raw, 0, 0x68737061, 1);
  ops::InsertChildAtom(raw, 0, 0x75726C20, 1, 0, 2, "ab", nullptr);
  ops::RemoveAtom(raw, 32);
  if (valid != 0) Check(BytesOf(raw) == std::vector<std::uint8_t>(data, data + size));
  ops::DisposeHandleBlock(raw);

  AtomContainer c = nullptr;
  Check(ops::NewAtomContainerFromBytes(data, static_cast<lumora::BlockSize>(size), &c) == valid);
  if (!c) return 0;
  unsigned sum = 0;
  Walk(c, lumora::kParentIsContainer, 0, &sum);

  // An edit and its undo: the container comes back byte for byte.
  const std::vector<std::uint8_t> before = BytesOf(c);
  AtomRef added = 0;
  const AtomRef first = ops::FindChildAtomByIndex(c, 0, 0, 1, nullptr);
  const AtomRef parent = ops::CountChildAtoms(c, first, 0) > 0 ? first : 0;
  if (ops::InsertChildAtom(c, parent, 0x66757A7A, 0, 1, 3, "fuz", &added) == 0) {
    Check(ops::ValidateAtomContainer(c) == 0);
    Check(ops::RemoveAtom(c, added) == 0);
    Check(BytesOf(c) == before);
  }
  ops::DisposeAtomContainer(c);
  [[maybe_unused]] static volatile unsigned sink;
  sink = sum;
  return 0;
}
