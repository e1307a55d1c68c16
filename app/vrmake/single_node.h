// Single-node second-generation VR movies: a panorama ('vrp2') or an object
// ('vro2'), made from synthetic numbered images or from the user's images.
//
// Layout, as a VR authoring tool of that generation writes it:
//   track 1 'orvi' world, enabled, the view window's size; its one sample
//     is the node information (node ID 1) and lasts the whole movie; it
//     references the node track with the node type as reference type;
//   track 2 'pano' or 'obje' node, enabled, the same size; its one sample
//     ('pdat' or 'obji' record) lasts the whole movie;
//   track 3 the image track (tiles or views), disabled: the controller
//     draws it; the node's 'imgt' reference 1;
//   then, when asked for, the hotspot track (disabled, the node's 'hott'
//     reference 1), the old preview (disabled, 'imgt' reference 2, named by
//     the node's 'tref' entry of resolution 0x8000), a text and a sound
//     track.
// Movie and media time scale 600; each tile or view one sample. The movie's
// 'ctyp' user data names the VR controller, 'orvi'. Node samples hold the
// world's, panorama's and object's version 2.0 records; fields no reader
// here needs are 0 (cursor IDs, name atoms) or the usual values (grabber-
// scroller object controls, mouse scale 180, view rate 1).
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
