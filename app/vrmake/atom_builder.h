// An atom container being built through the platform's atom operations,
// disposed with the object.
#pragma once

#include <lumora/types.h>

#include "vrmake/be_bytes.h"

namespace app::vr {

class AtomBuilder {
 public:
  AtomBuilder();
  ~AtomBuilder();
  AtomBuilder(const AtomBuilder&) = delete;
  AtomBuilder& operator=(const AtomBuilder&) = delete;

  // Inserts a child of `parent` (kParentIsContainer for the root) at the end
  // of its type; returns the new atom.
  lumora::AtomRef Add(lumora::AtomRef parent, lumora::AtomType type, lumora::AtomId id,
                      const Bytes& data = {});
  // Finds a child by type and ID (0 when there is none).
  lumora::AtomRef Find(lumora::AtomRef parent, lumora::AtomType type, lumora::AtomId id) const;
  // The container's bytes in their standard layout.
  Bytes bytes() const;

 private:
  lumora::AtomContainer container_ = nullptr;
};

}  // namespace app::vr
