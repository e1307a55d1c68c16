/*
 * Supplies the steps that differ between first-generation panoramas and objects to a shared
 * flatten pipeline: which tracks matter, how their samples are listed, and in what order those
 * samples are laid out. Finding the structure must come first, because it fills the track and
 * record members that the later steps use without testing. Sample positions all come from one
 * running cursor, advanced track by track in an order based on the viewing geometry. The entry
 * functions at the end build the flattener, run it and turn thrown failures into result codes.
 */
#include "flattener/first_generation_flatten.h"

#include <lumora/result_codes.h>

#include <cstring>
#include <new>
#include <vector>

#include "flattener/first_generation_preview.h"
#include "flattener/flatten_routines.h"
#include "flattener/object_view_order.h"
#include "geometry/tile_order.h"
#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/movie_kind.h"
#include "model/sample_record.h"
#include "model/track_object.h"

namespace vrx::flattener {
namespace {

using lumora::FourCharCode;

constexpr lumora::OSType kVideo = FourCharCode("vide");
constexpr lumora::OSType kSound = FourCharCode("soun");
constexpr lumora::OSType kNavigationItem = FourCharCode("NAVG");
// 360 in 16.16 fixed point: 0x168 is 360, in the upper half.
constexpr lumora::Fixed kFull360 = 0x01680000;

constexpr PipelineTraits kTraits{10, 2, kFillWordOthers, true};

float FixedToFloat(lumora::Fixed value) {
  // 0x00018000 gives 1.5. A double holds each 32-bit value exactly, so rounding happens only once,
  // on the way to float.
  return float(double(value) / 65536.0);
}

std::int32_t IntegerPart(lumora::Fixed value) {
  // Drops the fraction: 0x01408000, which is 320.5, gives 320.
  return value >> 16;
}

// Column-cylinder order of a tile grid; a grid naming more tiles than the
// track has records is damaged and keeps list order.
void PlaceColumnCylinder(TrackObject* track, std::uint16_t tilesAlongTilt,
                         std::uint16_t tilesAlongPan, const geometry::CylinderView& view,
                         std::uint32_t& cursor) {
  // A panorama without a hotspot track comes through here with null; the cursor then stays where
  // it is.
  if (!track) return;
  // Widened before multiplying, since two 16-bit counts near 65535 would overflow a 32-bit int.
  const std::int64_t tiles = std::int64_t(tilesAlongTilt) * tilesAlongPan;
  // A 4 by 6 grid needs at least 24 records; with 20, list order is kept. A zero count in either
  // direction takes the same way out, so the order array below is not empty.
  if (tiles <= 0 || tiles > std::int64_t(track->SampleCount())) {
    AssignSampleOffsets(track, cursor);
    return;
  }
  std::vector<std::int32_t> order(std::size_t(tiles), 0);
  geometry::OrderColumnCylinderTiles(tilesAlongTilt, tilesAlongPan, view, order.data());
  AssignSampleOffsetsInOrder(track, order.data(), std::int32_t(tiles), cursor);
}

// Runs a flatten job so that a thrown code becomes the return value, narrowed to OSErr. Objects
// built inside the job are destroyed by unwinding before that value is returned.
template <class Routine>
lumora::OSErr RunCaught(Routine run) {
  try {
    return run();
  } catch (const ResultCode& failure) {
    return lumora::OSErr(failure.code);
  } catch (const std::bad_alloc&) {
    return lumora::kMemFullErr;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Panoramas

PanoramaV1Flatten::PanoramaV1Flatten(lumora::Movie movie, const lumora::FileSpec& file,
                                     const PreviewSettings* preview, ProgressProc procedure,
                                     lumora::Word refCon)
    : FlattenPipeline(movie, file, procedure, refCon, kTraits), preview_(preview) {}

std::uint32_t PanoramaV1Flatten::DescriptionWord(std::size_t at) const {
  // The handle is dereferenced at each read, so no pointer into the block is kept between calls.
  // The offset must lie within kPanoramaDescriptionSize, the length FindStructure has checked.
  return ReadBigEndian32(*nodeRecord_->description + at);
}

std::uint16_t PanoramaV1Flatten::DescriptionHalf(std::size_t at) const {
  return ReadBigEndian16(*nodeRecord_->description + at);
}

void PanoramaV1Flatten::FindStructure() {
  source_.BuildTrackList();
  node_ = source_.FindTrackOfType(model::kPanoramaV1TrackType, 1);
  if (!node_) throw ResultCode{lumora::kInvalidTrackErr};
  Claim(node_);
  node_->BuildSampleList(false);
  // Exactly one record is accepted, so a node track with none or with several is refused.
  if (node_->SampleCount() != 1) throw ResultCode{lumora::kInvalidTrackErr};
  nodeRecord_ = node_->GetSample(1);
  nodeRecord_->Load();
  // The fields read below must lie inside the description and the header.
  if (!nodeRecord_->description || !nodeRecord_->data ||
      host::GetHandleBlockSize(nodeRecord_->description) <
          lumora::BlockSize(kPanoramaDescriptionSize) ||
      host::GetHandleBlockSize(nodeRecord_->data) < lumora::BlockSize(kPanoramaHeaderSize))
    throw ResultCode{lumora::kInvalidTrackErr};

  scene_ = source_.FindTrackByID(std::int32_t(DescriptionWord(kSceneTrackIdAt)));
  // The scene track is required. The handled test also keeps a track that already has a role, such
  // as the node track, from being taken as the scene.
  if (!scene_ || scene_->handled != 0) throw ResultCode{lumora::kInvalidTrackErr};
  Claim(scene_);
  // The hotspot track is optional: an ID of 0, an ID that names no track, or a track already taken
  // leaves hotspot_ null and the flattening goes on without it.
  if (const std::uint32_t id = DescriptionWord(kHotspotTrackIdAt); id != 0) {
    TrackObject* found = source_.FindTrackByID(std::int32_t(id));
    if (found && found->handled == 0) {
      hotspot_ = found;
      Claim(hotspot_);
    }
  }
  NextStage();

  if (preview_) {
    // The preview builder is given the record's own handles, so the record's size is refreshed
    // afterwards, before AssignOffsets lays out the samples.
    BuildFirstGenPreview(*preview_, scene_, nodeRecord_->description, nodeRecord_->data);
    nodeRecord_->RefreshSize();
  }
}

void PanoramaV1Flatten::BuildSampleLists() {
  // The node track is left out because FindStructure has already built its list to reach the
  // record.
  scene_->BuildSampleList(false);
  if (hotspot_) hotspot_->BuildSampleList(false);
  NextStage();
}

std::vector<TrackObject*> PanoramaV1Flatten::RebuiltTracks() const {
  // This is the order in which AssignOffsets advances the cursor, and WriteOrder returns the same
  // list. Keep them in step, so that tracks are written in the order of their offsets.
  std::vector<TrackObject*> tracks{node_};
  if (hotspot_) tracks.push_back(hotspot_);
  tracks.push_back(scene_);
  return tracks;
}

void PanoramaV1Flatten::AddKindTracks() {
  // The description names the tracks of the new movie. Without a hotspot
  // track it names none: an old ID could name another track there.
  lumora::Ptr description = *nodeRecord_->description;
  // The copies must exist by now. After this the loaded description holds IDs of the new movie, so
  // they can no longer be used to look up tracks in the source.
  WriteBigEndian32(description + kSceneTrackIdAt,
                   std::uint32_t(host::GetTrackIDOf(CopyOf(scene_)->track)));
  WriteBigEndian32(description + kHotspotTrackIdAt,
                   hotspot_ ? std::uint32_t(host::GetTrackIDOf(CopyOf(hotspot_)->track)) : 0);
}

void PanoramaV1Flatten::AssignOffsets(std::uint32_t& cursor) {
  AssignSampleOffsets(node_, cursor);
  const auto startPan = lumora::Fixed(DescriptionWord(kStartPanAt));
  const auto endPan = lumora::Fixed(DescriptionWord(kEndPanAt));
  const lumora::Ptr header = *nodeRecord_->data;
  lumora::Fixed viewWidth = 0, viewHeight = 0;
  scene_->GetDimensions(viewWidth, viewHeight);
  // The first field tells whether the panorama closes on itself. The test is on fixed-point values
  // and so is exact: 0 to 360 passes, 0 to 180 does not. Angles go in as floats, view sizes as
  // whole numbers.
  const geometry::CylinderView view{
      endPan - startPan == kFull360,
      FixedToFloat(startPan),
      FixedToFloat(endPan),
      FixedToFloat(lumora::Fixed(DescriptionWord(kBottomTiltAt))),
      FixedToFloat(lumora::Fixed(DescriptionWord(kTopTiltAt))),
      FixedToFloat(lumora::Fixed(ReadBigEndian32(header + kDefaultPanAt))),
      FixedToFloat(lumora::Fixed(ReadBigEndian32(header + kDefaultTiltAt))),
      FixedToFloat(lumora::Fixed(ReadBigEndian32(header + kDefaultFieldOfViewAt))),
      IntegerPart(viewWidth),
      IntegerPart(viewHeight)};
  // First-generation panoramas are always column cylinders.
  PlaceColumnCylinder(hotspot_, DescriptionHalf(kHotspotTilesXAt),
                      DescriptionHalf(kHotspotTilesYAt), view, cursor);
  // The X count goes in as tiles along tilt and the Y count as tiles along pan, because the stored
  // picture of a column cylinder lies on its side. Swapping them would order the tiles wrongly.
  PlaceColumnCylinder(scene_, DescriptionHalf(kSceneTilesXAt), DescriptionHalf(kSceneTilesYAt),
                      view, cursor);
}

void PanoramaV1Flatten::AfterOffsets() {
  NextStage();
}

std::vector<TrackObject*> PanoramaV1Flatten::TracksSortedByOffset() const {
  return {scene_};
}

std::vector<TrackObject*> PanoramaV1Flatten::WriteOrder() const {
  return RebuiltTracks();
}

// ---------------------------------------------------------------------------
// Objects

ObjectNavigation NavigationFromStored(const std::uint8_t (&stored)[48]) {
  // The 48 stored bytes are read as eight 16-bit values at 0 to 15, seven 32-bit values at 16 to
  // 43, and four bytes at 44 to 47 that are copied unconverted.
  ObjectNavigation n{};
  std::uint16_t halves[8];
  for (int i = 0; i < 8; ++i) halves[i] = ReadBigEndian16(stored + 2 * i);
  // Copying whole runs relies on ObjectNavigation starting with eight adjacent 16-bit fields and
  // having seven adjacent 32-bit ones from fieldOfView on. Moving a member would put values into
  // the wrong fields.
  std::memcpy(&n, halves, sizeof halves);
  lumora::Fixed words[7];
  for (int i = 0; i < 7; ++i) words[i] = lumora::Fixed(ReadBigEndian32(stored + 16 + 4 * i));
  std::memcpy(&n.fieldOfView, words, sizeof words);
  std::memcpy(&n.reserved2, stored + 44, 4);
  return n;
}

ObjectV1Flatten::ObjectV1Flatten(lumora::Movie movie, const lumora::FileSpec& file,
                                 ProgressProc procedure, lumora::Word refCon)
    : FlattenPipeline(movie, file, procedure, refCon, kTraits) {}

void ObjectV1Flatten::FindStructure() {
  source_.BuildTrackList();
  image_ = source_.FindTrackOfType(kVideo, 1);
  if (!image_) throw ResultCode{lumora::kInvalidTrackErr};
  Claim(image_);
  NextStage();

  // Readers look the record up with the view track's ID as the item index.
  lumora::UserData userData = host::GetMovieUserDataList(source_.movie);
  // Checked before the null test, so that the host's own error code is reported when there is one.
  ThrowResult(host::LastMovieError());
  if (!userData) throw ResultCode{lumora::kInvalidTrackErr};
  // Zeroed first, so bytes the read does not fill count as zero.
  std::uint8_t stored[48] = {};
  ThrowResult(host::ReadUserDataItem(userData, stored, sizeof stored, kNavigationItem,
                                     host::GetTrackIDOf(image_->track)));
  navigation_ = NavigationFromStored(stored);
}

void ObjectV1Flatten::BuildSampleLists() {
  image_->BuildSampleList(false);
  SortSamplesByTrackTime(image_);
  // Sample numbers start at 1, so a missing first sample means an empty track, which leaves no
  // views to order.
  if (!image_->GetSample(1)) throw ResultCode{lumora::kInvalidTrackErr};
  NextStage();
}

void ObjectV1Flatten::CheckOtherTrack(TrackObject* track) {
  // A sound track ends the whole export with kInvalidMediaErr; tracks of other media types pass
  // this check.
  if (track->GetMediaType() == kSound) throw ResultCode{lumora::kInvalidMediaErr};
}

std::vector<TrackObject*> ObjectV1Flatten::RebuiltTracks() const {
  return {image_};
}

void ObjectV1Flatten::AssignOffsets(std::uint32_t& cursor) {
  ObjectViewGrid grid;
  grid.rows = navigation_.rows;
  grid.columns = navigation_.columns;
  // The time one view takes up in the track: 2 frames of 60 units each give 120. The cast makes
  // the product an unsigned 32-bit one.
  grid.viewDuration = std::uint32_t(navigation_.framesPerView) * navigation_.frameDuration;
  // First-generation objects are laid out as having a single view state, numbered 1.
  grid.viewStateCount = 1;
  grid.defaultViewState = 1;
  grid.minTilt = float(host::FixedAsDouble(navigation_.startTilt));
  grid.maxTilt = float(host::FixedAsDouble(navigation_.endTilt));
  grid.defaultTilt = float(host::FixedAsDouble(navigation_.initialTilt));
  grid.minPan = float(host::FixedAsDouble(navigation_.startPan));
  grid.maxPan = float(host::FixedAsDouble(navigation_.endPan));
  grid.defaultPan = float(host::FixedAsDouble(navigation_.initialPan));
  OrderObjectViews(image_, grid, cursor);
}

void ObjectV1Flatten::AfterOffsets() {
  NextStage();
}

std::vector<TrackObject*> ObjectV1Flatten::TracksSortedByOffset() const {
  return {image_};
}

std::vector<TrackObject*> ObjectV1Flatten::WriteOrder() const {
  return {image_};
}

// ---------------------------------------------------------------------------

lumora::OSErr FlattenPanoramaV1(lumora::Movie movie, const lumora::FileSpec* file,
                                const PreviewSettings* preview, lumora::ProcAddress procedure,
                                lumora::Word refCon) {
  // Tested here because the file pointer is dereferenced below.
  if (!movie || !file) return lumora::kParamErr;
  return RunCaught([&] {
    // Built inside the caught job, so a failure in the constructor is also returned as a code. The
    // preview pointer is only borrowed and must stay valid until Run returns.
    PanoramaV1Flatten flatten(movie, *file, preview, ToProgressProc(procedure), refCon);
    return flatten.Run();
  });
}

lumora::OSErr FlattenObjectV1(lumora::Movie movie, const lumora::FileSpec* file,
                              lumora::ProcAddress procedure, lumora::Word refCon) {
  if (!movie || !file) return lumora::kParamErr;
  return RunCaught([&] {
    // Objects take no preview; otherwise this works as the panorama entry does.
    ObjectV1Flatten flatten(movie, *file, ToProgressProc(procedure), refCon);
    return flatten.Run();
  });
}

}  // namespace vrx::flattener
