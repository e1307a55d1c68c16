// Small second-generation panorama movies for the flatten tests, built
// through the host's movie operations: a VR world track, a panorama node
// track whose sample holds the node's atom container, a tile track of JPEG
// images made by ffmpeg, and optionally hotspot tiles, an old preview track
// (named by the node's 'tref' entry) and a text track.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace flatten_test {

using Bytes = std::vector<std::uint8_t>;

enum class FaceTable { kNone, kRotated, kTooShort };

struct PanoramaOptions {
  lumora::OSType type = lumora::FourCharCode("vcyl");  // 0: flags decide
  std::uint32_t flags = 0;
  // Cylinders: the tile grid. Cubes: tiles across and down one face.
  int tilesX = 4;
  int tilesY = 2;
  int tileWidth = 64;
  int tileHeight = 64;
  bool hotspots = false;
  bool oldPreview = false;
  bool text = false;
  std::size_t longLine = 0;  // the text's second sample this many characters instead
  FaceTable faceTable = FaceTable::kNone;
  float minPan = 0, maxPan = 360, minTilt = -40, maxTilt = 40;
  float defaultPan = 100, defaultTilt = 3, defaultFieldOfView = 60;
  int viewWidth = 320;
  int viewHeight = 240;
  // The time each tile lasts (movie and media time scale 600).
  int tileDuration = 60;
  // Damage for the refusal tests.
  bool nodeTrack = true;
  bool panoramaRecord = true;
  std::uint32_t imageTrackRef = 1;
  bool zeroTileGrid = false;  // the record names no tiles
  // The tiles padded to one size and added as one run of one description,
  // which the source's sample tables store in a few entries.
  bool tilesInOneRun = false;
};

struct PanoramaFixture {
  std::string path;
  std::vector<Bytes> tiles;     // in time order
  std::vector<Bytes> hotspots;  // in time order
  Bytes oldPreview;
  std::vector<float> faceTable;  // host-order floats written into 'cufa'
  int tileCount() const { return int(tiles.size()); }
};

// Builds the movie in dir; an empty path on failure (with a test failure).
PanoramaFixture MakePanorama(const std::string& dir, const PanoramaOptions& options);

lumora::FileSpec SpecFor(const std::string& path);
Bytes ReadAll(const std::string& path);

// Opens a movie file for reading; null on failure.
class OpenedMovie {
 public:
  explicit OpenedMovie(const std::string& path);
  ~OpenedMovie();
  OpenedMovie(const OpenedMovie&) = delete;
  OpenedMovie& operator=(const OpenedMovie&) = delete;
  lumora::Movie movie = nullptr;

 private:
  std::int16_t ref_ = 0;
};

}  // namespace flatten_test
