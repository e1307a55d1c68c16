// Reading an atom container that came from a file: checked whole when it is
// opened, then found into by type, ID and index.
#pragma once

#include <lumora/types.h>

#include "vrmake/be_bytes.h"

namespace app::vrinfo {

class AtomReader {
 public:
  AtomReader() = default;
  ~AtomReader();
  AtomReader(const AtomReader&) = delete;
  AtomReader& operator=(const AtomReader&) = delete;

  // 0, or why the bytes are no atom container.
  std::int32_t Open(const vr::Bytes& bytes);
  lumora::AtomRef Find(lumora::AtomRef parent, lumora::AtomType type, lumora::AtomId id) const;
  lumora::AtomRef FindByIndex(lumora::AtomRef parent, lumora::AtomType type, std::int32_t index,
                              lumora::AtomId* id) const;
  std::int32_t Count(lumora::AtomRef parent, lumora::AtomType type) const;
  // A leaf's data; empty for an atom with children.
  vr::Bytes Data(lumora::AtomRef atom) const;

 private:
  lumora::AtomContainer container_ = nullptr;
};

}  // namespace app::vrinfo
