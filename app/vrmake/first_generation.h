// First-generation VR movies as `vrexport make pano1` and `make object1`
// write them.
//
// A panorama ('vrp1') has a panorama track of media type 'STpn' with one
// sample. Its sample description ('pano', 152 bytes) names the scene track
// and the hotspot track by track ID and holds the pan and tilt limits and the
// scene's size and tile grid; its sample holds the 64-byte 'pHdr' header
// (node ID, default view, limits), a 'pHot' hotspot table and, unless left
// out, an 'lrpc' entry holding a picture of a small preview. The scene is
// stored the way these movies always stored it: turned on its side, so that
// the scene's width runs along the tilt and its height along the pan. Each
// scene frame is one tile, in track order left to right, top to bottom of
// the turned scene: frame k (from 0) is pan column k / tiltTiles and tilt row
// k % tiltTiles. The scene and hotspot tracks are disabled: the panorama
// track's controller draws them.
//
// Numbered tiles and views show their index in the scene or view track (from
// 1); a user's panoramic image is drawn at the panorama size, turned and cut.
//
// An object ('vro1') is one video track of views (track ID 1, the item
// index under which readers look for 'NAVG'), row after row, each view
// framesPerView frames of frameDuration, with the movie user data 'NAVG'
// (the 48-byte navigation record) and 'ctyp' = 'stna'.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <string>

namespace app::vr {

struct FirstGenerationCoding {
  lumora::OSType codec = lumora::FourCharCode("jpeg");
  std::uint32_t quality = 0x200;
};

struct PanoramaV1Options {
  // The panorama image as seen, before it is turned; 0 x 0: the image
  // file's own size, or 768 x 256.
  int panWidth = 0, tiltHeight = 0;
  int panTiles = 4, tiltTiles = 1;
  FirstGenerationCoding coding;
  float minPan = 0, maxPan = 360, minTilt = -30, maxTilt = 30;
  float defaultPan = 0, defaultTilt = 0, defaultFov = 60;
  float minFov = 5, maxFov = 90;
  int windowWidth = 320, windowHeight = 240;
  bool hotspotTrack = true;
  bool preview = true;  // the 'lrpc' entry
  // More than one node makes a first-generation multi-node movie ('vrm1'):
  // one 'STpn' sample per node (node IDs 1 .. nodes), each node's scene and
  // hotspot frames in its time.
  int nodes = 1;
  // A panoramic image drawn at panWidth x tiltHeight instead of numbered
  // tiles; a text and a sound track beside the VR tracks.
  std::string image;
  bool textTrack = false, soundTrack = false;
};

struct ObjectV1Options {
  int width = 0, height = 0;  // one view; 0 x 0: the first file's size, or 160 x 120
  int columns = 12, rows = 1;
  int framesPerView = 1;
  int frameDuration = 60;  // movie units (600 a second)
  FirstGenerationCoding coding;
  float minPan = 0, maxPan = 360, minTilt = 0, maxTilt = 0;
  float defaultPan = 0, defaultTilt = 0, fov = 180;
  // The views from the files of a folder sorted by name, row by row, instead
  // of numbered views; a text and a sound track after the view track.
  std::string viewsDirectory;
  bool textTrack = false, soundTrack = false;
};

// Both throw MakeError; on failure no output file is left.
void MakePanoramaV1(const std::string& path, const PanoramaV1Options& options);
void MakeObjectV1(const std::string& path, const ObjectV1Options& options);

}  // namespace app::vr
