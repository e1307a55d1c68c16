/*
 * Flattens a single-node panorama movie through the steps of FlattenPipeline, with
 * FlattenPanoramaV2 as the entry. FindStructure reads the panorama record and claims the tracks;
 * PrepareOutput may build new preview records, AddKindTracks puts them in a new track and points
 * the node at it, and AssignOffsets places the tiles in the order for the panorama type.
 * BuildsPreview decides between a new preview and the old one, and several steps rely on that same
 * answer. previewBlock_ owns the new records while newPreview_ only lists them, which governs the
 * order of cleanup.
 */
#include "flattener/panorama_v2_flatten.h"

#include <lumora/result_codes.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "flattener/flatten_routines.h"
#include "flattener/panorama_preview.h"
#include "geometry/tile_order.h"
#include "host/handle_lock_guard.h"
#include "host/host_ops.h"
#include "host/result_code.h"
#include "host/temp_block.h"
#include "model/movie_kind.h"
#include "model/sample_record.h"
#include "model/track_object.h"

namespace vrx::flattener {
namespace {

using lumora::FourCharCode;
using model::SampleRecord;

constexpr lumora::OSType kImageReference = FourCharCode("imgt");
constexpr lumora::OSType kHotspotReference = FourCharCode("hott");
constexpr lumora::OSType kPanoramaAtom = FourCharCode("pdat");
constexpr lumora::OSType kPreviewReferenceAtom = FourCharCode("tref");
constexpr lumora::OSType kCubeFaceAtom = FourCharCode("cufa");
constexpr lumora::OSType kCube = FourCharCode("cube");
constexpr lumora::OSType kRowCylinder = FourCharCode("hcyl");
constexpr lumora::OSType kColumnCylinder = FourCharCode("vcyl");
constexpr lumora::OSType kVideo = FourCharCode("vide");
constexpr lumora::OSType kAliasType = FourCharCode("alis");
constexpr std::int16_t kPreviewVolume = 0x0100;
constexpr std::uint32_t kRowCylinderFlag = 1;

constexpr PipelineTraits kTraits{12, 3, kFillWordPanoramaV2, false};

std::uint32_t BigEndian32(const std::uint8_t* at) {
  return (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) | (std::uint32_t(at[2]) << 8) |
         std::uint32_t(at[3]);
}

// The inverse of BigEndian32, high byte first whatever the host's order: 258 is stored as 00 00 01
// 02.
void PutBigEndian32(std::uint8_t* at, std::uint32_t value) {
  at[0] = std::uint8_t(value >> 24);
  at[1] = std::uint8_t(value >> 16);
  at[2] = std::uint8_t(value >> 8);
  at[3] = std::uint8_t(value);
}

// Drops the 16 fraction bits: 0x01408000, which is 320.5, gives 320.
std::int32_t IntegerPart(lumora::Fixed value) {
  return value >> 16;
}

// Places the track's records in a tile order. A grid of more tiles than
// there are records (limit) is damaged: its order array is not made.
template <class OrderFunction>
void PlaceInTileOrder(TrackObject* track, std::int64_t tiles, std::int64_t limit,
                      std::uint32_t& cursor, OrderFunction order) {
  // The hotspot track is optional, so callers may pass it on unchecked.
  if (!track) return;
  // An empty or oversized grid falls back to list order, so the records still get offsets.
  if (tiles <= 0 || tiles > limit) {
    AssignSampleOffsets(track, cursor);
    return;
  }
  std::vector<std::int32_t> indices(std::size_t(tiles), 0);
  order(indices.data());
  AssignSampleOffsetsInOrder(track, indices.data(), std::int32_t(tiles), cursor);
}

}  // namespace

// Replaces the node's first 'tref' atom with one that holds a single entry: the 'imgt' type, the
// preview resolution and the index of the new track's reference.
void RewritePreviewReference(SampleRecord* nodeRecord, std::int32_t index) {
  lumora::AtomContainer container = nodeRecord->data;
  if (!container) throw ResultCode{lumora::kParamErr};
  const lumora::AtomRef old = host::FindChildAtomByIndex(container, lumora::kParentIsContainer,
                                                         kPreviewReferenceAtom, 1, nullptr);
  // The old atom goes first, as the new one takes its place at index 1 with ID 1.
  if (old != 0) ThrowResult(host::RemoveAtom(container, old));
  std::uint8_t entry[kPreviewReferenceEntrySize];
  PutBigEndian32(&entry[0], kImageReference);
  entry[4] = std::uint8_t(kPreviewResolution >> 8);
  entry[5] = std::uint8_t(kPreviewResolution);
  PutBigEndian32(&entry[6], std::uint32_t(index));
  ThrowResult(host::InsertChildAtom(container, lumora::kParentIsContainer, kPreviewReferenceAtom, 1,
                                    1, std::int32_t(sizeof entry), entry, nullptr));
  // The container has changed size, and the offsets that follow are laid out from the record's
  // size.
  nodeRecord->RefreshSize();
}

PanoramaV2Flatten::PanoramaV2Flatten(lumora::Movie movie, const lumora::FileSpec& file,
                                     const PreviewSettings* preview, ProgressProc procedure,
                                     lumora::Word refCon)
    : FlattenPipeline(movie, file, procedure, refCon, kTraits), preview_(preview) {}

// The track must forget its list before the block deletes the records, or it would be left
// pointing at deleted ones.
PanoramaV2Flatten::~PanoramaV2Flatten() {
  DiscardKindTracks();
  DisposePreviewRecords(previewBlock_);
}

void PanoramaV2Flatten::FindStructure() {
  source_.BuildTrackList();
  world_ = source_.FindTrackOfType(model::kWorldTrackType, 1);
  node_ = source_.FindTrackOfType(model::kPanoramaTrackType, 1);
  if (!world_ || !node_) throw ResultCode{lumora::kInvalidTrackErr};
  Claim(world_);
  Claim(node_);

  node_->BuildSampleList(false);
  nodeRecord_ = node_->GetSample(1);
  if (!nodeRecord_) throw ResultCode{lumora::kInvalidTrackErr};
  // The atoms read below and in later steps live in this record's data, so it must be loaded
  // first.
  nodeRecord_->Load();
  NextStage();

  lumora::AtomContainer node = nodeRecord_->data;
  const lumora::AtomRef record =
      host::FindChildAtomById(node, lumora::kParentIsContainer, kPanoramaAtom, 1);
  ThrowResult(host::LastMovieError());
  if (record == 0) throw ResultCode{lumora::kInvalidTrackErr};
  std::int32_t size = 0;
  lumora::Ptr data = nullptr;
  ThrowResult(host::GetAtomDataPointer(node, record, &size, &data));
  // A shorter record would be read past its end by the copy below.
  if (size < std::int32_t(model::kPanoramaRecordSize)) throw ResultCode{lumora::kInvalidTrackErr};
  std::memcpy(&panorama_, data, model::kPanoramaRecordSize);
  model::PanoramaRecordToHost(&panorama_);
  // A type of 0 leaves the choice to the flags: flags of 1 give 'hcyl', flags of 0 give 'vcyl'.
  // Later steps then test only the type.
  if (panorama_.panoramaType == 0)
    panorama_.panoramaType =
        (panorama_.flags & kRowCylinderFlag) != 0 ? kRowCylinder : kColumnCylinder;

  // Needs the record in host byte order, as it supplies the reference index.
  image_ = source_.FindReferencedTrack(node_->track, kImageReference,
                                       std::int32_t(panorama_.imageTrackRef));
  if (!image_ || image_->handled != 0) throw ResultCode{lumora::kInvalidTrackErr};
  // Claimed before the two searches below, so neither can take the image track for itself.
  Claim(image_);
  NextStage();

  FindHotspotTrack();
  FindOldPreviewTrack();
}

void PanoramaV2Flatten::FindHotspotTrack() {
  // Without a usable hotspot track the panorama is flattened without one.
  try {
    // A stored index of 0 means the panorama has no hotspots, even if the node track holds such
    // references.
    if (host::CountTrackReferences(node_->track, kHotspotReference) < 1 ||
        panorama_.hotspotTrackRef == 0)
      return;
    TrackObject* found = source_.FindReferencedTrack(node_->track, kHotspotReference,
                                                     std::int32_t(panorama_.hotspotTrackRef));
    if (found && found->handled == 0) {
      hotspot_ = found;
      Claim(hotspot_);
    }
  } catch (const ResultCode&) {
    // Clears a pointer set just before a throw from Claim, so later steps see no hotspot track.
    hotspot_ = nullptr;
  }
}

// Looks through the entries of the 'tref' atom for an image reference at the preview resolution.
// An absent or unreadable atom is no error: there is simply no old preview.
void PanoramaV2Flatten::FindOldPreviewTrack() {
  lumora::AtomContainer node = nodeRecord_->data;
  const lumora::AtomRef references = host::FindChildAtomByIndex(node, lumora::kParentIsContainer,
                                                                kPreviewReferenceAtom, 1, nullptr);
  if (references == 0) return;
  std::int32_t size = 0;
  lumora::Ptr data = nullptr;
  if (host::GetAtomDataPointer(node, references, &size, &data) != 0 || !data) return;
  // Copied out because the loop calls into the host and the track list while data points into an
  // unlocked handle. A negative size counts as empty.
  std::vector<std::uint8_t> entries(data, data + std::max(size, 0));
  // Runs only while a whole entry is left, so a cut-off tail is ignored.
  for (std::size_t at = 0; at + kPreviewReferenceEntrySize <= entries.size();
       at += kPreviewReferenceEntrySize) {
    const std::uint8_t* entry = &entries[at];
    const std::uint16_t resolution = std::uint16_t((entry[4] << 8) | entry[5]);
    if (BigEndian32(entry) != kImageReference || resolution != kPreviewResolution) continue;
    TrackObject* found = source_.FindReferencedTrack(node_->track, kImageReference,
                                                     std::int32_t(BigEndian32(entry + 6)));
    if (found && found->handled == 0) {
      oldPreview_ = found;
      Claim(oldPreview_);
    }
    // The first matching entry decides, even when its track is not found or already claimed.
    return;
  }
}

// True when settings were given and the type is one of the three that can be rendered. It reads
// the type that FindStructure fills in, so it has no meaning before that.
bool PanoramaV2Flatten::BuildsPreview() const {
  const lumora::OSType type = panorama_.panoramaType;
  return preview_ && (type == kCube || type == kRowCylinder || type == kColumnCylinder);
}

void PanoramaV2Flatten::BuildSampleLists() {
  world_->BuildSampleList(false);
  // An old preview is kept whenever no new one replaces it.
  if (oldPreview_ && !BuildsPreview()) {
    oldPreview_->BuildSampleList(false);
    SortSamplesByTrackTime(oldPreview_);
  }
  image_->BuildSampleList(false);
  // Tile orders name records by their place in the list, so the list has to be in time order
  // first.
  SortSamplesByTrackTime(image_);
  if (hotspot_) {
    hotspot_->BuildSampleList(false);
    SortSamplesByTrackTime(hotspot_);
  }
  NextStage();
}

void PanoramaV2Flatten::PrepareOutput() {
  if (!BuildsPreview()) return;
  // A cube takes its face size from the track and renders one image per sample; a cylinder takes
  // size and tile counts from the panorama record.
  if (panorama_.panoramaType == kCube) {
    lumora::Fixed width = 0, height = 0;
    image_->GetDimensions(width, height);
    lumora::TimeValue first = 0, end = 0;
    const std::int32_t count = image_->GetSampleSpan(first, end);
    previewBlock_ = BuildCubePreview(*preview_, image_, IntegerPart(width), IntegerPart(height),
                                     count, previewWidth_, previewHeight_);
  } else {
    previewBlock_ = BuildCylinderPreview(*preview_, image_, panorama_.imageWidth,
                                         panorama_.imageHeight, panorama_.imageTilesX,
                                         panorama_.imageTilesY, previewWidth_, previewHeight_);
  }
}

std::vector<TrackObject*> PanoramaV2Flatten::RebuiltTracks() const {
  std::vector<TrackObject*> tracks{world_, node_, image_};
  if (hotspot_) tracks.push_back(hotspot_);
  // The same test as in BuildSampleLists, so an old preview is named only when its list was built.
  // A replaced one is left out.
  if (oldPreview_ && !BuildsPreview()) tracks.push_back(oldPreview_);
  return tracks;
}

void PanoramaV2Flatten::AddKindTracks() {
  if (previewBlock_) {
    // The preview records were timed in the image media's scale, so the new track must use that
    // same scale.
    const lumora::TimeScale scale = host::GetMediaTimeScaleValue(image_->GetMedia());
    newPreview_.reset(newMovie_.NewTrack(host::MakeFixedFromLong(previewWidth_),
                                         host::MakeFixedFromLong(previewHeight_), kVideo, scale,
                                         alias_, kAliasType, kPreviewVolume));
    if (!newPreview_) throw ResultCode{lumora::kMemFullErr};
    try {
      newPreview_->AppendSamplesFromBlock(previewBlock_);
    } catch (...) {
      // The records stay with the block.
      newPreview_->ForgetSampleList();
      throw;
    }
    newPreview_->SetEnabled(false);
    // Links the node's copy to the new track; the returned index is what the node's 'tref' atom
    // must name.
    const std::int32_t index =
        references_->AddEntry(CopyOf(node_), newPreview_.get(), kImageReference);
    RewritePreviewReference(nodeRecord_, index);
  }
  NextStage();
}

// The single place that picks the preview for offsets and writing. A replaced old preview is never
// returned, so the result can be null before the new track exists.
TrackObject* PanoramaV2Flatten::PreviewListTrack() const {
  if (newPreview_) return newPreview_.get();
  if (oldPreview_ && !BuildsPreview()) return oldPreview_;
  return nullptr;
}

void PanoramaV2Flatten::AssignOffsets(std::uint32_t& cursor) {
  AssignSampleOffsets(world_, cursor);
  AssignSampleOffsets(node_, cursor);
  const lumora::OSType type = panorama_.panoramaType;
  TrackObject* preview = PreviewListTrack();
  // A cube preview with several samples is left to OrderCube, which places it in tile order; a
  // preview of one sample goes here, ahead of the tiles.
  if (preview && !(type == kCube && preview->SampleCount() > 1))
    AssignSampleOffsets(preview, cursor);

  lumora::Fixed viewWidth = 0, viewHeight = 0;
  world_->GetDimensions(viewWidth, viewHeight);
  const geometry::CylinderView view{
      std::fabs(panorama_.maxPan - panorama_.minPan - 360.0f) < 0.001f,
      panorama_.minPan,
      panorama_.maxPan,
      panorama_.minTilt,
      panorama_.maxTilt,
      panorama_.defaultPan,
      panorama_.defaultTilt,
      panorama_.defaultFieldOfView,
      IntegerPart(viewWidth),
      IntegerPart(viewHeight)};

  if (type == kColumnCylinder || type == kRowCylinder) {
    const bool columns = type == kColumnCylinder;
    auto place = [&](TrackObject* track, std::uint16_t tilesX, std::uint16_t tilesY) {
      // Widened first, as 65535 by 65535 tiles would overflow a 32-bit int.
      const std::int64_t tiles = std::int64_t(tilesX) * tilesY;
      // The limit is the track's own record count, so a grid of 24 tiles over 20 records falls
      // back to list order.
      PlaceInTileOrder(track, tiles, track ? track->SampleCount() : 0, cursor,
                       [&](std::int32_t* order) {
                         if (columns)
                           geometry::OrderColumnCylinderTiles(tilesX, tilesY, view, order);
                         else
                           geometry::OrderRowCylinderTiles(tilesX, tilesY, view, order);
                       });
    };
    place(hotspot_, panorama_.hotspotTilesX, panorama_.hotspotTilesY);
    place(image_, panorama_.imageTilesX, panorama_.imageTilesY);
  } else if (type == kCube) {
    OrderCube(cursor);
  } else {
    // No tile order is known for this type: the tiles keep their time order.
    if (hotspot_) AssignSampleOffsets(hotspot_, cursor);
    AssignSampleOffsets(image_, cursor);
  }
}

void PanoramaV2Flatten::OrderCube(std::uint32_t& cursor) {
  // The grid is derived from the sample count over six faces: 24 samples give 4 per face, so 2 by
  // 2. With 18 there are 3 per face, not a square, so 3 by 1. Fewer than 6 give no tiles, and list
  // order is used.
  const auto perFace = std::int32_t(image_->SampleCount() / 6);
  const auto side = std::int32_t(std::sqrt(double(perFace)));
  const std::int32_t across = side * side == perFace ? side : perFace;
  const std::int32_t down = side * side == perFace ? side : 1;
  const std::int64_t tiles = 6 * std::int64_t(across) * down;

  // The face table, when the node holds one for every tile.
  std::unique_ptr<TempBlock> faceTable;
  lumora::AtomContainer node = nodeRecord_->data;
  const lumora::AtomRef faces =
      host::FindChildAtomById(node, lumora::kParentIsContainer, kCubeFaceAtom, 1);
  std::int32_t size = 0;
  lumora::Ptr data = nullptr;
  // The table must hold a full record of floats for every tile. The size test matters when there
  // are no tiles, since an empty atom would otherwise pass.
  if (faces != 0 && host::GetAtomDataPointer(node, faces, &size, &data) == 0 && data &&
      std::int64_t(size / 4) >= tiles * geometry::kCubeTileRecordFloats && size > 0) {
    faceTable = std::make_unique<TempBlock>(lumora::BlockSize(size), false, false);
    // The table is optional, so a failed allocation only drops it and the ordering gets a null
    // pointer.
    if (*faceTable) {
      const auto* from = reinterpret_cast<const std::uint8_t*>(data);
      auto* to = faceTable->As<float>();
      for (std::int32_t i = 0; i < size / 4; ++i) {
        const std::uint32_t bits = BigEndian32(from + 4 * i);
        // Copies the bits unchanged instead of converting the number: 3F 80 00 00 becomes 1.0.
        std::memcpy(&to[i], &bits, sizeof bits);
      }
    } else {
      faceTable.reset();
    }
  }
  const float* table = faceTable ? faceTable->As<float>() : nullptr;

  lumora::Fixed viewWidth = 0, viewHeight = 0;
  world_->GetDimensions(viewWidth, viewHeight);
  auto place = [&](TrackObject* track) {
    // The grid comes from the image track's own count.
    PlaceInTileOrder(track, tiles, tiles, cursor, [&](std::int32_t* order) {
      geometry::OrderCubeTiles(across, down, table, panorama_.defaultPan, panorama_.defaultTilt,
                               panorama_.defaultFieldOfView, IntegerPart(viewWidth),
                               IntegerPart(viewHeight), true, order);
    });
  };
  TrackObject* preview = PreviewListTrack();
  // A one-sample preview already got its offset in AssignOffsets.
  if (preview && preview->SampleCount() > 1) place(preview);
  place(hotspot_);
  place(image_);
}

void PanoramaV2Flatten::AfterOffsets() {
  NextStage();
}

std::vector<std::pair<TrackObject*, TrackObject*>> PanoramaV2Flatten::KindReferencedTracks() const {
  // The new preview track is its own source: its list holds the records.
  if (newPreview_) return {{newPreview_.get(), newPreview_.get()}};
  return {};
}

// Undoes AddKindTracks but keeps the records in previewBlock_. With no new track and a null block
// it does nothing, so the destructor can call it at any stage.
void PanoramaV2Flatten::DiscardKindTracks() {
  if (newPreview_) {
    // Must come before the reset, because the records belong to the block and not to this track.
    newPreview_->ForgetSampleList();
    newPreview_.reset();
  }
  // Clears the old offsets, so the records count as unplaced if they are used again.
  for (std::int32_t i = 0; i < PreviewRecordCount(previewBlock_); ++i)
    if (SampleRecord* record = PreviewRecordAt(previewBlock_, i)) record->mark = 0;
}

// These tracks are listed by time but may be placed in tile order, so their offsets need not rise
// along the list.
std::vector<TrackObject*> PanoramaV2Flatten::TracksSortedByOffset() const {
  std::vector<TrackObject*> tracks;
  if (hotspot_) tracks.push_back(hotspot_);
  tracks.push_back(image_);
  return tracks;
}

void PanoramaV2Flatten::BeforeWriting() {
  NextStage();
}

// Follows the order in which AssignOffsets and OrderCube move the cursor; a change to one needs
// the same change in the other.
std::vector<TrackObject*> PanoramaV2Flatten::WriteOrder() const {
  std::vector<TrackObject*> tracks{world_, node_};
  if (TrackObject* preview = PreviewListTrack()) tracks.push_back(preview);
  if (hotspot_) tracks.push_back(hotspot_);
  tracks.push_back(image_);
  return tracks;
}

// A null preview is allowed and means that no new preview is built, while a null movie or file is
// refused. Thrown result codes and memory failures become the returned error.
lumora::OSErr FlattenPanoramaV2(lumora::Movie movie, const lumora::FileSpec* file,
                                const PreviewSettings* preview, lumora::ProcAddress procedure,
                                lumora::Word refCon) {
  if (!movie || !file) return lumora::kParamErr;
  try {
    PanoramaV2Flatten flatten(movie, *file, preview, ToProgressProc(procedure), refCon);
    return flatten.Run();
  } catch (const ResultCode& failure) {
    return lumora::OSErr(failure.code);
  } catch (const std::bad_alloc&) {
    return lumora::kMemFullErr;
  }
}

}  // namespace vrx::flattener
