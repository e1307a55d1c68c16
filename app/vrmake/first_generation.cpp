#include "vrmake/first_generation.h"

#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <vector>

#include "platform_ops.h"
#include "vrmake/canvas.h"
#include "vrmake/make_error.h"
#include "vrmake/movie_builder.h"
#include "vrmake/node_images.h"
#include "vrmake/single_node.h"
#include "vrmake/vr_tracks.h"

namespace app::vr {

using lumora::FourCharCode;

namespace {

constexpr lumora::TimeValue kSceneFrameDuration = 60;
constexpr std::uint32_t kHotspotIds[] = {1, 2};
constexpr std::uint16_t kDrawnDepth = 32;  // frames are drawn in 32-bit images

// A record in its stored (big-endian) layout, written field after field.
class Record {
 public:
  Record& U16(std::uint16_t v) {
    b_.push_back(std::uint8_t(v >> 8));
    b_.push_back(std::uint8_t(v));
    return *this;
  }
  Record& U32(std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b_.push_back(std::uint8_t(v >> shift));
    return *this;
  }
  Record& Fixed(float v) { return U32(std::uint32_t(std::int32_t(std::lround(v * 65536.0)))); }
  Record& Zeros(std::size_t n) {
    b_.insert(b_.end(), n, 0);
    return *this;
  }
  Record& Append(const Bytes& more) {
    b_.insert(b_.end(), more.begin(), more.end());
    return *this;
  }
  const Bytes& bytes() const { return b_; }

 private:
  Bytes b_;
};

float MinZoom(const PanoramaV1Options& o) {
  return std::min(o.minFov, o.defaultFov);
}
float MaxZoom(const PanoramaV1Options& o) {
  return std::max(o.maxFov, o.defaultFov);
}

// The panorama description after its 16-byte header: bytes 16 .. 151 of the
// 152-byte record. Fields that no reader here uses keep the values these
// movies had: version 0.0, no low-resolution scene track.
Bytes PanoramaDescription(const PanoramaV1Options& o, std::int32_t sceneId,
                          std::int32_t hotspotId) {
  const auto sceneWidth = std::uint32_t(o.tiltHeight);
  const auto sceneHeight = std::uint32_t(o.panWidth);
  const bool hot = hotspotId != 0;
  Record d;
  d.U16(0).U16(0);                                                   // 16: version
  d.U32(std::uint32_t(sceneId));                                     // 20: scene track ID
  d.U32(0);                                                          // 24: low-resolution scene
  d.Zeros(24);                                                       // 28: reserved
  d.U32(std::uint32_t(hotspotId));                                   // 52: hotspot track ID
  d.Zeros(36);                                                       // 56: reserved
  d.Fixed(o.minPan).Fixed(o.maxPan);                                 // 92, 96: start, end pan
  d.Fixed(o.maxTilt).Fixed(o.minTilt);                               // 100, 104: top, bottom tilt
  d.Fixed(MinZoom(o)).Fixed(MaxZoom(o));                             // 108, 112: field of view
  d.U32(sceneWidth).U32(sceneHeight);                                // 116, 120: scene size
  d.U32(std::uint32_t(o.panTiles * o.tiltTiles));                    // 124: frames
  d.U16(0);                                                          // 128: reserved
  d.U16(std::uint16_t(o.tiltTiles)).U16(std::uint16_t(o.panTiles));  // 130, 132: tile grid
  d.U16(kDrawnDepth);                                                // 134: scene depth
  d.U32(hot ? sceneWidth : 0).U32(hot ? sceneHeight : 0);            // 136, 140: hotspot image
  d.U16(0);                                                          // 144: reserved
  d.U16(std::uint16_t(hot ? o.tiltTiles : 0)).U16(std::uint16_t(hot ? o.panTiles : 0));
  d.U16(hot ? kDrawnDepth : 0);  // 150: hotspot depth
  return d.bytes();
}

// The host's picture of one compressed image drawn at (0, 0, h, w).
Bytes RecordPicture(const CompressedImage& image, int width, int height) {
  const lumora::Rect frame{0, 0, std::int16_t(height), std::int16_t(width)};
  lumora::GWorldPtr world = nullptr;
  Check(host::NewOffscreenImage(&world, 32, &frame, nullptr, nullptr, 0), "preview image");
  lumora::Handle description = host::NewHandleBlock(lumora::BlockSize(image.description.size()));
  if (!description) {
    host::DisposeOffscreen(world);
    throw MakeError(lumora::kMemFullErr, "preview description");
  }
  std::memcpy(*description, image.description.data(), image.description.size());
  Bytes data = image.data;
  lumora::OSErr err = host::OpenPictureRecording(&frame);
  lumora::PicHandle picture = nullptr;
  if (err == 0) {
    err = host::DecompressImageInto(reinterpret_cast<lumora::Ptr>(data.data()), description,
                                    host::GetOffscreenPixelMap(world), nullptr, &frame,
                                    lumora::kDitherCopyMode, nullptr);
    picture = host::ClosePictureRecording();
    if (!picture && err == 0) err = host::LastDrawingError() ? host::LastDrawingError() : -1;
  }
  Bytes out;
  if (picture) {
    const auto n = std::size_t(host::GetHandleBlockSize(picture));
    out.assign(reinterpret_cast<std::uint8_t*>(*picture),
               reinterpret_cast<std::uint8_t*>(*picture) + n);
    host::DisposePictureData(picture);
  }
  host::DisposeHandleBlock(description);
  host::DisposeOffscreen(world);
  Check(err, "record the preview picture");
  return out;
}

// The sample: 'pHdr' (64 bytes), 'pHot', then 'lrpc' when asked for. Every
// entry is {size (its header included), type, data}, big-endian as stored.
Bytes PanoramaSample(const PanoramaV1Options& o, std::uint32_t nodeId, int frameWidth,
                     int frameHeight) {
  Record s;
  s.U32(64).U32(FourCharCode("pHdr"));
  s.U32(nodeId);
  s.Fixed(o.defaultPan).Fixed(o.defaultTilt).Fixed(o.defaultFov);
  s.Fixed(o.minPan).Fixed(o.minTilt).Fixed(MinZoom(o));
  s.Fixed(o.maxPan).Fixed(o.maxTilt).Fixed(MaxZoom(o));
  s.U32(0).U32(0);  // reserved
  s.U32(0).U32(0);  // name and comment string offsets: none

  // Hotspot table: a 56-byte entry for each hotspot the hotspot track
  // paints, each an undefined hotspot (no action) with its band's
  // rectangle in a frame.
  const int n = o.hotspotTrack ? int(std::size(kHotspotIds)) : 0;
  s.U32(std::uint32_t(12 + 56 * n)).U32(FourCharCode("pHot"));
  s.U16(0).U16(std::uint16_t(n));
  const int unit = frameWidth / (2 * n + 1);
  for (int i = 0; i < n; ++i) {
    s.U16(std::uint16_t(kHotspotIds[i])).U16(0).U32(FourCharCode("undf")).U32(0);
    s.Fixed(o.defaultPan).Fixed(o.defaultTilt).Fixed(o.defaultFov);
    s.U16(std::uint16_t(frameHeight / 4)).U16(std::uint16_t(unit * (2 * i + 1)));
    s.U16(std::uint16_t(frameHeight * 3 / 4)).U16(std::uint16_t(unit * (2 * i + 2)));
    s.Zeros(24);  // cursors, reserved, name and comment
  }

  if (o.preview) {
    // A quarter of the turned scene, the size the Flattener's previews have.
    const int w = std::max(8, o.tiltHeight / 4), h = std::max(8, o.panWidth / 4);
    Canvas c(w, h);
    const lumora::RGBColor colour = IndexColour(0);
    c.Fill(colour);
    c.Label("lrpc", LabelColourOn(colour));
    const Bytes picture = RecordPicture(c.Compress(o.coding.codec, o.coding.quality), w, h);
    s.U32(std::uint32_t(8 + picture.size())).U32(FourCharCode("lrpc")).Append(picture);
  }
  return s.bytes();
}

// Hotspot frames: each hotspot a band whose gray level is its ID, the rest 0.
CompressedImage HotspotFrame(int width, int height) {
  Canvas c(width, height);
  c.Fill(HotspotColour(0));
  const int n = int(std::size(kHotspotIds));
  const int unit = width / (2 * n + 1);
  for (int i = 0; i < n; ++i)
    c.FillRect({std::int16_t(height / 4), std::int16_t(unit * (2 * i + 1)),
                std::int16_t(height * 3 / 4), std::int16_t(unit * (2 * i + 2))},
               HotspotColour(kHotspotIds[i]));
  return c.Compress(kHotspotCodec, lumora::kCodecLosslessQuality);
}

lumora::Track AddFrames(MovieBuilder& movie, int width, int height,
                        const std::vector<CompressedImage>& frames, lumora::TimeValue duration,
                        bool enabled) {
  lumora::Track track = NewVideoTrack(movie, width, height);
  AppendFrames(movie, track, frames, duration, 0);
  host::SetTrackEnabledState(track, enabled);
  return track;
}

Bytes Code(lumora::OSType code) {
  return Record().U32(code).bytes();
}

// The files of a folder, sorted by name.
std::vector<std::string> ViewFiles(const std::string& directory) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  if (ec) throw MakeError(lumora::kDirNotFoundErr, "--views " + directory + ": " + ec.message());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

void MakePanoramaV1(const std::string& path, const PanoramaV1Options& options) {
  PanoramaV1Options o = options;
  if (!o.panWidth) {
    o.panWidth = 768, o.tiltHeight = 256;
    if (!o.image.empty()) ImageFileSize(InputFile(o.image), &o.panWidth, &o.tiltHeight);
  }
  if (o.panTiles < 1 || o.tiltTiles < 1 || o.panWidth % o.panTiles || o.tiltHeight % o.tiltTiles)
    throw MakeError(0, "the tiles (" + std::to_string(o.panTiles) + "x" +
                           std::to_string(o.tiltTiles) + ") must divide the panorama size " +
                           std::to_string(o.panWidth) + "x" + std::to_string(o.tiltHeight));
  MovieBuilder movie(path, kMovieTimeScale);
  const int frameWidth = o.tiltHeight / o.tiltTiles;
  const int frameHeight = o.panWidth / o.panTiles;
  const int count = o.panTiles * o.tiltTiles;

  std::vector<CompressedImage> tiles;
  if (!o.image.empty()) {
    // Tile by tile, so that panoramas wider than one off-screen image can
    // be made: frame k is pan column p = k / tiltTiles and tilt row
    // t = k % tiltTiles of the turned image, that is the part of the
    // panorama as seen that lies p frames from its right edge and t frames
    // from its top, turned a quarter turn counterclockwise.
    const lumora::FileSpec file = InputFile(o.image);
    int naturalWidth = 0, naturalHeight = 0;
    ImageFileSize(file, &naturalWidth, &naturalHeight);
    const double sx = double(naturalWidth) / o.panWidth, sy = double(naturalHeight) / o.tiltHeight;
    for (int k = 0; k < count; ++k) {
      const int p = k / o.tiltTiles, t = k % o.tiltTiles;
      const int left = o.panWidth - (p + 1) * frameHeight, top = t * frameWidth;
      const lumora::Rect part{std::int16_t(std::lround(top * sy)),
                              std::int16_t(std::lround(left * sx)),
                              std::int16_t(std::lround((top + frameWidth) * sy)),
                              std::int16_t(std::lround((left + frameHeight) * sx))};
      Canvas seen(frameHeight, frameWidth);
      seen.DrawImageFilePart(file, part);
      Canvas tile(frameWidth, frameHeight);
      tile.CopyFrom(seen, 0, 0, true);
      tiles.push_back(tile.Compress(o.coding.codec, o.coding.quality));
    }
  } else {
    for (int k = 1; k <= count; ++k)
      tiles.push_back(
          NumberedImage(k, frameWidth, frameHeight)->Compress(o.coding.codec, o.coding.quality));
  }
  // Later nodes: their own numbers (count + 1, ...) or the same image again.
  for (int node = 2; node <= o.nodes; ++node)
    for (int k = 1; k <= count; ++k)
      tiles.push_back(o.image.empty()
                          ? NumberedImage((node - 1) * count + k, frameWidth, frameHeight)
                                ->Compress(o.coding.codec, o.coding.quality)
                          : tiles[std::size_t(k - 1)]);
  lumora::Track scene =
      AddFrames(movie, frameWidth, frameHeight, tiles, kSceneFrameDuration, false);
  lumora::Track hotspots = nullptr;
  if (o.hotspotTrack)
    hotspots =
        AddFrames(movie, frameWidth, frameHeight,
                  std::vector<CompressedImage>(tiles.size(), HotspotFrame(frameWidth, frameHeight)),
                  kSceneFrameDuration, false);

  const lumora::OSType stpn = FourCharCode("STpn");
  lumora::Track pano = movie.NewTrack(stpn, kMovieTimeScale, o.windowWidth, o.windowHeight);
  const Bytes description = PlainDescription(
      FourCharCode("pano"), PanoramaDescription(o, host::GetTrackIDOf(scene),
                                                hotspots ? host::GetTrackIDOf(hotspots) : 0));
  // One sample per node, lasting the node's scene frames.
  const lumora::TimeValue duration = kSceneFrameDuration * count;
  for (int node = 1; node <= o.nodes; ++node) {
    const lumora::TimeValue at =
        movie.AddSamples(pano, PanoramaSample(o, std::uint32_t(node), frameWidth, frameHeight),
                         description, duration);
    movie.InsertSegment(pano, duration * (node - 1), at, duration);
  }
  if (o.textTrack)
    AddTextTrack(movie, "Panorama made by vrexport", duration * o.nodes, o.windowWidth, 24);
  if (o.soundTrack) AddSoundTrack(movie, 0.5);

  movie.AddMovieUserData(FourCharCode("ctyp"), Code(FourCharCode("stpn")));
  movie.Commit();
}

void MakeObjectV1(const std::string& path, const ObjectV1Options& options) {
  ObjectV1Options o = options;
  const int views = o.columns * o.rows;
  std::vector<lumora::FileSpec> files;
  if (!o.viewsDirectory.empty()) {
    for (const std::string& f : ViewFiles(o.viewsDirectory)) files.push_back(InputFile(f));
    if (int(files.size()) != views)
      throw MakeError(0, "--views " + o.viewsDirectory + " holds " + std::to_string(files.size()) +
                             " files; " + std::to_string(views) + " views are needed");
  }
  if (!o.width) {
    o.width = 160, o.height = 120;
    if (!files.empty()) ImageFileSize(files[0], &o.width, &o.height);
  }
  MovieBuilder movie(path, kMovieTimeScale);
  std::vector<CompressedImage> frames;
  for (int view = 1; view <= views; ++view) {
    std::unique_ptr<Canvas> image;
    if (files.empty()) {
      image = NumberedImage(view, o.width, o.height);
    } else {
      image = std::make_unique<Canvas>(o.width, o.height);
      image->DrawImageFile(files[std::size_t(view - 1)]);
    }
    const CompressedImage frame = image->Compress(o.coding.codec, o.coding.quality);
    for (int f = 0; f < o.framesPerView; ++f) frames.push_back(frame);
  }
  AddFrames(movie, o.width, o.height, frames, o.frameDuration, true);
  const lumora::TimeValue duration = o.frameDuration * lumora::TimeValue(frames.size());
  if (o.textTrack) AddTextTrack(movie, "Object made by vrexport", duration, o.width, 24);
  if (o.soundTrack) AddSoundTrack(movie, 0.5);

  // The navigation record: eight 16-bit fields, seven 16.16 fields, 4
  // reserved bytes.
  Record navg;
  navg.U16(1);  // version
  navg.U16(std::uint16_t(o.columns)).U16(std::uint16_t(o.rows)).U16(0);
  navg.U16(std::uint16_t(o.framesPerView)).U16(std::uint16_t(o.frameDuration));
  navg.U16(1);  // movie type: the standard object controller
  navg.U16(0);  // loop ticks
  navg.Fixed(o.fov);
  navg.Fixed(o.minPan).Fixed(o.maxPan);    // 20, 24: start and end pan
  navg.Fixed(o.maxTilt).Fixed(o.minTilt);  // 28, 32: end tilt (the top), start tilt
  navg.Fixed(o.defaultPan).Fixed(o.defaultTilt);
  navg.U32(0);
  movie.AddMovieUserData(FourCharCode("NAVG"), navg.bytes());
  movie.AddMovieUserData(FourCharCode("ctyp"), Code(FourCharCode("stna")));
  movie.Commit();
}

}  // namespace app::vr
