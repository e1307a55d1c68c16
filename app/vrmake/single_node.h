// Single-node second-generation VR movies: a panorama ('vrp2') or an object
// ('vro2'), made from synthetic numbered images or from the user's images.
#pragma once

#include <lumora/types.h>

#include <optional>
#include <string>
#include <vector>

#include "vrmake/vr_records.h"

namespace app::vr {

struct Range {
  float min = 0, max = 0;
};
struct View {
  float pan = 0, tilt = 0, fieldOfView = 0;
};

// What every single-node movie may carry beside its VR tracks.
struct CommonOptions {
  std::string output;
  lumora::OSType codec = lumora::FourCharCode("jpeg");
  std::uint32_t quality = 0x200;
  int width = 0, height = 0;  // 0: the default or the images' own size
  std::optional<Range> pan, tilt, fieldOfView;
  std::optional<View> view;
  int hotspots = 0;
  bool textTrack = false, soundTrack = false;
};

struct PanoramaOptions : CommonOptions {
  lumora::OSType type = kVcyl;
  // Tile grid: cylinders columns along pan x rows along tilt; cubes the
  // tiles across x down of each face.
  int columns = 0, rows = 0;
  int windowWidth = 320, windowHeight = 240;
  bool faceTable = false;
  bool oldPreview = false;
  std::string image;               // a panoramic image to cut into tiles
  std::vector<std::string> faces;  // six cube faces
};

struct ObjectOptions : CommonOptions {
  int columns = 12, rows = 1, states = 1, defaultState = 1;
  lumora::TimeValue viewDuration = 60;  // in the movie's time scale (600)
  std::string viewsDirectory;
};

inline constexpr lumora::TimeScale kMovieTimeScale = 600;
inline constexpr lumora::TimeValue kTileDuration = 60;

// Both throw MakeError; on failure no output file is left.
void MakePanoramaMovie(const PanoramaOptions& options);
void MakeObjectMovie(const ObjectOptions& options);

}  // namespace app::vr
