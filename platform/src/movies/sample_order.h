// The order in which readers go through the samples of a track, so that the
// next samples can be read before they are asked for.
//
// Two orders are foreseen. Straight on: after two requests that each began
// where the one before ended, the next begins where the last ends. Learnt:
// each request is noted as the successor of the one before it, in a table
// shared by the tracks of one shape (handler type and sample count), so that
// a reader that goes through every sample in an order of its own is foreseen
// from the second track of that shape on: a fast-start layout puts the tiles
// of a panorama's image and hotspot tracks in the same viewing order, node
// after node, and the small hotspot samples, written first, teach the order
// of the large image samples. A first step straight
// on is learnt too (it may belong to an order of its own); later steps of a
// straight run are not, so a reader going straight through a track leaves
// what another reader taught nearly whole.
//
// A reader whose last requests were not foreseen gets no forecast until the
// table would have foreseen it again: random access costs no reads ahead.
//
// Calling thread only.
#pragma once

#include <lumora/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace lumora::platform::movies {

class SampleOrder {
 public:
  struct Reader {
    std::uint64_t movie = 0;  // the movie's serial number
    std::uint32_t track = 0;
    bool operator==(const Reader&) const = default;
  };
  struct Shape {
    OSType handlerType = 0;
    std::size_t sampleCount = 0;
    bool operator==(const Shape&) const = default;
  };

  // Notes that `reader` asked for the run of samples [first, end) of a track
  // of this shape (0-based sample numbers, first < end <= sampleCount).
  void Note(const Reader& reader, const Shape& shape, std::size_t first, std::size_t end);

  // The first samples of up to `max` runs foreseen after the reader's last
  // request, in order; `endOf` gives the end of the run that begins at a
  // sample. Empty for a reader not noted or not foreseen of late.
  std::vector<std::size_t> Foresee(const Reader& reader, std::size_t max,
                                   const std::function<std::size_t(std::size_t)>& endOf) const;

  // Forgets the readers of a movie that is gone.
  void Forget(std::uint64_t movie);

  // The requests that were foreseen, and those that were not, since the
  // start (for tests).
  std::size_t foreseenCount() const { return foreseen_; }
  std::size_t missedCount() const { return missed_; }

 private:
  // Bounds: a table holds 4 bytes a sample, so a few of them, of tracks of
  // up to 256 K samples (larger ones are foreseen straight on only), cost
  // at most 4 MB.
  static constexpr std::size_t kMaxReaders = 16;
  static constexpr std::size_t kMaxTables = 4;
  static constexpr std::size_t kMaxLearntSamples = std::size_t(1) << 18;
  static constexpr int kMissesBeforeSilence = 3;
  static constexpr int kStraightAfter = 2;

  struct ReaderState {
    Reader reader;
    Shape shape;
    std::size_t last = 0, lastEnd = 0;
    int straight = 0;  // requests in a row that began where the one before ended
    int misses = 0;    // requests in a row that were not foreseen
    std::uint64_t used = 0;
  };
  struct Table {
    Shape shape;
    std::vector<std::int32_t> next;  // successor of each sample, -1 when none was seen
    std::uint64_t used = 0;
  };

  ReaderState* Find(const Reader& reader);
  const ReaderState* Find(const Reader& reader) const;
  Table* TableFor(const Shape& shape, bool make);
  const Table* TableFor(const Shape& shape) const;
  // The sample foreseen after the run [last, lastEnd).
  static std::size_t After(const Table* table, std::size_t last, std::size_t lastEnd,
                           bool straight);

  std::vector<ReaderState> readers_;
  std::vector<Table> tables_;
  std::uint64_t clock_ = 0;
  std::size_t foreseen_ = 0, missed_ = 0;
};

}  // namespace lumora::platform::movies
