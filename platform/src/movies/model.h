// The in-memory form of a movie, as the movie file reader builds it and the
// writer serialises it. Plain data: the movie operations (tracks, media,
// samples, edits) work on it, the file format layer turns it into atoms and
// back. Numbers are in host order here; sample descriptions and user data
// items keep the bytes they have in the file (big-endian), and conversion to
// the in-memory sample-description layout happens at the operations.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumora::platform::movies {

using Bytes = std::vector<std::uint8_t>;

// One data reference of a media ('dref' entry).
struct DataRefModel {
  OSType type = 0;          // 'alis', 'url ', ...
  std::uint32_t flags = 0;  // bit 0: the data is in the movie's own file
  Bytes data;               // the reference record as stored (alias record, URL text)
};

// One sample of a media. Sample data lives in the file that the data
// reference `dataRefIndex` names, at `offset`.
struct SampleModel {
  std::int64_t offset = 0;
  std::uint32_t size = 0;
  std::int32_t duration = 0;  // media time units
  std::int32_t compositionOffset = 0;
  std::uint32_t descriptionIndex = 1;  // 1-based into sampleDescriptions
  std::uint32_t dataRefIndex = 1;      // 1-based into dataRefs
  bool sync = true;
};

struct EditModel {
  std::int64_t trackDuration = 0;  // movie time scale
  std::int64_t mediaTime = 0;      // media time scale, -1 = empty edit
  Fixed rate = 0x00010000;
};

struct TrackReferenceModel {
  OSType type = 0;
  std::vector<std::uint32_t> trackIds;  // 0 = an empty slot
};

struct UserDataItemModel {
  OSType type = 0;
  Bytes data;
};

struct MediaModel {
  OSType handlerType = 0;  // 'vide', 'soun', 'text', 'pano', 'obje', 'orvi', 'STpn', ...
  std::string handlerName;
  TimeScale timeScale = 600;
  std::int64_t duration = 0;  // media time units; at least the sum of sample durations
  std::uint16_t language = 0;
  std::uint16_t quality = 0;
  Bytes mediaInfoHeader;  // the 'vmhd'/'smhd'/'gmhd'/'nmhd' atom as stored, empty = default
  OSType mediaInfoHeaderType = 0;
  std::vector<DataRefModel> dataRefs;
  std::vector<Bytes> sampleDescriptions;  // each as stored in 'stsd', size field included
  std::vector<SampleModel> samples;
  std::vector<UserDataItemModel> userData;
};

struct TrackModel {
  std::uint32_t id = 0;
  std::uint32_t flags = 0x3;  // 1 enabled, 2 in movie, 4 in preview, 8 in poster
  std::uint64_t creationTime = 0;
  std::uint64_t modificationTime = 0;
  std::int16_t layer = 0;
  std::int16_t alternateGroup = 0;
  std::int16_t volume = 0;  // 8.8 fixed point, 0x0100 = full
  MatrixRecord matrix{{{0x00010000, 0, 0}, {0, 0x00010000, 0}, {0, 0, 0x40000000}}};
  Fixed width = 0;
  Fixed height = 0;
  std::vector<EditModel> edits;  // empty: the whole media from time 0
  std::vector<TrackReferenceModel> references;
  std::vector<UserDataItemModel> userData;
  MediaModel media;
};

struct MovieModel {
  TimeScale timeScale = 600;
  std::int64_t duration = 0;  // movie time units
  Fixed preferredRate = 0x00010000;
  std::int16_t preferredVolume = 0x0100;
  MatrixRecord matrix{{{0x00010000, 0, 0}, {0, 0x00010000, 0}, {0, 0, 0x40000000}}};
  std::int32_t previewTime = 0, previewDuration = 0, posterTime = 0;
  std::int32_t selectionTime = 0, selectionDuration = 0, currentTime = 0;
  std::uint32_t nextTrackId = 1;
  std::uint64_t creationTime = 0;
  std::uint64_t modificationTime = 0;
  std::vector<TrackModel> tracks;
  std::vector<UserDataItemModel> userData;
};

}  // namespace lumora::platform::movies
