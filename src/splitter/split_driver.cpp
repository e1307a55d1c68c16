/*
 * Drives a whole split from the first progress message to the last file. Split brackets one
 * SplitRun between an open and a close message. The run pairs each object or panorama sample with
 * the world sample at the same track time, has both assembled into a temporary movie and exports
 * that under a name built from the node ID. Each exported node leaves a record in nodeFiles_,
 * which the HTML step uses after the node loops. Failures travel as ResultCode exceptions, so one
 * failing node ends the run and later nodes are not tried.
 */
#include "splitter/split_driver.h"

#include <lumora/result_codes.h>

#include <cstring>
#include <memory>

#include "host/host_ops.h"
#include "host/progress_proc.h"
#include "host/result_code.h"
#include "model/element_list.h"
#include "model/file_object.h"
#include "model/movie_kind.h"
#include "model/movie_object.h"
#include "model/sample_record.h"
#include "model/track_object.h"
#include "splitter/atom_access.h"
#include "splitter/embed_file.h"
#include "splitter/link_hotspots.h"
#include "splitter/node_file_record.h"
#include "splitter/node_movie_assembly.h"
#include "splitter/node_movie_export.h"
#include "splitter/split_names.h"

namespace vrx::splitter {
namespace {

using lumora::FourCharCode;
using lumora::OSType;

constexpr lumora::Fixed kWhole = 0x10000;
constexpr std::uint32_t kDefaultNodeId = 1;

class Progress {
 public:
  Progress(lumora::Movie movie, const SplitSettings& s)
      : movie_(movie), proc_(ToProgressProc(s.progressProc)), refCon_(s.progressRefCon) {}
  void Send(std::int16_t message, lumora::Fixed fraction) const {
    // The callback's own result goes to ThrowResult, so the callback can end the split by
    // returning an error.
    if (proc_) ThrowResult(proc_(movie_, message, kProgressOperationExport, fraction, refCon_));
  }
  explicit operator bool() const { return proc_ != nullptr; }

 private:
  lumora::Movie movie_;
  ProgressProc proc_;
  lumora::Word refCon_;
};

std::uint32_t NodeIdOf(const model::SampleRecord& info) {
  const AtomData header =
      ChildData(info.data, lumora::kParentIsContainer, FourCharCode("ndhd"), kFirstId);
  // The ID occupies bytes 8 to 11, so the atom must hold at least 12 bytes; a missing or shorter
  // header gives the node ID 1.
  if (!header || header.size < 12) return kDefaultNodeId;
  return ReadU32(header, 8);
}

class SplitRun {
 public:
  SplitRun(lumora::Movie movie, const lumora::FileSpec& output, const SplitSettings& settings)
      : source_(movie),
        settings_(settings),
        progress_(movie, settings),
        workSpec_(output),
        stems_(DeriveStems(output.name)),
        nodeFiles_(sizeof(NodeFileRecord), nullptr, false) {
    // When the movie has no file spec to give, SourceFile() returns null and the checks that
    // protect the source file have nothing to compare.
    hasSourceFile_ = host::GetMovieFileSpec(movie, &sourceFile_) == 0;
  }

  void Run() {
    source_.BuildTrackList();
    world_ = source_.FindTrackOfType(model::kWorldTrackType, 1);
    if (!world_) throw ResultCode{lumora::kInvalidTrackErr};
    world_->BuildSampleList(false);
    lumora::TimeValue first = 0, end = 0;
    total_ = world_->GetSampleSpan(first, end);
    model::TrackObject* panoramas = source_.FindTrackOfType(model::kPanoramaTrackType, 1);
    if (panoramas) panoramas->BuildSampleList(false);
    model::TrackObject* objects = source_.FindTrackOfType(model::kObjectTrackType, 1);
    if (objects) objects->BuildSampleList(false);
    // Either node track may be missing, but not both. Objects run first, so their records precede
    // those of the panoramas in nodeFiles_.
    if (!panoramas && !objects) throw ResultCode{lumora::kInvalidTrackErr};
    if (objects) NodeLoop(*objects, model::kObjectTrackType);
    if (panoramas) NodeLoop(*panoramas, model::kPanoramaTrackType);
    if (settings_.generateHtml) {
      if (SourceFile() &&
          SameFileSpec(*SourceFile(), SpecInFolder(workSpec_, EmbedFileName(stems_.outputStem))))
        throw ResultCode{lumora::kParamErr};
      WriteEmbedFile(workSpec_, nodeFiles_, stems_.outputStem, settings_.showController);
    }
  }

 private:
  // No file the split writes may replace the source movie's own file.
  const lumora::FileSpec* SourceFile() const { return hasSourceFile_ ? &sourceFile_ : nullptr; }

  void NodeLoop(model::TrackObject& track, OSType nodeType) {
    for (std::uint32_t i = 1; i <= track.SampleCount(); ++i)
      OneNode(*track.GetSample(std::int32_t(i)), track, nodeType);
  }

  void OneNode(model::SampleRecord& node, model::TrackObject& track, OSType nodeType) {
    model::MakeUniqueFileName(workSpec_);
    model::MovieObject temporary(workSpec_);
    NodeFileRecord record{};
    try {
      // The world sample is found by time, not by index, because object and panorama samples lie
      // in separate tracks and each track counts its own from 1.
      model::SampleRecord* info = world_->FindSampleAtTime(node.trackTime);
      if (!info) throw ResultCode{lumora::kInvalidTrackErr};
      info->Load();
      const std::uint32_t nodeId = NodeIdOf(*info);
      ReduceWorld(*info, nodeId, nodeType);
      node.Load();
      RewriteLinkHotspots(info->data, stems_.leafStem, settings_.targetMyself);
      // Must follow both ReduceWorld and the link rewrite, so that the size matches the data
      // AssembleNodeMovie receives.
      info->RefreshSize();
      const NodeSize size = AssembleNodeMovie({&source_, world_, &track}, node, *info, nodeType,
                                              temporary, settings_.showController);
      node.ReleaseData();
      const std::string fileName = NodeFileName(stems_.leafStem, nodeId);
      // Tested before the export, so a name that does not fit ends the split with no movie
      // exported for this node. Equal length is refused too, since the terminating zero needs a
      // byte.
      if (fileName.size() >= sizeof record.fileName) throw ResultCode{lumora::kBadNameErr};
      ExportNodeMovie(temporary, NodeFileName(stems_.outputStem, nodeId),
                      {settings_.overwriteFiles, settings_.useFlattener, settings_.flattener,
                       settings_.flattenerSettings, SourceFile()});
      std::memcpy(record.fileName, fileName.c_str(), fileName.size() + 1);
      record.width = size.width;
      record.height = size.height;
      // The record points into the world track instead of copying the sample, so info is not
      // released here as node is.
      record.nodeSample = info;
      if (nodeFiles_.InsertElements(1, model::kLastIndex, &record, 0) == 0)
        throw ResultCode{lumora::kMemFullErr};
    } catch (const ResultCode&) {
      node.ReleaseData();
      temporary.CloseMovie();
      temporary.Delete();
      throw;
    }
    ++nodesDone_;
    // With a total_ of 4, the second finished node reports 2/4. The count runs on across both
    // loops.
    progress_.Send(kProgressUpdate, host::MakeFixedRatio(nodesDone_, total_));
  }

  model::MovieObject source_;
  SplitSettings settings_;
  Progress progress_;
  lumora::FileSpec workSpec_;
  SplitStems stems_;
  model::ElementList nodeFiles_;
  model::TrackObject* world_ = nullptr;
  std::int32_t total_ = 0;
  std::int32_t nodesDone_ = 0;
  lumora::FileSpec sourceFile_{};
  bool hasSourceFile_ = false;
};

}  // namespace

std::int16_t Split(lumora::Movie movie, const lumora::FileSpec& output,
                   const SplitSettings& settings) {
  const Progress progress(movie, settings);
  progress.Send(kProgressOpen, 0);
  try {
    // The run lives inside the try block, so it is destroyed before either close message is sent.
    SplitRun run(movie, output, settings);
    run.Run();
  } catch (const ResultCode&) {
    progress.Send(kProgressClose, kWhole);
    throw;
  }
  progress.Send(kProgressClose, kWhole);
  return 0;
}

}  // namespace vrx::splitter
