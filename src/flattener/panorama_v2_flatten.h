// The flatten of a single-node panorama of the second generation: the VR
// world and node tracks first, then a preview (new, or the old one kept),
// then the hotspot and image tiles around the default view first.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <memory>

#include "flattener/flatten_pipeline.h"
#include "flattener/preview_settings.h"
#include "model/vr_byte_order.h"

namespace vrx::model {
class SampleRecord;
}

namespace vrx::flattener {

inline constexpr std::uint16_t kPreviewResolution = 0x8000;
inline constexpr std::size_t kPreviewReferenceEntrySize = 10;

// Replaces the node sample's 'tref' atom by one holding exactly the entry
// ('imgt', preview resolution, index) and refreshes the record's size.
void RewritePreviewReference(model::SampleRecord* nodeRecord, std::int32_t index);

class PanoramaV2Flatten : public FlattenPipeline {
 public:
  PanoramaV2Flatten(lumora::Movie movie, const lumora::FileSpec& file,
                    const PreviewSettings* preview, ProgressProc procedure, lumora::Word refCon);
  ~PanoramaV2Flatten() override;

 protected:
  void FindStructure() override;
  void BuildSampleLists() override;
  void PrepareOutput() override;
  std::vector<TrackObject*> RebuiltTracks() const override;
  void AddKindTracks() override;
  void AssignOffsets(std::uint32_t& cursor) override;
  void AfterOffsets() override;
  std::vector<std::pair<TrackObject*, TrackObject*>> KindReferencedTracks() const override;
  void DiscardKindTracks() override;
  std::vector<TrackObject*> TracksSortedByOffset() const override;
  void BeforeWriting() override;
  std::vector<TrackObject*> WriteOrder() const override;

 private:
  void FindHotspotTrack();
  void FindOldPreviewTrack();
  bool BuildsPreview() const;
  // The track whose list holds the preview records to place and write.
  TrackObject* PreviewListTrack() const;
  void OrderCube(std::uint32_t& cursor);

  const PreviewSettings* preview_;
  model::PanoramaRecord panorama_{};
  TrackObject* world_ = nullptr;
  TrackObject* node_ = nullptr;
  TrackObject* image_ = nullptr;
  TrackObject* hotspot_ = nullptr;
  TrackObject* oldPreview_ = nullptr;
  model::SampleRecord* nodeRecord_ = nullptr;
  // Built preview: the records (owned by this block throughout) and the
  // track made for them in the current attempt.
  lumora::Handle previewBlock_ = nullptr;
  std::int32_t previewWidth_ = 0;
  std::int32_t previewHeight_ = 0;
  std::unique_ptr<TrackObject> newPreview_;
};

}  // namespace vrx::flattener
