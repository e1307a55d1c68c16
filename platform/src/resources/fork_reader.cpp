/*
 * Gets the resource fork out of an area appended to the end of a file and turns a fork into a list
 * of entries. ReadAppendedFork reads that area from disk and ExtractAppendedForkFromImage takes it
 * from a file in memory; both pass it to ExtractAppendedFork, which checks the table at its end
 * and has ParseResourceFork check the fork before copying it out. Offsets and lengths are tested
 * against their area before anything is read through them. A file without a fork gives
 * kResFileNotFoundErr, a damaged one kMapReadErr, and the optional `why` receives the reason as
 * text.
 */
#include "resources/fork_reader.h"

#include <fcntl.h>
#include <lumora/appended_fork.h>
#include <lumora/result_codes.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumora::platform::resources {
namespace {

// Numbers are stored with the highest byte first. Reading byte by byte works at any alignment and
// on any host.
std::uint32_t U32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}
std::uint16_t U16(const std::uint8_t* p) {
  return std::uint16_t((p[0] << 8) | p[1]);
}
std::int16_t I16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(U16(p));
}

OSErr Damaged(std::string* why, const char* what) {
  if (why) *why = what;
  return kMapReadErr;
}

// Offsets inside the fork: a range [offset, offset + length) lies inside
// [0, limit) without overflow.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
  // The sum is never formed: the first test keeps the subtraction from wrapping. Offset 90 and
  // length 20 in a limit of 100 fail, as 20 exceeds 10.
  return offset <= limit && length <= limit - offset;
}

}  // namespace

const ResourceEntry* ForkIndex::Find(OSType type, std::int16_t id) const {
  // When two entries share type and id, the first in map order wins. The pointer is valid only
  // while entries is unchanged.
  for (const ResourceEntry& e : entries)
    if (e.type == type && e.id == id) return &e;
  return nullptr;
}

OSErr ParseResourceFork(const std::uint8_t* fork, std::size_t size, ForkIndex* index,
                        std::string* why) {
  // Cleared first and filled only at the very end from `parsed`, so a failed parse leaves an empty
  // index, never a partial one.
  if (index) index->entries.clear();
  if (!fork || size < 16) return Damaged(why, "the resource fork is shorter than its header");
  const std::uint32_t dataOffset = U32(fork), mapOffset = U32(fork + 4);
  const std::uint32_t dataLength = U32(fork + 8), mapLength = U32(fork + 12);
  if (dataOffset < 16 || !Inside(dataOffset, dataLength, size))
    return Damaged(why, "the resource data area lies outside the fork");
  if (mapOffset < 16 || !Inside(mapOffset, mapLength, size))
    return Damaged(why, "the resource map lies outside the fork");
  if (mapLength < 30) return Damaged(why, "the resource map is too short");
  const std::uint8_t* map = fork + mapOffset;
  const std::uint8_t* data = fork + dataOffset;

  const std::uint16_t typeListOffset = U16(map + 24);
  const std::uint16_t nameListOffset = U16(map + 26);
  // Covers just the two bytes of the count; the list itself can be checked only once the count is
  // known.
  if (!Inside(typeListOffset, 2, mapLength))
    return Damaged(why, "the type list lies outside the resource map");
  if (nameListOffset > mapLength)
    return Damaged(why, "the name list lies outside the resource map");
  const std::uint8_t* typeList = map + typeListOffset;
  // Counts are stored less one, so 0xFFFF reads as -1 and means no types. The reference counts
  // below work the same way.
  const int typeCount = I16(typeList) + 1;
  if (typeCount < 0) return Damaged(why, "the type count is negative");
  if (!Inside(typeListOffset + 2u, 8ull * typeCount, mapLength))
    return Damaged(why, "the type list runs past the resource map");

  ForkIndex parsed;
  for (int t = 0; t < typeCount; ++t) {
    const std::uint8_t* typeEntry = typeList + 2 + 8 * t;
    const OSType type = U32(typeEntry);
    const int count = I16(typeEntry + 4) + 1;
    const int referenceOffset = I16(typeEntry + 6);
    if (count < 0 || referenceOffset < 0)
      return Damaged(why, "a type entry has a negative count or offset");
    // Reference lists are placed relative to the type list, not the map. With the type list at 28
    // and a reference offset of 10, one 12-byte reference takes up bytes 38 to 50 of the map.
    if (!Inside(std::uint64_t(typeListOffset) + referenceOffset, 12ull * count, mapLength))
      return Damaged(why, "a reference list runs past the resource map");
    for (int r = 0; r < count; ++r) {
      const std::uint8_t* ref = typeList + referenceOffset + 12 * r;
      ResourceEntry entry;
      entry.type = type;
      entry.id = I16(ref);
      const std::int16_t nameOffset = I16(ref + 2);
      entry.attributes = ref[4];
      // The offset has 24 bits and shares its four bytes with the attributes in front.
      const std::uint32_t offset =
          (std::uint32_t(ref[5]) << 16) | (std::uint32_t(ref[6]) << 8) | std::uint32_t(ref[7]);
      // Two steps are needed: the 4-byte length must lie inside the data area before it can be
      // read, and only then can the data it announces be checked.
      if (!Inside(offset, 4, dataLength))
        return Damaged(why, "a resource's data lies outside the data area");
      const std::uint32_t length = U32(data + offset);
      if (!Inside(std::uint64_t(offset) + 4, length, dataLength))
        return Damaged(why, "a resource's data runs past the data area");
      // Counted from the start of the fork and past the length field: a data area at 256 and an
      // offset of 16 give 276.
      entry.dataOffset = dataOffset + offset + 4;
      entry.dataLength = length;
      // -1 means no name. A name with length byte 0 is different: hasName is set and the name is
      // empty.
      if (nameOffset != -1) {
        if (nameOffset < 0) return Damaged(why, "a resource's name offset is negative");
        const std::uint64_t at = std::uint64_t(nameListOffset) + std::uint64_t(nameOffset);
        // The first test has to come first, because the second reads the length byte at map[at].
        if (!Inside(at, 1, mapLength) || !Inside(at + 1, map[at], mapLength))
          return Damaged(why, "a resource's name lies outside the resource map");
        entry.hasName = true;
        entry.name.assign(reinterpret_cast<const char*>(map + at + 1), map[at]);
      }
      parsed.entries.push_back(std::move(entry));
    }
  }
  // ExtractAppendedFork passes a null index to have the fork checked without keeping the entries.
  if (index) *index = std::move(parsed);
  return kNoErr;
}

OSErr ExtractAppendedFork(const std::uint8_t* area, std::size_t areaSize, std::uint64_t fileSize,
                          std::vector<std::uint8_t>* fork, std::string* why) {
  if (fork) fork->clear();
  if (!area || areaSize != kAppendedAreaSize || fileSize < kAppendedAreaSize) {
    if (why) *why = "the file carries no resource fork";
    return kResFileNotFoundErr;
  }
  const std::uint8_t* table = area + areaSize - kForkTableSize;
  // A missing marker means an ordinary file, not a damaged one. Only once the marker is there do
  // mismatches count as damage.
  if (std::memcmp(table + 24, kForkMarker, kForkMarkerSize) != 0) {
    if (why) *why = "the file carries no resource fork";
    return kResFileNotFoundErr;
  }
  if (std::memcmp(table, "data", 4) != 0 || std::memcmp(table + 12, "rsrc", 4) != 0)
    return Damaged(why, "the fork table is damaged");
  const std::uint64_t imageLength = fileSize - kAppendedAreaSize;
  if (U32(table + 4) != 0 || U32(table + 8) != imageLength)
    return Damaged(why, "the fork table's image length does not match the file");
  const std::uint64_t forkOffset = U32(table + 16), forkLength = U32(table + 20);
  // The table holds offsets from the start of the file. The first test keeps the subtraction from
  // wrapping, and the limit leaves out the table itself, so the fork cannot overlap it.
  if (forkOffset < imageLength ||
      !Inside(forkOffset - imageLength, forkLength, kAppendedAreaSize - kForkTableSize))
    return Damaged(why, "the resource fork lies outside the appended area");
  // Turns the file offset into one within the area: with an image length of 5000, a fork offset of
  // 5100 is byte 100.
  const std::uint8_t* start = area + (forkOffset - imageLength);
  if (OSErr err = ParseResourceFork(start, forkLength, nullptr, why)) return err;
  if (fork) fork->assign(start, start + forkLength);
  return kNoErr;
}

OSErr ExtractAppendedForkFromImage(const std::uint8_t* file, std::size_t size,
                                   std::vector<std::uint8_t>* fork, std::string* why) {
  if (!file || size < kAppendedAreaSize) {
    if (fork) fork->clear();
    if (why) *why = "the file carries no resource fork";
    return kResFileNotFoundErr;
  }
  return ExtractAppendedFork(file + size - kAppendedAreaSize, kAppendedAreaSize, size, fork, why);
}

OSErr ReadAppendedFork(const std::string& path, std::vector<std::uint8_t>* fork, std::string* why) {
  if (fork) fork->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (why) *why = std::strerror(errno);
    return errno == ENOENT ? kFileNotFoundErr : kIOErr;
  }
  struct stat st {};
  // Each branch below records its outcome here instead of returning, so the one close at the end
  // is reached on all of them.
  OSErr result = kNoErr;
  std::vector<std::uint8_t> area(kAppendedAreaSize);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (why) *why = "not a regular file";
    result = kIOErr;
  } else if (static_cast<std::uint64_t>(st.st_size) < kAppendedAreaSize) {
    if (why) *why = "the file carries no resource fork";
    result = kResFileNotFoundErr;
  } else {
    const off_t at = st.st_size - static_cast<off_t>(kAppendedAreaSize);
    std::size_t done = 0;
    // pread may deliver less than asked, so reading goes on from where it stopped, and an
    // interrupted call is repeated. A file that has become shorter since fstat gives 0, which ends
    // the loop early and is reported as kIOErr.
    while (done < area.size()) {
      const ssize_t n = ::pread(fd, area.data() + done, area.size() - done, at + off_t(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (done != area.size()) {
      if (why) *why = "cannot read the end of the file";
      result = kIOErr;
    } else {
      result = ExtractAppendedFork(area.data(), area.size(), static_cast<std::uint64_t>(st.st_size),
                                   fork, why);
    }
  }
  ::close(fd);
  return result;
}

}  // namespace lumora::platform::resources
