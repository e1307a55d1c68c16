/*
 * Gives image records their file offsets by walking the grid of views instead of the list.
 * OrderObjectViews checks the grid, finds the default cell and drives a ViewPlacer, which turns
 * each view into a time, looks up its record and places it at the shared cursor. A mark of zero
 * means "not placed yet", so marks must be zero on entry and the cursor above zero; a view may
 * then be asked for twice.
 */
#include "flattener/object_view_order.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "flattener/flatten_pipeline.h"
#include "host/result_code.h"
#include "model/element_list.h"
#include "model/sample_record.h"
#include "model/track_object.h"

namespace vrx::flattener {
namespace {

// The highest end position of a sample, 2147483647, so an offset also fits a signed 32-bit value.
constexpr std::uint32_t kMaxFileOffset = std::uint32_t(std::numeric_limits<std::int32_t>::max());

// The 0-based cell of value within range split into count cells, as the
// truncated quotient, the far end belonging to the last cell. Clamped, and
// computed in double so that no float reaches an integer conversion out of
// its range.
std::int32_t CellOf(double offset, double range, std::uint32_t count) {
  // An offset of 95 in a range of 360 with 36 cells gives 9.5, so cell 9; an offset of 360 gives
  // 36 and is clamped to 35. Callers exclude a count of 0, which would give -1.
  double v = std::trunc(offset / range * double(count));
  if (!(v >= 0)) v = 0;  // also NaN
  if (v > double(count) - 1) v = double(count) - 1;
  return std::int32_t(v);
}

void Place(model::SampleRecord* record, std::uint32_t& cursor) {
  // Summed in 64 bits so the test itself cannot wrap: a cursor of 2147483000 and a size of 1000
  // are refused before anything changes.
  if (record->size < 0 || std::uint64_t(cursor) + std::uint32_t(record->size) > kMaxFileOffset)
    throw ResultCode{lumora::kFileTooLargeErr};
  record->mark = cursor;
  cursor += std::uint32_t(record->size);
}

// Keeps references to the grid and the cursor, so both must outlive it.
class ViewPlacer {
 public:
  ViewPlacer(model::TrackObject* track, const ObjectViewGrid& grid, std::uint32_t& cursor)
      : track_(track), grid_(grid), cursor_(cursor) {}

  void View(std::int32_t state, std::int32_t row, std::int32_t column) {
    const lumora::TimeValue t =
        ViewTime(grid_.viewDuration, grid_.rows, grid_.columns, row, column, state);
    const std::int32_t index = track_->samples->FindByKey(&t);
    model::SampleRecord* record = index > 0 ? track_->GetSample(index) : nullptr;
    // Row names its spread views again in the full pass; the mark test keeps their first position.
    // A view without a record is skipped.
    if (record && record->mark == 0) Place(record, cursor_);
  }

  // Up to four views spread around the first column, then the whole row.
  void Row(std::int32_t state, std::int32_t row, std::int32_t firstColumn) {
    const auto columns = std::int32_t(grid_.columns);
    const std::int32_t spread = std::min(columns, 4);
    // With 36 columns and first column 10 the step is 9, giving 10, 19, 28 and then 37, which
    // wraps to 1. Columns must not be 0, or this divides by zero.
    const std::int32_t step = columns / spread;
    std::int32_t c = firstColumn;
    for (std::int32_t i = 0; i < spread; ++i) {
      View(state, row, c);
      c += step;
      if (c > columns) c -= columns;
    }
    for (std::int32_t column = 1; column <= columns; ++column) View(state, row, column);
  }

 private:
  model::TrackObject* track_;
  const ObjectViewGrid& grid_;
  std::uint32_t& cursor_;
};

}  // namespace

lumora::TimeValue ViewTime(std::uint32_t viewDuration, std::uint32_t rows, std::uint32_t columns,
                           std::int32_t row, std::int32_t column, std::int32_t state) {
  const auto s = std::uint32_t(std::int32_t(std::int16_t(state)));
  // With 2 rows, 4 columns and a duration of 10, state 2, row 1, column 3 is view (1 * 2 + 0) * 4
  // + 2 = 10, at time 100.
  const std::uint32_t view =
      ((s - 1) * rows + std::uint32_t(row - 1)) * columns + std::uint32_t(column - 1);
  return lumora::TimeValue(view * viewDuration);
}

void FindDefaultView(float defaultPan, float defaultTilt, float minPan, float panRange,
                     float topTilt, float tiltRange, std::uint32_t rows, std::uint32_t columns,
                     std::int32_t& column, std::int32_t& row) {
  // These values stand when a range or count is zero, which also avoids dividing by zero.
  column = 1;
  row = 1;
  if (panRange != 0 && columns > 0)
    column = CellOf(double(defaultPan) - double(minPan), double(panRange), columns) + 1;
  // Rows count downwards from the top tilt: top 90, range 180, 19 rows and a default of 0 give
  // cell 9, so row 10.
  if (tiltRange != 0 && rows > 0)
    row = CellOf(double(topTilt) - double(defaultTilt), double(tiltRange), rows) + 1;
}

void OrderObjectViews(model::TrackObject* imageTrack, const ObjectViewGrid& grid,
                      std::uint32_t& cursor) {
  const std::uint64_t states = std::max<std::uint32_t>(grid.viewStateCount, 1);
  // Widened before multiplying, so 70000 rows by 70000 columns counts as 4900000000 views and
  // fails the test below instead of wrapping.
  const std::uint64_t views = std::uint64_t(grid.rows) * grid.columns * states;
  if (imageTrack->samples && grid.rows > 0 && grid.columns > 0 &&
      views <= imageTrack->SampleCount()) {
    // Tilt limits of -90 and 90 give range 180 and top 90 in either order.
    const float tiltRange = std::fabs(grid.maxTilt - grid.minTilt);
    const float topTilt =
        grid.maxTilt > grid.minTilt ? std::fabs(grid.maxTilt) : std::fabs(grid.minTilt);
    const float panRange = grid.maxPan - grid.minPan;
    std::int32_t dc = 1, dr = 1;
    FindDefaultView(grid.defaultPan, grid.defaultTilt, grid.minPan, panRange, topTilt, tiltRange,
                    grid.rows, grid.columns, dc, dr);

    ViewPlacer place(imageTrack, grid, cursor);
    const std::int32_t state = grid.defaultViewState;
    const auto rows = std::int32_t(grid.rows);
    place.Row(state, dr, dc);
    for (std::int32_t r = 1; r <= rows; ++r)
      if (r != dr) place.Row(state, r, dc);
    for (std::int32_t s = 1; s <= std::int32_t(grid.viewStateCount); ++s) {
      // The default state was walked above. A state count of 0 skips this loop altogether.
      if (s == state) continue;
      for (std::int32_t r = 1; r <= rows; ++r) place.Row(s, r, dc);
    }
  }
  AssignSampleOffsets(imageTrack, cursor);
}

}  // namespace vrx::flattener
