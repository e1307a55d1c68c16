// A small independent reader of what the object and first-generation
// flatten tests check in a movie file, parsed straight from its bytes: the
// top-level atoms and per track its ID, media handler, first sample
// description and the file offset and size of every sample in media order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace flatobj_test {

using Bytes = std::vector<std::uint8_t>;

struct Sample {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
};

struct Track {
  std::uint32_t id = 0;
  std::string handler;  // 'vide', 'soun', 'text', 'STpn', ...
  Bytes description;    // the first 'stsd' entry, its size field included
  std::vector<Sample> samples;
};

struct TopAtom {
  std::string type;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;  // 0: to the end of the file
};

struct Movie {
  bool ok = false;
  std::string error;
  Bytes bytes;
  std::vector<TopAtom> top;
  std::vector<Track> tracks;
  const Track* WithHandler(const std::string& handler, int nth = 1) const;
  const Track* WithId(std::uint32_t id) const;
  int CountHandler(const std::string& handler) const;
  Bytes SampleBytes(const Track& track, std::size_t index) const;
};

Movie ReadMovie(const std::string& path);
std::uint32_t U32(const std::uint8_t* at);

}  // namespace flatobj_test
