// A resource fork of several resources written by hand, for dialogs built
// from templates the plug-in does not carry (damaged or unusual ones).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/resources/fork_bytes.h"

namespace dialog_test {

// Writes a resource fork and the dialog data that goes inside it, byte by byte. DialogTemplate,
// ItemList and ControlId make the contents of single resources; ForkOf joins them into a header, a
// data section and a map that finds each one by type and id. A template's item number has to match
// the id of the list resource packed with it.
struct Resource {
  std::string type;  // four characters
  int id;
  fork_test::Bytes data;
};

inline fork_test::Bytes ForkOf(const std::vector<Resource>& resources) {
  fork_test::Be data;
  // Groups resources by type, since the map lists each type once. The second number is the offset
  // of the resource's length word within the data section, so it is taken before that word is
  // appended.
  std::map<std::string, std::vector<std::pair<int, std::uint32_t>>> byType;
  for (const Resource& r : resources) {
    byType[r.type].push_back({r.id, static_cast<std::uint32_t>(data.b.size())});
    data.u32(static_cast<std::uint32_t>(r.data.size()));
    data.b.insert(data.b.end(), r.data.begin(), r.data.end());
  }
  fork_test::Be types, refs;
  // Reference lists are located from the start of the type list: 2 bytes of count plus 8 per type.
  // With two types the first list is at 18; if it holds three 12-byte references, the second is at
  // 54.
  const std::size_t typeListSize = 2 + 8 * byType.size();
  // Counts are stored less one, here, per type and in the item list.
  types.i16(static_cast<int>(byType.size()) - 1);
  for (const auto& [type, entries] : byType) {
    types.text(type).i16(static_cast<int>(entries.size()) - 1);
    types.u16(static_cast<unsigned>(typeListSize + refs.b.size()));
    for (const auto& [id, offset] : entries)
      refs.i16(id).i16(-1).u8(0).u8(offset >> 16).u8((offset >> 8) & 0xFF).u8(offset & 0xFF).u32(0);
  }
  fork_test::Be map;
  for (int i = 0; i < 16; ++i) map.u8(0);
  // The fixed part of the map takes 28 bytes, 16 of them the zeros above. The name list offset
  // points at the map's end, as no resource has a name.
  const auto nameList = static_cast<unsigned>(28 + types.b.size() + refs.b.size());
  map.u32(0).u16(0).u16(0).u16(28).u16(nameList);
  map.b.insert(map.b.end(), types.b.begin(), types.b.end());
  map.b.insert(map.b.end(), refs.b.begin(), refs.b.end());
  fork_test::Be fork;
  const auto dataLength = static_cast<std::uint32_t>(data.b.size());
  fork.u32(16).u32(16 + dataLength).u32(dataLength).u32(static_cast<std::uint32_t>(map.b.size()));
  fork.b.insert(fork.b.end(), data.b.begin(), data.b.end());
  fork.b.insert(fork.b.end(), map.b.begin(), map.b.end());
  return fork.b;
}

// A 'DLOG' of the given size and item list.
inline fork_test::Bytes DialogTemplate(int height, int width, int items, const std::string& title) {
  fork_test::Be b;
  b.i16(40).i16(40).i16(40 + height).i16(40 + width).i16(5).u8(1).u8(0).u8(0).u8(0).u32(7);
  b.i16(items).pstr(title).even().u16(0);
  return b.b;
}

struct Item {
  int kind;  // with bit 7 for disabled
  int top, left, bottom, right;
  std::string text;  // or, for a control, its id as two bytes
};

inline fork_test::Bytes ItemList(const std::vector<Item>& items) {
  fork_test::Be b;
  b.i16(static_cast<int>(items.size()) - 1);
  for (const Item& i : items) {
    b.u32(0).i16(i.top).i16(i.left).i16(i.bottom).i16(i.right).u8(i.kind);
    // The padding keeps the next item on an even offset: a control's id takes a length byte and
    // two bytes, so one more is added.
    b.pstr(i.text).even();
  }
  return b.b;
}

inline std::string ControlId(int id) {
  // Built from a list of characters so that a zero byte survives: id 128 gives 0 and 0x80.
  return std::string{static_cast<char>((id >> 8) & 0xFF), static_cast<char>(id & 0xFF)};
}

}  // namespace dialog_test
