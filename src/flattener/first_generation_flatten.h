// The flatten of first-generation VR movies, which have no world track and
// no atom containers: a panorama ('vrp1'), whose 'STpn' node sample comes
// first, then the hotspot and scene tiles around the default view, with the
// node's description naming the new scene and hotspot tracks by their IDs;
// and an object ('vro1'), whose views take the object view order.
#pragma once

#include <lumora/types.h>

#include <cstdint>

#include "flattener/flatten_pipeline.h"
#include "flattener/preview_settings.h"

namespace vrx::model {
class SampleRecord;
}

namespace vrx::flattener {

class PanoramaV1Flatten : public FlattenPipeline {
 public:
  PanoramaV1Flatten(lumora::Movie movie, const lumora::FileSpec& file,
                    const PreviewSettings* preview, ProgressProc procedure, lumora::Word refCon);

 protected:
  void FindStructure() override;
  void BuildSampleLists() override;
  std::vector<TrackObject*> RebuiltTracks() const override;
  void AddKindTracks() override;
  void AssignOffsets(std::uint32_t& cursor) override;
  void AfterOffsets() override;
  std::vector<TrackObject*> TracksSortedByOffset() const override;
  std::vector<TrackObject*> WriteOrder() const override;

 private:
  std::uint32_t DescriptionWord(std::size_t at) const;
  std::uint16_t DescriptionHalf(std::size_t at) const;

  const PreviewSettings* preview_;
  TrackObject* node_ = nullptr;
  TrackObject* scene_ = nullptr;
  TrackObject* hotspot_ = nullptr;
  model::SampleRecord* nodeRecord_ = nullptr;
};

// The 48-byte 'NAVG' movie user-data item, in host order.
struct ObjectNavigation {
  std::uint16_t version;
  std::uint16_t columns;
  std::uint16_t rows;
  std::uint16_t reserved1;
  std::uint16_t framesPerView;
  std::uint16_t frameDuration;
  std::uint16_t movieType;
  std::uint16_t loopTicks;
  lumora::Fixed fieldOfView;
  lumora::Fixed startPan;
  lumora::Fixed endPan;
  lumora::Fixed endTilt;
  lumora::Fixed startTilt;
  lumora::Fixed initialPan;
  lumora::Fixed initialTilt;
  std::uint32_t reserved2;  // left as stored
};
static_assert(sizeof(ObjectNavigation) == 48);

// Converts a stored navigation record to host order.
ObjectNavigation NavigationFromStored(const std::uint8_t (&stored)[48]);

class ObjectV1Flatten : public FlattenPipeline {
 public:
  ObjectV1Flatten(lumora::Movie movie, const lumora::FileSpec& file, ProgressProc procedure,
                  lumora::Word refCon);

 protected:
  void FindStructure() override;
  void BuildSampleLists() override;
  std::vector<TrackObject*> RebuiltTracks() const override;
  void AssignOffsets(std::uint32_t& cursor) override;
  void AfterOffsets() override;
  void CheckOtherTrack(TrackObject* track) override;
  std::vector<TrackObject*> TracksSortedByOffset() const override;
  std::vector<TrackObject*> WriteOrder() const override;

 private:
  ObjectNavigation navigation_{};
  TrackObject* image_ = nullptr;
};

}  // namespace vrx::flattener
