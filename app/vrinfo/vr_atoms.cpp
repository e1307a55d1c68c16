/*
 * Wraps a platform atom container so that lookups need no error handling. Open has to come first;
 * until a container is set, lookups answer 0 and Data gives no bytes. The destructor disposes of
 * the container.
 */
#include "vrinfo/vr_atoms.h"

#include <lumora/result_codes.h>

#include "platform_ops.h"

namespace app::vrinfo {

AtomReader::~AtomReader() {
  host::DisposeAtomContainer(container_);
}

std::int32_t AtomReader::Open(const vr::Bytes& bytes) {
  if (bytes.empty()) return lumora::kInvalidAtomContainerErr;
  return host::NewAtomContainerFromBytes(bytes.data(), lumora::BlockSize(bytes.size()),
                                         &container_);
}

lumora::AtomRef AtomReader::Find(lumora::AtomRef parent, lumora::AtomType type,
                                 lumora::AtomId id) const {
  return container_ ? host::FindChildAtomById(container_, parent, type, id) : 0;
}

lumora::AtomRef AtomReader::FindByIndex(lumora::AtomRef parent, lumora::AtomType type,
                                        std::int32_t index, lumora::AtomId* id) const {
  return container_ ? host::FindChildAtomByIndex(container_, parent, type, index, id) : 0;
}

std::int32_t AtomReader::Count(lumora::AtomRef parent, lumora::AtomType type) const {
  return container_ ? host::CountChildAtoms(container_, parent, type) : 0;
}

// Returns a copy, so the bytes do not depend on the container's own pointer. Atom 0, which the
// finders give without a container, yields empty bytes, so a lookup can be passed straight in.
vr::Bytes AtomReader::Data(lumora::AtomRef atom) const {
  std::int32_t size = 0;
  lumora::Ptr p = nullptr;
  if (!container_ || !atom || host::GetAtomDataPointer(container_, atom, &size, &p) != 0 || !p ||
      size <= 0)
    return {};
  return vr::Bytes(reinterpret_cast<std::uint8_t*>(p), reinterpret_cast<std::uint8_t*>(p) + size);
}

}  // namespace app::vrinfo
