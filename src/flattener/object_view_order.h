// The download order of an object movie's views: the default row first,
// starting with up to four views spread around the default view, then the
// other rows of the default view state, then the rows of the other states.
// Shared by both generations of object movies.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace vrx::model {
class TrackObject;
}

namespace vrx::flattener {

struct ObjectViewGrid {
  std::uint32_t rows = 0;
  std::uint32_t columns = 0;
  std::uint32_t viewDuration = 0;  // in the image track's time
  std::uint16_t viewStateCount = 0;
  std::uint16_t defaultViewState = 0;  // from 1
  float minTilt = 0, maxTilt = 0, defaultTilt = 0;
  float minPan = 0, maxPan = 0, defaultPan = 0;
};

// The start time of view (state, row, column), all from 1, in 32-bit
// arithmetic with the state taken as signed 16-bit.
lumora::TimeValue ViewTime(std::uint32_t viewDuration, std::uint32_t rows, std::uint32_t columns,
                           std::int32_t row, std::int32_t column, std::int32_t state);

// The default column and row (from 1). A default outside its range is
// clamped to the first or last column or row, so that it names a view of
// the grid and never one of a neighbouring row.
void FindDefaultView(float defaultPan, float defaultTilt, float minPan, float panRange,
                     float topTilt, float tiltRange, std::uint32_t rows, std::uint32_t columns,
                     std::int32_t& column, std::int32_t& row);

// Places the image track's records (its list sorted by track time) at the
// cursor in view order, then whatever no view named in list order. A grid
// without rows or columns, or one naming more views than the track has
// records (a damaged record), is not walked: the records keep list order.
void OrderObjectViews(model::TrackObject* imageTrack, const ObjectViewGrid& grid,
                      std::uint32_t& cursor);

}  // namespace vrx::flattener
