// Single-node objects: one view per sample of the image track, view
// (state s, row r, column c), all from 1, at track time
// (((s - 1) x rows + (r - 1)) x columns + (c - 1)) x viewDuration. Columns
// step along pan from the lowest pan; rows step down from the top of the
// tilt range.
#include <lumora/result_codes.h>

#include <algorithm>
#include <filesystem>

#include "platform_ops.h"
#include "vrmake/make_error.h"
#include "vrmake/node_images.h"
#include "vrmake/object_views.h"
#include "vrmake/single_node.h"

namespace app::vr {
namespace {

using lumora::FourCharCode;

// Lists the regular files directly inside the directory; subdirectories are skipped. A directory
// that can't be opened is reported through ec rather than as an empty list.
std::vector<std::string> ViewFiles(const std::string& directory) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  if (ec) throw MakeError(lumora::kDirNotFoundErr, "--views " + directory + ": " + ec.message());
  // Directory iteration order is unspecified, and the position in this list decides which view a
  // file becomes. The comparison is by character, so "view10" sorts before "view2" unless the
  // numbers are zero-padded.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

void MakeObjectMovie(const ObjectOptions& o) {
  // A hotspot's ID is stored as an 8-bit gray level with 0 meaning none, which leaves 255 usable
  // IDs.
  if (o.hotspots < 0 || o.hotspots > 255)
    throw MakeError(lumora::kParamErr, "--hotspots: 0 .. 255");
  const int viewCount = o.states * o.rows * o.columns;
  std::vector<lumora::FileSpec> inputs;
  if (!o.viewsDirectory.empty()) {
    const auto files = ViewFiles(o.viewsDirectory);
    // The count must match exactly, since file k is taken as view k; one file too few or too many
    // would shift views or leave some out.
    if (int(files.size()) != viewCount)
      throw MakeError(lumora::kParamErr,
                      "--views " + o.viewsDirectory + " holds " + std::to_string(files.size()) +
                          " files; " + std::to_string(o.states) + " states x " +
                          std::to_string(o.rows) + " rows x " + std::to_string(o.columns) +
                          " columns need " + std::to_string(viewCount));
    for (const auto& f : files) inputs.push_back(InputFile(f));
  }
  // Width decides where the size comes from: the options, else the first view file, else 240 x
  // 180. Every view is then drawn on a canvas of this one size.
  int width = o.width, height = o.height;
  if (!width && !inputs.empty()) ImageFileSize(inputs[0], &width, &height);
  if (!width) width = 240, height = 180;

  ObjectRecord obji;
  obji.viewStateCount = std::uint16_t(o.states);
  obji.defaultViewState = std::uint16_t(o.defaultState);
  // While the mouse is down the object shows the state after the default, wrapping at the end:
  // with 3 states, default 1 gives 2 and default 3 gives 1. A single state stays at 1.
  obji.mouseDownViewState = std::uint16_t(o.states > 1 ? (o.defaultState % o.states) + 1 : 1);
  obji.viewDuration = std::uint32_t(o.viewDuration);
  obji.columns = std::uint32_t(o.columns);
  obji.rows = std::uint32_t(o.rows);
  const Range pan = o.pan.value_or(Range{0, 360});
  const Range tilt = o.tilt.value_or(o.rows > 1 ? Range{-90, 90} : Range{0, 0});
  const Range fov = o.fieldOfView.value_or(Range{5, 180});
  obji.minPan = pan.min;
  obji.maxPan = pan.max;
  obji.minTilt = tilt.min;
  obji.maxTilt = tilt.max;
  obji.minFieldOfView = fov.min;
  obji.fieldOfView = fov.max;
  // The default tilt is level, or the nearest limit if the range excludes it: 10 to 60 gives 10.
  // value_or evaluates its argument even when a view was given, so tilt.min must not exceed
  // tilt.max in either case.
  const View view = o.view.value_or(View{pan.min, std::clamp(0.0f, tilt.min, tilt.max), fov.max});
  obji.defaultPan = view.pan;
  obji.defaultTilt = view.tilt;
  obji.defaultFieldOfView = view.fieldOfView;
  // Panning may run past the ends only when the columns cover a full circle; on a narrower range
  // the last column doesn't lead back to the first.
  if (pan.max - pan.min >= 360) obji.controlSettings |= ObjectRecord::kWrapPan;

  std::vector<CompressedImage> views, hotspotViews;
  for (int k = 1; k <= viewCount; ++k) {
    std::unique_ptr<Canvas> v;
    if (inputs.empty()) {
      ObjectViewPlace place;
      place.columns = o.columns;
      place.rows = o.rows;
      // Columns vary fastest, then rows, then states. With 12 columns and 3 rows, k = 38 gives (k
      // - 1) = 37: column 1, row 3 % 3 = 0, state 37 / 36 = 1, all from 0.
      place.column = (k - 1) % o.columns;
      place.row = (k - 1) / o.columns % o.rows;
      place.state = (k - 1) / (o.columns * o.rows);
      place.minPan = pan.min, place.maxPan = pan.max;
      place.minTilt = tilt.min, place.maxTilt = tilt.max;
      v = ObjectViewImage(place, k, width, height);
    } else {
      v = std::make_unique<Canvas>(width, height);
      v->DrawImageFile(inputs[std::size_t(k - 1)]);
    }
    views.push_back(v->Compress(o.codec, o.quality));
    if (o.hotspots > 0) {
      // Hotspot i sits in the i-th of the hotspot count's columns of the view.
      Canvas spots(width, height);
      spots.Fill({0, 0, 0});
      // Each hotspot fills the middle half of its band, leaving gaps between neighbours. For a 240
      // x 180 view with 3 hotspots the band is 80, and hotspot 2 covers x 100 to 140 and y 60 to
      // 120.
      const int band = std::max(1, width / o.hotspots);
      for (int i = 1; i <= o.hotspots; ++i)
        spots.FillRect({std::int16_t(height / 3), std::int16_t((i - 1) * band + band / 4),
                        std::int16_t(2 * height / 3), std::int16_t((i - 1) * band + 3 * band / 4)},
                       HotspotColour(std::uint32_t(i)));
      // Lossless, because the gray levels are IDs: a slightly altered pixel would name another
      // hotspot.
      hotspotViews.push_back(spots.Compress(kHotspotCodec, lumora::kCodecLosslessQuality, 24));
    }
  }
  // The world and node tracks each hold one sample of this length, so both stay in force across
  // all the views.
  const lumora::TimeValue duration = o.viewDuration * viewCount;
  const auto hotspots = SampleHotspots(o.hotspots, [&](int) { return view.pan; });
  // The 1 is an index among the node track's references of that type, so images and hotspots both
  // count from 1. The entries are written before the references exist; the checks after
  // AddReference confirm that the indexes came out as stored here.
  const TrackRefEntry imageRef{kImageRefType, 0, 1};
  const TrackRefEntry hotspotRef{kHotspotRefType, 0, 1};

  MovieBuilder movie(o.output, kMovieTimeScale);
  NodeHeader ndhd;
  ndhd.nodeType = kObjectTrackType;
  lumora::Track world =
      AddWorldTrack(movie, WorldContainer(WorldHeader{}, {NodeEntry{1, kObjectTrackType}}),
                    {VrSample{NodeInfoContainer(ndhd, hotspots), 0, duration}}, width, height);
  lumora::Track node = AddNodeTrack(
      movie, kObjectTrackType,
      {VrSample{ObjectNodeContainer(obji, imageRef, o.hotspots > 0 ? &hotspotRef : nullptr), 0,
                duration}},
      width, height);
  lumora::Track image = NewVideoTrack(movie, width, height);
  AppendFrames(movie, image, views, o.viewDuration, 0);
  // The frames are meant to be reached through the node's reference, not played as a running
  // video, so the track is disabled.
  host::SetTrackEnabledState(image, false);
  movie.AddReference(world, node, kObjectTrackType);
  if (movie.AddReference(node, image, kImageRefType) != 1)
    throw MakeError(lumora::kParamErr, "image track reference");
  if (o.hotspots > 0) {
    lumora::Track spots = NewVideoTrack(movie, width, height);
    // Hotspot frames use the same duration and start as the views, so one track time finds a view
    // and its hotspot picture.
    AppendFrames(movie, spots, hotspotViews, o.viewDuration, 0);
    host::SetTrackEnabledState(spots, false);
    if (movie.AddReference(node, spots, kHotspotRefType) != 1)
      throw MakeError(lumora::kParamErr, "hotspot track reference");
  }
  if (o.textTrack) AddTextTrack(movie, "Object made by vrexport", duration, width, 24);
  if (o.soundTrack) AddSoundTrack(movie, 0.5);
  movie.AddMovieUserData(FourCharCode("ctyp"), {'o', 'r', 'v', 'i'});
  movie.Commit();
}

}  // namespace app::vr
