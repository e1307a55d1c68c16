// Single-node panoramas. Cylinders: the panorama image (width along pan,
// height along tilt, its left edge at the highest pan) is stored as one
// image cut into a grid of tiles, one video sample per tile, row by row. A
// row cylinder ('hcyl') stores the panorama as it is; a column cylinder
// ('vcyl') stores it turned a quarter turn counterclockwise, so that each
// row of stored tiles is one pan column, from the lowest pan, its tiles
// from the top of the tilt range. 'pdat' gives the stored image's size and
// tile grid. Cubes: six faces (front, right, back, left, top, bottom), each
// cut into the same grid of tiles, face after face; 'pdat' gives the face
// size and the face grid.
#include <lumora/result_codes.h>

#include <algorithm>
#include <cmath>

#include "platform_ops.h"
#include "vrmake/make_error.h"
#include "vrmake/node_images.h"
#include "vrmake/single_node.h"

namespace app::vr {
namespace {

using lumora::FourCharCode;

constexpr double kPi = 3.14159265358979323846;

struct Geometry {
  int panoWidth = 0, panoHeight = 0;  // cylinders: as seen; cubes: one face
  int storedWidth = 0, storedHeight = 0;
  int tilesX = 1, tilesY = 1;  // of the stored image, or of each face
  int tileWidth = 0, tileHeight = 0;
  bool turned = false;
  int TileCount(bool cube) const { return tilesX * tilesY * (cube ? 6 : 1); }
};

void Require(bool ok, const std::string& message) {
  if (!ok) throw MakeError(lumora::kParamErr, message);
}

Geometry PlanGeometry(const PanoramaOptions& o, int imageWidth, int imageHeight) {
  Geometry g;
  const bool cube = o.type == kCube;
  g.panoWidth = o.width ? o.width : imageWidth ? imageWidth : cube ? 256 : 1024;
  g.panoHeight = o.height ? o.height : imageHeight ? imageHeight : 256;
  const int columns = o.columns ? o.columns : cube ? 1 : 8;
  const int rows = o.rows ? o.rows : 1;
  Require(columns > 0 && rows > 0 && columns * rows <= 4096, "--tiles: bad tile grid");
  // Rectangles hold 16-bit coordinates, and the quarter-size preview must
  // fit one off-screen image.
  Require(g.panoWidth <= 4 * Canvas::kMaxWidth && g.panoHeight <= 4 * Canvas::kMaxWidth,
          "--size: a panorama or face is at most " + std::to_string(4 * Canvas::kMaxWidth) +
              " pixels on a side");
  // Readers find a cube's face grid from the tile count: n x n or n x 1.
  Require(!cube || columns == rows || rows == 1, "--tiles: a cube face grid is N x N or N x 1");
  Require(g.panoWidth % columns == 0 && g.panoHeight % rows == 0,
          "--tiles " + std::to_string(columns) + "x" + std::to_string(rows) +
              " does not divide the image size " + std::to_string(g.panoWidth) + "x" +
              std::to_string(g.panoHeight));
  g.turned = o.type == kVcyl;
  g.storedWidth = g.turned ? g.panoHeight : g.panoWidth;
  g.storedHeight = g.turned ? g.panoWidth : g.panoHeight;
  g.tilesX = g.turned ? rows : columns;
  g.tilesY = g.turned ? columns : rows;
  g.tileWidth = g.storedWidth / g.tilesX;
  g.tileHeight = g.storedHeight / g.tilesY;
  return g;
}

// The part of the panorama (a cube: of a face) that stored tile (x, y)
// shows, in panorama coordinates: a column cylinder's stored image is the
// panorama turned a quarter turn counterclockwise, so stored (sx, sy) shows
// panorama (width - 1 - sy, sx).
lumora::Rect PanoramaPartOfTile(const Geometry& g, int x, int y) {
  const int x0 = x * g.tileWidth, y0 = y * g.tileHeight;
  if (!g.turned)
    return {std::int16_t(y0), std::int16_t(x0), std::int16_t(y0 + g.tileHeight),
            std::int16_t(x0 + g.tileWidth)};
  return {std::int16_t(x0), std::int16_t(g.panoWidth - y0 - g.tileHeight),
          std::int16_t(x0 + g.tileWidth), std::int16_t(g.panoWidth - y0)};
}

// A panorama-oriented part as its stored tile.
std::unique_ptr<Canvas> AsStored(const Geometry& g, std::unique_ptr<Canvas> part) {
  if (!g.turned) return part;
  auto tile = std::make_unique<Canvas>(g.tileWidth, g.tileHeight);
  tile->CopyFrom(*part, 0, 0, true);
  return tile;
}

// A part of the user's image, the image scaled to the panorama's size.
std::unique_ptr<Canvas> ImagePart(const Geometry& g, const lumora::FileSpec& file, int naturalWidth,
                                  int naturalHeight, const lumora::Rect& r) {
  auto part = std::make_unique<Canvas>(r.right - r.left, r.bottom - r.top);
  auto scale = [](int v, int natural, int size) {
    return std::int16_t((std::int64_t(v) * natural + size / 2) / size);
  };
  const lumora::Rect source{
      scale(r.top, naturalHeight, g.panoHeight), scale(r.left, naturalWidth, g.panoWidth),
      scale(r.bottom, naturalHeight, g.panoHeight), scale(r.right, naturalWidth, g.panoWidth)};
  part->DrawImageFilePart(file, source);
  return part;
}

struct Limits {
  Range pan, tilt, fov;
  View view;
};

Limits PlanLimits(const PanoramaOptions& o, const Geometry& g) {
  Limits l;
  if (o.type == kCube) {
    l.pan = {0, 360};
    l.tilt = {-90, 90};
    l.fov = {5, 120};
  } else {
    l.pan = o.pan.value_or(Range{0, 360});
    // The tilt a cylinder of this aspect covers: the image height against
    // the circumference its pan range implies.
    const double span = std::max(1e-3, double(l.pan.max - l.pan.min));
    const double radius = g.panoWidth * 360.0 / span / (2 * kPi);
    const float half = float(std::atan(g.panoHeight / 2.0 / radius) * 180 / kPi);
    l.tilt = {-half, half};
    l.fov = {5, 2 * half};
  }
  if (o.pan) l.pan = *o.pan;
  if (o.tilt) l.tilt = *o.tilt;
  if (o.fieldOfView) l.fov = *o.fieldOfView;
  l.view = {o.type == kCube ? 0.0f : (l.pan.min + l.pan.max) / 2,
            std::clamp(0.0f, l.tilt.min, l.tilt.max),
            std::min(o.type == kCube ? 90.0f : 60.0f, l.fov.max)};
  if (o.view) l.view = *o.view;
  return l;
}

// Hotspot i of n: cylinders a band in the middle of the i-th of n equal pan
// sectors; cubes a square in the middle of face (i - 1) mod 6.
lumora::Rect HotspotRect(int i, int n, int width, int height, bool cube) {
  if (cube)
    return {std::int16_t(height / 3), std::int16_t(width / 3), std::int16_t(2 * height / 3),
            std::int16_t(2 * width / 3)};
  const int sector = width / n;
  const int left = (i - 1) * sector + sector / 4;
  return {std::int16_t(height / 3), std::int16_t(left), std::int16_t(2 * height / 3),
          std::int16_t(left + std::max(1, sector / 2))};
}

}  // namespace

void MakePanoramaMovie(const PanoramaOptions& o) {
  const bool cube = o.type == kCube;
  Require(cube || o.faces.empty(), "--faces is for cube panoramas");
  Require(!cube || o.image.empty(), "--image is for cylinders; a cube takes --faces");
  Require(o.faces.empty() || o.faces.size() == 6, "--faces takes six image files");
  Require(o.hotspots >= 0 && o.hotspots <= 255, "--hotspots: 0 .. 255");

  // The user's images, checked before anything is written.
  std::vector<lumora::FileSpec> inputs;
  for (const std::string& f : o.image.empty() ? o.faces : std::vector<std::string>{o.image})
    inputs.push_back(InputFile(f));
  int naturalWidth = 0, naturalHeight = 0;
  if (!inputs.empty()) ImageFileSize(inputs[0], &naturalWidth, &naturalHeight);
  const Geometry g = PlanGeometry(o, naturalWidth, naturalHeight);
  const Limits limits = PlanLimits(o, g);

  // Tiles face by face (one face for a cylinder), row by row of the stored
  // image; the old preview is the stored image at a quarter of its size.
  const int faceCount = cube ? 6 : 1;
  const int previewWidth = std::max(1, g.storedWidth / 4);
  const int previewHeight = std::max(1, g.storedHeight / 4);
  std::vector<CompressedImage> tiles, hotspotTiles, preview;
  for (int f = 0; f < faceCount; ++f) {
    std::unique_ptr<Canvas> small;
    if (o.oldPreview) small = std::make_unique<Canvas>(previewWidth, previewHeight);
    for (int y = 0; y < g.tilesY; ++y)
      for (int x = 0; x < g.tilesX; ++x) {
        const int k = int(tiles.size()) + 1;
        const lumora::Rect part = PanoramaPartOfTile(g, x, y);
        std::unique_ptr<Canvas> tile =
            inputs.empty() ? NumberedImage(k, g.tileWidth, g.tileHeight)
                           : AsStored(g, ImagePart(g, inputs[std::size_t(f)], naturalWidth,
                                                   naturalHeight, part));
        tiles.push_back(tile->Compress(o.codec, o.quality));
        if (small) {
          const int x0 = x * g.tileWidth, y0 = y * g.tileHeight;
          small->ShrinkFrom(*tile,
                            {std::int16_t(y0 * previewHeight / g.storedHeight),
                             std::int16_t(x0 * previewWidth / g.storedWidth),
                             std::int16_t((y0 + g.tileHeight) * previewHeight / g.storedHeight),
                             std::int16_t((x0 + g.tileWidth) * previewWidth / g.storedWidth)});
        }
        if (o.hotspots > 0) {
          auto spots = std::make_unique<Canvas>(part.right - part.left, part.bottom - part.top);
          spots->Fill({0, 0, 0});
          for (int i = 1; i <= o.hotspots; ++i) {
            if (cube && (i - 1) % 6 != f) continue;
            lumora::Rect r = HotspotRect(i, o.hotspots, g.panoWidth, g.panoHeight, cube);
            r = {std::int16_t(r.top - part.top), std::int16_t(r.left - part.left),
                 std::int16_t(r.bottom - part.top), std::int16_t(r.right - part.left)};
            spots->FillRect(r, HotspotColour(std::uint32_t(i)));
          }
          hotspotTiles.push_back(AsStored(g, std::move(spots))
                                     ->Compress(kHotspotCodec, lumora::kCodecLosslessQuality, 24));
        }
      }
    if (small) preview.push_back(small->Compress(o.codec, o.quality));
  }
  const lumora::TimeValue duration = kTileDuration * lumora::TimeValue(tiles.size());

  PanoramaRecord pdat;
  pdat.imageTrackRef = 1;
  pdat.hotspotTrackRef = o.hotspots > 0 ? 1 : 0;
  pdat.minPan = limits.pan.min;
  pdat.maxPan = limits.pan.max;
  pdat.minTilt = limits.tilt.min;
  pdat.maxTilt = limits.tilt.max;
  pdat.minFieldOfView = limits.fov.min;
  pdat.maxFieldOfView = limits.fov.max;
  pdat.defaultPan = limits.view.pan;
  pdat.defaultTilt = limits.view.tilt;
  pdat.defaultFieldOfView = limits.view.fieldOfView;
  pdat.imageWidth = std::uint32_t(g.storedWidth);
  pdat.imageHeight = std::uint32_t(g.storedHeight);
  pdat.imageTilesX = std::uint16_t(g.tilesX);
  pdat.imageTilesY = std::uint16_t(g.tilesY);
  if (o.hotspots > 0) {
    pdat.hotspotWidth = pdat.imageWidth;
    pdat.hotspotHeight = pdat.imageHeight;
    pdat.hotspotTilesX = pdat.imageTilesX;
    pdat.hotspotTilesY = pdat.imageTilesY;
  }
  pdat.flags = o.type == kHcyl ? 1 : 0;
  pdat.panoramaType = o.type;

  // The preview is the node's second 'imgt' reference; the 'tref' array
  // names both image tracks with their resolutions.
  std::vector<TrackRefEntry> tref;
  if (o.oldPreview)
    tref = {TrackRefEntry{kImageRefType, 0, 1},
            TrackRefEntry{kImageRefType, TrackRefEntry::kPreviewResolution, 2}};
  const std::vector<float> faceTable =
      cube && o.faceTable ? StandardCubeFaceTable(g.tilesX, g.tilesY) : std::vector<float>{};

  const float panSpan = limits.pan.max - limits.pan.min;
  const auto hotspots = SampleHotspots(o.hotspots, [&](int i) {
    // Faces front, right, back, left face pans 0, 270, 180, 90; top and bottom 0.
    static const float kFacePan[6] = {0, 270, 180, 90, 0, 0};
    if (cube) return kFacePan[(i - 1) % 6];
    const float centre = (float(i) - 0.5f) / float(o.hotspots);
    return limits.pan.max - centre * panSpan;
  });

  MovieBuilder movie(o.output, kMovieTimeScale);
  NodeHeader ndhd;
  ndhd.nodeType = kPanoramaTrackType;
  lumora::Track world = AddWorldTrack(
      movie, WorldContainer(WorldHeader{}, {NodeEntry{1, kPanoramaTrackType}}),
      {VrSample{NodeInfoContainer(ndhd, hotspots), 0, duration}}, o.windowWidth, o.windowHeight);
  lumora::Track node =
      AddNodeTrack(movie, kPanoramaTrackType,
                   {VrSample{PanoramaNodeContainer(pdat, tref, faceTable), 0, duration}},
                   o.windowWidth, o.windowHeight);
  lumora::Track image = NewVideoTrack(movie, g.tileWidth, g.tileHeight);
  AppendFrames(movie, image, tiles, kTileDuration, 0);
  host::SetTrackEnabledState(image, false);
  movie.AddReference(world, node, kPanoramaTrackType);
  Require(movie.AddReference(node, image, kImageRefType) == 1, "image track reference");
  if (o.hotspots > 0) {
    lumora::Track spots = NewVideoTrack(movie, g.tileWidth, g.tileHeight);
    AppendFrames(movie, spots, hotspotTiles, kTileDuration, 0);
    host::SetTrackEnabledState(spots, false);
    Require(movie.AddReference(node, spots, kHotspotRefType) == 1, "hotspot track reference");
  }
  if (o.oldPreview) {
    lumora::Track low = NewVideoTrack(movie, previewWidth, previewHeight);
    AppendFrames(movie, low, preview, duration / lumora::TimeValue(preview.size()), 0);
    host::SetTrackEnabledState(low, false);
    Require(movie.AddReference(node, low, kImageRefType) == 2, "preview track reference");
  }
  if (o.textTrack) AddTextTrack(movie, "Panorama made by vrexport", duration, o.windowWidth, 24);
  if (o.soundTrack) AddSoundTrack(movie, 0.5);
  movie.AddMovieUserData(FourCharCode("ctyp"), {'o', 'r', 'v', 'i'});
  movie.Commit();
}

}  // namespace app::vr
