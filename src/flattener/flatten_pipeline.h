// The fast-start flatten pipeline every flatten routine runs: the new movie
// resource first, in a reserve at the start of the file, then a 'free' atom
// up to an open-ended 'mdat' whose data begins with the VR tracks' samples,
// each written once at the offset the routine assigned it, and then the
// media of the other tracks, copied by the host.
//
// A routine derives from FlattenPipeline and plugs in what its movie kind
// needs: finding and claiming the VR tracks, their sample lists, extra
// tracks, the sample order and the write order.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "host/progress_proc.h"
#include "model/element_list.h"
#include "model/file_object.h"
#include "model/movie_object.h"
#include "model/track_reference_table.h"

namespace vrx::model {
class TrackObject;
}

namespace vrx::flattener {

using model::TrackObject;

// What differs between the routines beyond their hooks.
struct PipelineTraits {
  std::int32_t progressStages;     // N of the stage reports
  std::int32_t counterAfterRetry;  // progress counter after a reserve retry
  std::uint32_t fillWord;          // repeated inside the 'free' atom
  bool closeAnswerIsResult;        // a nonzero answer to "close" becomes the result
};

inline constexpr std::uint32_t kFillWordPanoramaV2 = lumora::FourCharCode("vrpf");
inline constexpr std::uint32_t kFillWordOthers = lumora::FourCharCode("vrff");

// Room the 'free' and 'mdat' headers need after the movie resource, and the
// unwritten start of the 'mdat' data before the first sample.
inline constexpr std::int32_t kHeaderRoom = 16;
inline constexpr std::int32_t kSampleAreaSkip = 16;

class FlattenPipeline {
 public:
  FlattenPipeline(lumora::Movie movie, const lumora::FileSpec& file, ProgressProc procedure,
                  lumora::Word refCon, const PipelineTraits& traits);
  virtual ~FlattenPipeline();
  FlattenPipeline(const FlattenPipeline&) = delete;
  FlattenPipeline& operator=(const FlattenPipeline&) = delete;

  // Runs every step; 0 or the code that stopped it. On failure the output
  // file is deleted.
  lumora::OSErr Run();

  std::int32_t Reserve() const { return reserve_; }
  std::int32_t RetryCount() const { return retries_; }

 protected:
  // Build the source track list, find and claim the VR tracks.
  virtual void FindStructure() = 0;
  // Sample lists of the claimed tracks, sorted as the kind needs.
  virtual void BuildSampleLists() = 0;
  // Once, after the output file and its alias exist.
  virtual void PrepareOutput() {}
  // The source tracks rebuilt from sample references, in their order.
  virtual std::vector<TrackObject*> RebuiltTracks() const = 0;
  // After the rebuilt tracks' copies are made.
  virtual void AddKindTracks() {}
  // Places every sample to be written, from cursor on.
  virtual void AssignOffsets(std::uint32_t& cursor) = 0;
  virtual void AfterOffsets() {}
  // Sample lists of tracks made by the kind itself: (list owner, new track).
  virtual std::vector<std::pair<TrackObject*, TrackObject*>> KindReferencedTracks() const {
    return {};
  }
  // Undo what AddKindTracks made, before a retry.
  virtual void DiscardKindTracks() {}
  // Step 5 hook: a kind may refuse an unclaimed track.
  virtual void CheckOtherTrack(TrackObject*) {}
  virtual std::vector<TrackObject*> TracksSortedByOffset() const = 0;
  virtual void BeforeWriting() {}
  virtual std::vector<TrackObject*> WriteOrder() const = 0;

  void Claim(TrackObject* track);
  // The new track made for a rebuilt source track, or null.
  TrackObject* CopyOf(const TrackObject* source) const;
  void NextStage();

  model::MovieObject source_;
  model::FileObject output_;
  model::MovieObject newMovie_;
  lumora::Handle alias_ = nullptr;
  std::unique_ptr<model::TrackReferenceTable> references_;
  ProgressProc procedure_;
  lumora::Word refCon_;
  std::int32_t counter_ = 0;

 private:
  void Open();
  void CollectOtherTracks();
  void CreateOutput();
  void MakeNewMovie();
  void AddReferences();
  void CopyOtherTracks();
  // 0 when the movie resource is in place; -34 when it needs a larger reserve.
  lumora::OSErr WriteMovieResource();
  void PrepareRetry();
  void WriteHeaders();
  void WriteSamples();
  void DeleteNewTracks();
  void Close();

  PipelineTraits traits_;
  std::int32_t reserve_ = 0;
  std::int32_t retries_ = 0;
  bool outputCreated_ = false;
  std::vector<std::pair<TrackObject*, std::unique_ptr<TrackObject>>> copies_;
  model::ElementList otherSource_;
  model::ElementList otherNew_;
};

// Supporting steps, also used on their own by tests.

// One and a half times the size of the source's movie resource.
std::int32_t EstimateMovieReserve(model::MovieObject& source);
// Creates (replacing) the output file and leaves it open at the reserve.
// `created` is set as soon as the file exists, so that a failure while
// opening or sizing it still removes it.
void CreateOutputFile(std::int32_t reserve, model::FileObject& file, bool* created = nullptr);
// Places every unplaced record in list order at the cursor.
void AssignSampleOffsets(TrackObject* track, std::uint32_t& cursor);
// Places the records named by order (1-based, count entries) first, then the rest.
void AssignSampleOffsetsInOrder(TrackObject* track, const std::int32_t* order, std::int32_t count,
                                std::uint32_t& cursor);
void AddSampleReferences(TrackObject* source, TrackObject* newTrack);
// A copy of the track in the output movie, its media copied by the host to
// the end of the file the alias names. The caller owns it.
std::unique_ptr<TrackObject> CopyOtherTrack(TrackObject* source, model::MovieObject& output,
                                            lumora::Handle alias, lumora::OSType aliasType);
void WriteTrackSamples(model::FileObject& file, TrackObject* track, lumora::Movie movie,
                       ProgressProc procedure, lumora::Word refCon, std::int32_t total,
                       std::int32_t& counter);
// Sorts the track's sample list with a new comparator of this kind.
void SortSamplesByTrackTime(TrackObject* track);
void SortSamplesByOutputOffset(TrackObject* track);

}  // namespace vrx::flattener
