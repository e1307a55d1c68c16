/*
 * Lays resources out as one big-endian resource fork, then wraps a fork in the fixed-size block
 * that ends a library. WriteResourceFork builds the data area and the name list first, because the
 * map's reference entries need the offsets both produce, and joins the parts behind the header
 * last. BuildAppendedArea needs the finished fork and the length of the image it will follow.
 */
#include "resources/fork_writer.h"

#include <lumora/appended_fork.h>

#include <cstring>
#include <stdexcept>

namespace vrx::resources {
namespace {

constexpr std::uint32_t kDataOffset = 0x100;
constexpr std::uint16_t kTypeListOffset = 28;

struct TypeRun {
  lumora::OSType type;
  std::size_t first;
  std::size_t count;
};

// A type that returns after another type has begun is found among the earlier runs and throws: A A
// B gives two runs, A B A is refused.
std::vector<TypeRun> GroupByType(const std::vector<ResourceDefinition>& resources) {
  std::vector<TypeRun> runs;
  for (std::size_t i = 0; i < resources.size(); ++i) {
    if (!runs.empty() && runs.back().type == resources[i].type) {
      ++runs.back().count;
      continue;
    }
    for (const TypeRun& run : runs)
      if (run.type == resources[i].type)
        throw std::invalid_argument("resources of one type must be adjacent");
    runs.push_back({resources[i].type, i, 1});
  }
  return runs;
}

}  // namespace

Bytes WriteResourceFork(const std::vector<ResourceDefinition>& resources) {
  const std::vector<TypeRun> runs = GroupByType(resources);

  ByteWriter data;
  std::vector<std::uint32_t> dataOffsets;
  for (const ResourceDefinition& r : resources) {
    dataOffsets.push_back(static_cast<std::uint32_t>(data.size()));
    // A reference entry holds its data offset in three bytes, so no resource may start beyond
    // 0xFFFFFF.
    if (data.size() > 0xFFFFFF) throw std::invalid_argument("resource data beyond 16 MB");
    data.U32(static_cast<std::uint32_t>(r.data.size())).Raw(r.data);
  }

  ByteWriter names;
  std::vector<std::int16_t> nameOffsets;
  for (const ResourceDefinition& r : resources) {
    if (!r.name) {
      nameOffsets.push_back(-1);
      continue;
    }
    if (names.size() > 0x7FFF) throw std::invalid_argument("name list too long");
    nameOffsets.push_back(static_cast<std::int16_t>(names.size()));
    names.PString(*r.name);
  }

  ByteWriter map;
  map.Zeros(16).U32(0).U16(0).U16(0).U16(kTypeListOffset);
  // The name list offset sits at byte 26 (16 + 4 + 2 + 2 + 2) and is patched once the references
  // are written. The type list therefore starts at 28, which kTypeListOffset must match.
  const std::size_t nameListOffsetAt = map.size();
  map.U16(0);
  map.I16(static_cast<std::int16_t>(runs.size()) - 1);
  // Counted from the start of the type list, past its 2-byte count and 8 bytes per type. With two
  // types the first references start at 18; if there are three of them, the next type's start at
  // 54.
  std::size_t referenceOffset = 2 + 8 * runs.size();
  for (const TypeRun& run : runs) {
    map.Type(run.type).I16(static_cast<std::int16_t>(run.count - 1));
    map.I16(static_cast<std::int16_t>(referenceOffset));
    referenceOffset += 12 * run.count;
  }
  for (const TypeRun& run : runs) {
    for (std::size_t i = run.first; i < run.first + run.count; ++i) {
      map.I16(resources[i].id).I16(nameOffsets[i]);
      map.U8(0).U8(std::uint8_t(dataOffsets[i] >> 16)).U8(std::uint8_t(dataOffsets[i] >> 8));
      map.U8(std::uint8_t(dataOffsets[i])).U32(0);
    }
  }
  if (map.size() > 0xFFFF) throw std::invalid_argument("resource map too long");
  map.PatchU16(nameListOffsetAt, static_cast<std::uint16_t>(map.size()));
  map.Raw(names.bytes());

  ByteWriter fork;
  const auto dataLength = static_cast<std::uint32_t>(data.size());
  const auto mapLength = static_cast<std::uint32_t>(map.size());
  fork.U32(kDataOffset).U32(kDataOffset + dataLength).U32(dataLength).U32(mapLength);
  fork.Zeros(kDataOffset - fork.size());
  fork.Raw(data.bytes()).Raw(map.bytes());
  return fork.Take();
}

Bytes BuildAppendedArea(const Bytes& fork, std::uint32_t imageLength) {
  if (fork.size() > lumora::kMaxAppendedForkSize)
    throw std::invalid_argument("the resource fork does not fit in the appended area");
  ByteWriter area;
  // The padding keeps the table at a fixed distance from the end of the area, whatever the fork's
  // length.
  area.Raw(fork).Zeros(lumora::kMaxAppendedForkSize - fork.size());
  area.Type(lumora::FourCharCode("data")).U32(0).U32(imageLength);
  area.Type(lumora::FourCharCode("rsrc"))
      .U32(imageLength)
      .U32(static_cast<std::uint32_t>(fork.size()));
  area.Raw(std::string_view(lumora::kForkMarker, lumora::kForkMarkerSize));
  return area.Take();
}

}  // namespace vrx::resources
