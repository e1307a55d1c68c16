// A small reader of movie files and atom containers for the tests, written
// from the file format alone, so that what `vrexport make` wrote is checked
// without the platform's own reader.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vrtours_test {

using Bytes = std::vector<std::uint8_t>;

std::uint16_t U16(const Bytes& b, std::size_t at);
std::uint32_t U32(const Bytes& b, std::size_t at);
float F32(const Bytes& b, std::size_t at);
std::string Code(std::uint32_t code);  // four characters

struct Track {
  std::uint32_t id = 0;
  std::string handler;  // the media handler type, 'vide', 'orvi', ...
  bool enabled = false;
  std::uint32_t mediaScale = 0;
  Bytes description;  // the first sample description entry, as stored
  std::vector<Bytes> samples;
  std::vector<std::int64_t> trackTimes;  // each sample's start in movie time
  std::map<std::string, std::vector<std::uint32_t>> references;  // type -> track IDs
};

struct MovieFile {
  bool ok = false;
  std::uint32_t timeScale = 0;
  std::vector<Track> tracks;
  std::map<std::string, Bytes> userData;  // first item of each type

  const Track* ById(std::uint32_t id) const;
  std::vector<const Track*> OfType(const std::string& handler) const;
};

MovieFile ReadMovie(const std::string& path);

// An atom of an atom container (12-byte header, then the root's children).
struct Atom {
  std::string type;
  std::uint32_t id = 0;
  Bytes data;  // leaves
  std::vector<Atom> children;
  const Atom* Child(const std::string& type, std::uint32_t id) const;
  std::vector<const Atom*> ChildrenOf(const std::string& type) const;
};

// The root's children; ok false when the sizes do not add up.
struct Container {
  bool ok = false;
  Atom root;
};
Container ParseContainer(const Bytes& bytes, std::size_t at = 0);

// The kind a movie has by the classification rules of the components:
// "vrp1", "vrp2", "vro1", "vro2", "vrm1", "vrm2" or "" (none).
std::string KindOf(const MovieFile& movie);

}  // namespace vrtours_test
