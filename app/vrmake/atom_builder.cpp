/*
 * Builds an atom container in a platform handle that the constructor creates, Add fills atom by
 * atom and bytes() copies out as it stands at that moment.
 */
#include "vrmake/atom_builder.h"

#include "platform_ops.h"
#include "vrmake/make_error.h"

namespace app::vr {

AtomBuilder::AtomBuilder() {
  Check(host::NewAtomContainer(&container_), "new atom container");
}

AtomBuilder::~AtomBuilder() {
  host::DisposeAtomContainer(container_);
}

lumora::AtomRef AtomBuilder::Add(lumora::AtomRef parent, lumora::AtomType type, lumora::AtomId id,
                                 const Bytes& data) {
  lumora::AtomRef atom = 0;
  // Empty data goes in as size 0 with a null pointer, as for an atom that is to hold children.
  Check(host::InsertChildAtom(container_, parent, type, id, 0, std::int32_t(data.size()),
                              data.empty() ? nullptr : data.data(), &atom),
        "insert atom");
  return atom;
}

lumora::AtomRef AtomBuilder::Find(lumora::AtomRef parent, lumora::AtomType type,
                                  lumora::AtomId id) const {
  return host::FindChildAtomById(container_, parent, type, id);
}

// The result is a copy, so later Add calls do not change it.
Bytes AtomBuilder::bytes() const {
  const auto n = std::size_t(host::GetHandleBlockSize(container_));
  return Bytes(reinterpret_cast<std::uint8_t*>(*container_),
               reinterpret_cast<std::uint8_t*>(*container_) + n);
}

}  // namespace app::vr
