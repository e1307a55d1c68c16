// The flatten of a single-node object movie of the second generation: the
// VR world and node tracks first, then the hotspot tiles, then the views in
// the object view order. Object movies with sound are refused.
#pragma once

#include <lumora/types.h>

#include "flattener/flatten_pipeline.h"
#include "model/vr_byte_order.h"

namespace vrx::model {
class SampleRecord;
}

namespace vrx::flattener {

class ObjectV2Flatten : public FlattenPipeline {
 public:
  ObjectV2Flatten(lumora::Movie movie, const lumora::FileSpec& file, ProgressProc procedure,
                  lumora::Word refCon);

 protected:
  void FindStructure() override;
  void BuildSampleLists() override;
  std::vector<TrackObject*> RebuiltTracks() const override;
  void AssignOffsets(std::uint32_t& cursor) override;
  void AfterOffsets() override;
  void CheckOtherTrack(TrackObject* track) override;
  std::vector<TrackObject*> TracksSortedByOffset() const override;
  void BeforeWriting() override;
  std::vector<TrackObject*> WriteOrder() const override;

 private:
  void ReadObjectRecord();
  void FindImageTrack();
  void FindHotspotTrack();
  // The track a reference atom ('imtr', 'hstr') of the node names, or null
  // when the atom is missing; errors reading it are thrown.
  TrackObject* TrackNamedByAtom(lumora::OSType atomType);

  model::ObjectRecord object_{};
  TrackObject* world_ = nullptr;
  TrackObject* node_ = nullptr;
  TrackObject* image_ = nullptr;
  TrackObject* hotspot_ = nullptr;
  model::SampleRecord* nodeRecord_ = nullptr;
};

}  // namespace vrx::flattener
