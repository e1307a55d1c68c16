/*
 * Builds a single-node movie out of one node of a larger movie. ReduceWorld swaps the world
 * container in the node information description for one that names just that node; to take effect
 * it has to run before AssembleNodeMovie, which stores that description. AssembleNodeMovie finds
 * the image and hotspot tracks the node sample refers to, creates matching tracks in the node
 * movie, links them by references, and patches the new reference indices into the node sample
 * before writing it. Image and hotspot media are then copied for the node's time span.
 */
#include "splitter/node_movie_assembly.h"

#include <lumora/result_codes.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/host_ops.h"
#include "host/result_code.h"
#include "model/movie_kind.h"
#include "model/movie_object.h"
#include "model/sample_record.h"
#include "model/track_object.h"
#include "splitter/atom_access.h"

namespace vrx::splitter {
namespace {

using lumora::FourCharCode;
using lumora::OSType;

constexpr lumora::AtomRef kRoot = lumora::kParentIsContainer;
constexpr OSType kImageReference = FourCharCode("imgt");
constexpr OSType kHotspotReference = FourCharCode("hott");
constexpr OSType kAlias = FourCharCode("alis");
constexpr std::int32_t kDescriptionHeader = 16;
constexpr std::int32_t kWorldHeaderSize = 24;
constexpr std::int32_t kLocationSize = 24;

// High byte first whatever the host's order: 0x1234 is stored as 0x12, 0x34.
void StoreU16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = std::uint8_t(value >> 8);
  bytes[1] = std::uint8_t(value);
}

// The world container of the description: everything after its 16-byte
// header. (Copying four bytes fewer, as older writers did for a trailing
// field our descriptions do not have, would cut the container short.)
lumora::Handle CopyWorld(lumora::Handle description) {
  const lumora::BlockSize size = host::GetHandleBlockSize(description) - kDescriptionHeader;
  if (size <= 0) return nullptr;
  lumora::Handle copy = host::NewHandleBlock(size);
  if (!copy || host::LastMemoryError() != 0) {
    if (copy) host::DisposeHandleBlock(copy);
    return nullptr;
  }
  host::LockHandleBlock(copy);
  host::MoveBytes(*description + kDescriptionHeader, *copy, size);
  host::UnlockHandleBlock(copy);
  return copy;
}

// Builds W from the source world; stops quietly at the first failing insert.
void BuildReducedWorld(lumora::AtomContainer source, lumora::AtomContainer world,
                       std::uint32_t nodeId, OSType nodeType) {
  // These defaults, all zero but the leading 2, serve when the source has no 'vrsc' atom of at
  // least 24 bytes; otherwise the source's header is taken over and only the node id at offset 8
  // is replaced.
  std::uint8_t header[kWorldHeaderSize] = {};
  StoreU16(header, 2);
  if (const AtomData old = ChildData(source, kRoot, FourCharCode("vrsc"), kFirstId);
      old && old.size >= kWorldHeaderSize)
    std::memcpy(header, old.bytes, kWorldHeaderSize);
  StoreU32(header + 8, nodeId);
  host::InsertChildAtom(world, kRoot, FourCharCode("vrsc"), kFirstId, 1, kWorldHeaderSize, header,
                        nullptr);
  if (host::InsertChildAtom(world, kRoot, FourCharCode("vrnp"), kFirstId, 1, 0, nullptr, nullptr))
    return;
  lumora::AtomRef parent = host::FindChildAtomById(world, kRoot, FourCharCode("vrnp"), kFirstId);
  if (!parent) return;
  if (host::InsertChildAtom(world, parent, FourCharCode("vrni"), lumora::AtomId(nodeId), 0, 0,
                            nullptr, nullptr))
    return;
  // Looked up again because the insertion of 'vrni' may have moved the atoms and left the earlier
  // reference stale.
  parent = host::FindChildAtomById(world, kRoot, FourCharCode("vrnp"), kFirstId);
  const lumora::AtomRef node =
      parent ? host::FindChildAtomById(world, parent, FourCharCode("vrni"), lumora::AtomId(nodeId))
             : 0;
  if (!node) return;
  std::uint8_t location[kLocationSize] = {};
  StoreU16(location, 2);
  StoreU32(location + 4, nodeType);
  host::InsertChildAtom(world, node, FourCharCode("nloc"), kFirstId, 1, kLocationSize, location,
                        nullptr);
}

// An alias record owned for a scope.
struct AliasGuard {
  lumora::AliasHandle alias = nullptr;
  ~AliasGuard() {
    if (alias) host::DisposeHandleBlock(alias);
  }
};

// A pinned handle, unpinned at the end of the scope.
class PinnedHandle {
 public:
  explicit PinnedHandle(lumora::Handle h) : h_(h) { host::PinHandleBlock(h_); }
  ~PinnedHandle() { host::UnlockHandleBlock(h_); }
  PinnedHandle(const PinnedHandle&) = delete;
  PinnedHandle& operator=(const PinnedHandle&) = delete;

 private:
  lumora::Handle h_;
};

std::int32_t ReferenceCount(model::TrackObject* track, OSType type) {
  return host::CountTrackReferences(track->track, type);
}

// A lone 'imgt' reference is taken as the image track without reading the sample. Otherwise the
// sample chooses: an object node's 'imtr' entry gives a reference type at offset 0 and an index at
// offset 6, a panorama's 'pdat' gives an 'imgt' index at offset 4. The image track is mandatory,
// so finding none throws.
model::TrackObject* FindImageTrack(const SourceTracks& source, model::SampleRecord& node,
                                   bool object) {
  model::TrackObject* found = nullptr;
  if (ReferenceCount(source.node, kImageReference) == 1) {
    found = source.movie->FindReferencedTrack(source.node->track, kImageReference, 1);
  } else if (object) {
    const AtomData entry = ChildData(node.data, kRoot, FourCharCode("imtr"), kFirstId);
    if (!entry || entry.size < 10) {
      const lumora::OSErr err = host::LastMovieError();
      throw ResultCode{err ? err : lumora::kInvalidTrackErr};
    }
    found = source.movie->FindReferencedTrack(source.node->track, LoadU32(entry.bytes),
                                              std::int32_t(LoadU32(entry.bytes + 6)));
  } else {
    const AtomData pdat = ChildData(node.data, kRoot, FourCharCode("pdat"), kFirstId);
    if (!pdat) {
      const lumora::OSErr err = host::LastMovieError();
      throw ResultCode{err ? err : lumora::kInvalidTrackErr};
    }
    found = source.movie->FindReferencedTrack(source.node->track, kImageReference,
                                              std::int32_t(ReadU32(pdat, 4)));
  }
  if (!found) throw ResultCode{lumora::kInvalidTrackErr};
  return found;
}

model::TrackObject* FindHotspotTrack(const SourceTracks& source, model::SampleRecord& node,
                                     model::SampleRecord& info, bool object) {
  if (object) {
    model::TrackObject* found = nullptr;
    if (ReferenceCount(source.node, kHotspotReference) == 1) {
      found = source.movie->FindReferencedTrack(source.node->track, kHotspotReference, 1);
    } else if (const AtomData entry = ChildData(node.data, kRoot, FourCharCode("hstr"), kFirstId);
               entry && entry.size >= 10) {
      found = source.movie->FindReferencedTrack(source.node->track, LoadU32(entry.bytes),
                                                std::int32_t(LoadU32(entry.bytes + 6)));
    }
    // An 'hspa' atom without 'hots' children means the node has no hotspots, so the track is
    // dropped; null is a normal result here. When 'hspa' itself is missing, the track found above
    // is kept.
    const lumora::AtomRef parent =
        host::FindChildAtomById(info.data, kRoot, FourCharCode("hspa"), kFirstId);
    if (parent && host::CountChildAtoms(info.data, parent, FourCharCode("hots")) == 0)
      return nullptr;
    return found;
  }
  const AtomData pdat = ChildData(node.data, kRoot, FourCharCode("pdat"), kFirstId);
  if (!pdat) return nullptr;
  // Index 0 at offset 8 stands for no hotspot image; other values count the 'hott' references from
  // 1.
  const std::uint32_t index = ReadU32(pdat, 8);
  if (ReferenceCount(source.node, kHotspotReference) < 1 || index == 0) return nullptr;
  return source.movie->FindReferencedTrack(source.node->track, kHotspotReference,
                                           std::int32_t(index));
}

// Moves the track so that its image, as its matrix maps it, starts at 0, 0.
void AlignToOrigin(model::TrackObject& track, lumora::Fixed width, lumora::Fixed height) {
  // The matrix may scale as well as move, so the offset is taken from the mapped rectangle rather
  // than from the matrix itself. If that rectangle starts at 40, 25, the track moves by -40, -25
  // and the image begins at 0, 0.
  lumora::MatrixRecord matrix{};
  host::GetTrackMatrixOf(track.track, &matrix);
  lumora::FixedRect bounds{0, 0, width, height};
  host::TransformFixedRectBy(&matrix, &bounds, nullptr);
  host::TranslateMatrixBy(&matrix, -bounds.left, -bounds.top);
  host::SetTrackMatrixOf(track.track, &matrix);
}

// AddSampleData puts the sample into the media and reports the media time where it landed;
// EndEditsAndInsert then places that stretch at track time 0. The size is measured on the data
// handle, so the record must be loaded.
void AddOneSample(model::TrackObject& track, model::SampleRecord& sample) {
  track.BeginEdits();
  lumora::TimeValue at = 0;
  track.AddSampleData(sample.data, 0, std::uint32_t(host::GetHandleBlockSize(sample.data)),
                      sample.durationPerSample, sample.description, 1, 0, &at);
  track.EndEditsAndInsert(0, at, sample.durationPerSample);
}

void WriteUserData(lumora::Movie movie, bool showController) {
  lumora::UserData list = host::GetMovieUserDataList(movie);
  const char controllerType[4] = {'o', 'r', 'v', 'i'};
  host::WriteUserDataItem(list, controllerType, 4, model::kControllerTypeItem, 0);
  const std::string plug = showController ? "controller=\"true\"" : "controller=\"false\"";
  host::WriteUserDataItem(list, plug.data(), std::int32_t(plug.size()), FourCharCode("plug"), 0);
}

}  // namespace

void ReduceWorld(model::SampleRecord& info, std::uint32_t nodeId, OSType nodeType) {
  if (!info.description) return;
  // The world sits behind a header inside the description, while the atom calls need a container
  // handle of its own; hence the copy, the separate new container and the move back at the end.
  // Both temporary handles are released here.
  lumora::Handle source = CopyWorld(info.description);
  if (!source) return;
  lumora::AtomContainer world = nullptr;
  if (host::NewAtomContainer(&world) != 0 || !world) {
    host::DisposeHandleBlock(source);
    return;
  }
  BuildReducedWorld(source, world, nodeId, nodeType);
  // A new world of 120 bytes makes a description of 136. Bytes are moved only after the resize is
  // confirmed, since a handle that did not grow would be overrun.
  const lumora::BlockSize size = host::GetHandleBlockSize(world);
  host::SetHandleBlockSize(info.description, size + kDescriptionHeader);
  if (host::LastMemoryError() == 0 &&
      host::GetHandleBlockSize(info.description) == size + kDescriptionHeader) {
    host::MoveBytes(*world, *info.description + kDescriptionHeader, size);
    const std::int32_t total = std::int32_t(size + kDescriptionHeader);
    std::memcpy(*info.description, &total, sizeof total);  // host order
  }
  host::DisposeAtomContainer(world);
  host::DisposeHandleBlock(source);
}

NodeSize AssembleNodeMovie(const SourceTracks& source, model::SampleRecord& node,
                           model::SampleRecord& info, OSType nodeType,
                           model::MovieObject& nodeMovie, bool showController) {
  const bool object = nodeType == model::kObjectTrackType;
  // Both lookups come before CreateMovieFile, so a node without a usable image track throws with
  // no movie file created. They also read the source's indices from the sample, which are
  // overwritten further down.
  model::TrackObject* sourceImages = FindImageTrack(source, node, object);
  model::TrackObject* sourceHotspots = FindHotspotTrack(source, node, info, object);

  nodeMovie.CreateMovieFile(FourCharCode("TVOD"));
  ThrowResult(host::CopyMovieSettingsTo(source.movie->movie, nodeMovie.movie));
  host::SetMovieTimeScaleTo(nodeMovie.movie, host::GetMovieTimeScaleValue(source.movie->movie));

  // Declared ahead of the tracks, so it is destroyed after them. The alias names the node movie's
  // own file and is handed to each new track with the 'alis' type.
  AliasGuard alias;
  ThrowResult(host::NewAliasForFile(nullptr, &nodeMovie.spec, &alias.alias));

  lumora::Movie target = nodeMovie.movie;
  auto world =
      std::make_unique<model::TrackObject>(target, source.world->track, alias.alias, kAlias);
  auto nodeTrack =
      std::make_unique<model::TrackObject>(target, source.node->track, alias.alias, kAlias);
  auto images =
      std::make_unique<model::TrackObject>(target, sourceImages->track, alias.alias, kAlias);
  std::unique_ptr<model::TrackObject> hotspots;
  if (sourceHotspots && host::GetTrackDurationValue(sourceHotspots->track) > 0)
    hotspots =
        std::make_unique<model::TrackObject>(target, sourceHotspots->track, alias.alias, kAlias);

  NodeSize size;
  // An object movie takes its size from the image track, and the world and node tracks are set to
  // match; a panorama keeps the world track's size.
  if (object) {
    sourceImages->GetDimensions(size.width, size.height);
    host::SetTrackSize(world->track, size.width, size.height);
    host::SetTrackSize(nodeTrack->track, size.width, size.height);
    AlignToOrigin(*images, size.width, size.height);
    if (hotspots) {
      lumora::Fixed w = 0, h = 0;
      sourceHotspots->GetDimensions(w, h);
      AlignToOrigin(*hotspots, w, h);
    }
  } else {
    world->GetDimensions(size.width, size.height);
  }

  std::int32_t imageIndex = 0, hotspotIndex = 0;
  world->AddReferenceTo(nodeTrack.get(), nodeType, nullptr);
  nodeTrack->AddReferenceTo(images.get(), kImageReference, &imageIndex);
  if (hotspots) nodeTrack->AddReferenceTo(hotspots.get(), kHotspotReference, &hotspotIndex);

  {
    // The entries found below point into node.data, so it stays pinned while they are written. The
    // new indices must be in place before AddOneSample stores the sample. A node that used image
    // reference 3 in the source, for example, must now name the index its single new reference
    // got.
    PinnedHandle pinned(node.data);
    if (object) {
      if (const AtomData entry = ChildData(node.data, kRoot, FourCharCode("imtr"), kFirstId);
          entry && entry.size >= 10)
        StoreU32(entry.bytes + 6, std::uint32_t(imageIndex));
      if (hotspots)
        if (const AtomData entry = ChildData(node.data, kRoot, FourCharCode("hstr"), kFirstId);
            entry && entry.size >= 10)
          StoreU32(entry.bytes + 6, std::uint32_t(hotspotIndex));
    } else {
      const AtomData pdat = ChildData(node.data, kRoot, FourCharCode("pdat"), kFirstId);
      if (!pdat || pdat.size < 12) {
        const lumora::OSErr err = host::LastMovieError();
        throw ResultCode{err ? err : lumora::kInvalidTrackErr};
      }
      StoreU32(pdat.bytes + 4, std::uint32_t(imageIndex));
      if (hotspots) StoreU32(pdat.bytes + 8, std::uint32_t(hotspotIndex));
    }
  }

  AddOneSample(*world, info);
  AddOneSample(*nodeTrack, node);
  // Just the stretch the node occupies is copied, to time 0, where AddOneSample put the node
  // sample as well. With trackTime 600 and a duration of 300, the source's 600 to 900 is copied to
  // 0.
  images->CopySegmentFrom(sourceImages->track, node.trackTime, node.durationPerSample, 0);
  if (hotspots)
    hotspots->CopySegmentFrom(sourceHotspots->track, node.trackTime, node.durationPerSample, 0);

  WriteUserData(target, showController);
  nodeMovie.SaveMovie();
  nodeMovie.CloseMovie();
  return size;
}

}  // namespace vrx::splitter
