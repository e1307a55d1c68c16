/*
 * Flattens a single-node object movie by filling in the steps of FlattenPipeline, started by
 * FlattenObjectV2, which turns thrown result codes into a returned error. FindStructure comes
 * first: it sets the track pointers and reads the object record that the later steps share.
 * AssignOffsets then moves one cursor through the world, node, hotspot and image tracks, and
 * WriteOrder names them in that same order. The hotspot track is optional, so the steps that use
 * it test the pointer first.
 */
#include "flattener/object_v2_flatten.h"

#include <lumora/result_codes.h>

#include <cstring>
#include <new>

#include "flattener/flatten_routines.h"
#include "flattener/object_view_order.h"
#include "host/handle_lock_guard.h"
#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/movie_kind.h"
#include "model/sample_record.h"
#include "model/track_object.h"

namespace vrx::flattener {
namespace {

using lumora::FourCharCode;

constexpr lumora::OSType kImageReference = FourCharCode("imgt");
constexpr lumora::OSType kHotspotReference = FourCharCode("hott");
constexpr lumora::OSType kObjectAtom = FourCharCode("obji");
constexpr lumora::OSType kImageTrackAtom = FourCharCode("imtr");
constexpr lumora::OSType kHotspotTrackAtom = FourCharCode("hstr");
constexpr lumora::OSType kSound = FourCharCode("soun");
// An entry has a four-byte reference type at 0 and a four-byte index at 6; the two bytes at 4 are
// not used here.
constexpr std::int32_t kReferenceEntrySize = 10;

constexpr PipelineTraits kTraits{12, 3, kFillWordOthers, true};

// Built byte by byte, so neither the host's byte order nor the alignment matters: 00 00 01 02
// gives 258.
std::uint32_t BigEndian32(const std::uint8_t* at) {
  return (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) | (std::uint32_t(at[2]) << 8) |
         std::uint32_t(at[3]);
}

}  // namespace

ObjectV2Flatten::ObjectV2Flatten(lumora::Movie movie, const lumora::FileSpec& file,
                                 ProgressProc procedure, lumora::Word refCon)
    : FlattenPipeline(movie, file, procedure, refCon, kTraits) {}

void ObjectV2Flatten::FindStructure() {
  source_.BuildTrackList();
  world_ = source_.FindTrackOfType(model::kWorldTrackType, 1);
  node_ = source_.FindTrackOfType(model::kObjectTrackType, 1);
  if (!world_ || !node_) throw ResultCode{lumora::kInvalidTrackErr};
  // Claimed before the other searches, which refuse a track whose handled field is set.
  Claim(world_);
  Claim(node_);
  node_->BuildSampleList(false);
  nodeRecord_ = node_->GetSample(1);
  if (!nodeRecord_) throw ResultCode{lumora::kInvalidTrackErr};
  nodeRecord_->Load();
  NextStage();

  ReadObjectRecord();
  FindImageTrack();
  NextStage();
  FindHotspotTrack();
}

// Copies the record into object_ while the node is locked, then converts the copy to host byte
// order, so nothing points into the node's handle afterwards.
void ObjectV2Flatten::ReadObjectRecord() {
  lumora::AtomContainer node = nodeRecord_->data;
  HandleLockGuard lock(node);
  const lumora::AtomRef record =
      host::FindChildAtomById(node, lumora::kParentIsContainer, kObjectAtom, 1);
  // Tested before the zero check, so a host error keeps its own code and only an absent atom
  // becomes kInvalidTrackErr.
  ThrowResult(host::LastMovieError());
  if (record == 0) throw ResultCode{lumora::kInvalidTrackErr};
  std::int32_t size = 0;
  lumora::Ptr data = nullptr;
  ThrowResult(host::GetAtomDataPointer(node, record, &size, &data));
  // A shorter record would be read past its end.
  if (!data || size < std::int32_t(model::kObjectRecordSize))
    throw ResultCode{lumora::kInvalidTrackErr};
  std::memcpy(&object_, data, model::kObjectRecordSize);
  model::ObjectRecordToHost(&object_);
}

// Reads only the first entry of the atom and resolves it through the node track's references. The
// lock must last until the entry is decoded, as data points into the container.
TrackObject* ObjectV2Flatten::TrackNamedByAtom(lumora::OSType atomType) {
  lumora::AtomContainer node = nodeRecord_->data;
  HandleLockGuard lock(node);
  const lumora::AtomRef atom =
      host::FindChildAtomById(node, lumora::kParentIsContainer, atomType, 1);
  ThrowResult(host::LastMovieError());
  if (atom == 0) return nullptr;
  std::int32_t size = 0;
  lumora::Ptr data = nullptr;
  ThrowResult(host::GetAtomDataPointer(node, atom, &size, &data));
  if (!data || size < kReferenceEntrySize) throw ResultCode{lumora::kInvalidTrackErr};
  const auto* entry = reinterpret_cast<const std::uint8_t*>(data);
  // An entry of type 'imgt' with index 2 yields the node's second 'imgt' reference.
  return source_.FindReferencedTrack(node_->track, BigEndian32(entry),
                                     std::int32_t(BigEndian32(entry + 6)));
}

// A single 'imgt' reference leaves no choice and is taken directly; with none or several, the
// node's atom has to name the track.
void ObjectV2Flatten::FindImageTrack() {
  if (host::CountTrackReferences(node_->track, kImageReference) == 1)
    image_ = source_.FindReferencedTrack(node_->track, kImageReference, 1);
  else
    image_ = TrackNamedByAtom(kImageTrackAtom);
  // A claimed track (the world or the node itself) cannot also be the views.
  if (!image_ || image_->handled != 0) throw ResultCode{lumora::kInvalidTrackErr};
  // Keeps FindHotspotTrack from taking the image track as hotspots too.
  Claim(image_);
}

void ObjectV2Flatten::FindHotspotTrack() {
  // Without a usable hotspot track the object is flattened without one.
  try {
    TrackObject* found = nullptr;
    if (host::CountTrackReferences(node_->track, kHotspotReference) == 1)
      found = source_.FindReferencedTrack(node_->track, kHotspotReference, 1);
    else
      found = TrackNamedByAtom(kHotspotTrackAtom);
    if (found && found->handled == 0) {
      hotspot_ = found;
      Claim(hotspot_);
    }
  } catch (const ResultCode&) {
    // hotspot_ is set before Claim runs, so a throw from there must clear it again or later steps
    // would use the track.
    hotspot_ = nullptr;
  }
}

// The node's list is absent here because FindStructure has already built it. The image list must
// be sorted by track time for OrderObjectViews, which looks views up by time.
void ObjectV2Flatten::BuildSampleLists() {
  world_->BuildSampleList(false);
  image_->BuildSampleList(false);
  SortSamplesByTrackTime(image_);
  if (hotspot_) {
    hotspot_->BuildSampleList(false);
    SortSamplesByTrackTime(hotspot_);
  }
  NextStage();
}

void ObjectV2Flatten::CheckOtherTrack(TrackObject* track) {
  if (track->GetMediaType() == kSound) throw ResultCode{lumora::kInvalidMediaErr};
}

std::vector<TrackObject*> ObjectV2Flatten::RebuiltTracks() const {
  std::vector<TrackObject*> tracks{world_, node_, image_};
  if (hotspot_) tracks.push_back(hotspot_);
  return tracks;
}

// Hotspots are placed before the views, and the order of tracks here has to stay the same as in
// WriteOrder.
void ObjectV2Flatten::AssignOffsets(std::uint32_t& cursor) {
  AssignSampleOffsets(world_, cursor);
  AssignSampleOffsets(node_, cursor);
  if (hotspot_) AssignSampleOffsets(hotspot_, cursor);
  ObjectViewGrid grid;
  grid.rows = object_.rows;
  grid.columns = object_.columns;
  grid.viewDuration = object_.viewDuration;
  grid.viewStateCount = object_.viewStateCount;
  grid.defaultViewState = object_.defaultViewState;
  grid.minTilt = object_.minTilt;
  grid.maxTilt = object_.maxTilt;
  grid.defaultTilt = object_.defaultTilt;
  grid.minPan = object_.minPan;
  grid.maxPan = object_.maxPan;
  grid.defaultPan = object_.defaultPan;
  OrderObjectViews(image_, grid, cursor);
}

void ObjectV2Flatten::AfterOffsets() {
  NextStage();
}

// The image list is in time order while OrderObjectViews hands out offsets in view order, so the
// two can differ.
std::vector<TrackObject*> ObjectV2Flatten::TracksSortedByOffset() const {
  std::vector<TrackObject*> tracks;
  if (hotspot_) tracks.push_back(hotspot_);
  tracks.push_back(image_);
  return tracks;
}

void ObjectV2Flatten::BeforeWriting() {
  // The movie resource is in place: stage 5; then the samples: stage 6.
  NextStage();
  NextStage();
}

std::vector<TrackObject*> ObjectV2Flatten::WriteOrder() const {
  std::vector<TrackObject*> tracks{world_, node_};
  if (hotspot_) tracks.push_back(hotspot_);
  tracks.push_back(image_);
  return tracks;
}

// Null arguments are refused before file is dereferenced. Only ResultCode and bad_alloc become
// error codes; another exception would pass on to the caller.
lumora::OSErr FlattenObjectV2(lumora::Movie movie, const lumora::FileSpec* file,
                              lumora::ProcAddress procedure, lumora::Word refCon) {
  if (!movie || !file) return lumora::kParamErr;
  try {
    ObjectV2Flatten flatten(movie, *file, ToProgressProc(procedure), refCon);
    return flatten.Run();
  } catch (const ResultCode& failure) {
    return lumora::OSErr(failure.code);
  } catch (const std::bad_alloc&) {
    return lumora::kMemFullErr;
  }
}

}  // namespace vrx::flattener
