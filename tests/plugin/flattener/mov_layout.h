// An independent reader of what the flatten tests check in a movie file:
// the top-level atoms, and per track its id, handler, enabled flag, size,
// layer, track references and the file offset and size of every sample
// (from 'stsz', 'stsc' and 'stco' or 'co64'), parsed straight from the bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace flatten_test {

struct TopAtom {
  std::uint64_t offset;
  std::uint64_t size;  // 0: to the end of the file
  std::string type;
};

struct SampleSpan {
  std::uint64_t offset;
  std::uint32_t size;
};

struct TrackLayout {
  std::uint32_t id = 0;
  std::string handler;
  bool enabled = false;
  double width = 0, height = 0;
  std::int16_t layer = 0;
  std::map<std::string, std::vector<std::uint32_t>> references;  // type -> track ids
  std::vector<SampleSpan> samples;                               // in media order
};

struct MovieLayout {
  bool ok = false;
  std::string error;
  std::vector<TopAtom> top;
  std::vector<TrackLayout> tracks;
  const TrackLayout* Track(std::uint32_t id) const;
  const TrackLayout* FirstWithHandler(const std::string& handler) const;
};

MovieLayout ReadLayout(const std::vector<std::uint8_t>& file);

// The children of a sample that holds an atom container: (type, id, data).
struct ContainerAtom {
  std::string type;
  std::uint32_t id;
  std::vector<std::uint8_t> data;
};
std::vector<ContainerAtom> RootAtoms(const std::vector<std::uint8_t>& container);

std::uint32_t BigEndian32(const std::uint8_t* at);

}  // namespace flatten_test
