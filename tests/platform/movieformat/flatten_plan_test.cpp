// The layout of a flattened movie beyond 4 GB, worked out without writing
// it: 64-bit chunk offsets and a 64-bit 'mdat' size, nothing wrapped.
#include "movies/format/flatten_plan.h"

#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <cstring>

#include "movie_fixtures.h"
#include "movies/format/byte_source.h"
#include "movies/format/movie_reader.h"

namespace format = lumora::platform::movies::format;
using lumora::FourCharCode;
using lumora::OSType;
using lumora::TimeScale;
using namespace lumora::platform::movies;
using namespace movieformat_test;

namespace {

// A file of `size` bytes that holds `head` at its start and zeros after it,
// as the flattened file would look to a reader of its movie atom.
class SparseFile : public format::ByteSource {
 public:
  SparseFile(Bytes head, std::uint64_t size) : head_(std::move(head)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, void* dst, std::size_t n) const override {
    if (offset > size_ || n > size_ - offset) return false;
    auto* out = static_cast<std::uint8_t*>(dst);
    for (std::size_t i = 0; i < n; ++i) out[i] = offset + i < head_.size() ? head_[offset + i] : 0;
    return true;
  }

 private:
  Bytes head_;
  std::uint64_t size_;
};

TrackModel ExternalTrack(std::uint32_t id, OSType handler, TimeScale scale,
                         std::vector<std::uint32_t> sizes) {
  TrackModel track;
  track.id = id;
  track.media.handlerType = handler;
  track.media.timeScale = scale;
  track.media.dataRefs.push_back(DataRefModel{FourCharCode("url "), 0, Bytes{'x', 0}});
  Bytes description(16, 0);
  description[3] = 16;
  description[4] = 'a', description[5] = 'b', description[6] = 'c', description[7] = 'd';
  description[15] = 1;
  track.media.sampleDescriptions.push_back(description);
  std::int64_t offset = 0;
  for (std::uint32_t size : sizes) {
    SampleModel s;
    s.offset = offset;
    s.size = size;
    s.duration = scale / 2;  // half a second each
    offset += size;
    track.media.samples.push_back(s);
  }
  track.media.duration = std::int64_t(sizes.size()) * (scale / 2);
  return track;
}

TEST(FlattenPlan, BeyondFourGigabytesEverythingIs64Bit) {
  MovieModel movie;
  movie.tracks.push_back(
      ExternalTrack(1, FourCharCode("vide"), 600, {0xF0000000u, 0xF0000000u, 0x1000, 0x2000}));
  movie.tracks.push_back(ExternalTrack(2, FourCharCode("soun"), 44100, {400, 400, 400, 400}));
  movie.duration = 1200;  // 2 s
  format::FlattenPlan plan;
  ASSERT_EQ(format::PlanFlatten(movie, &plan), lumora::kNoErr);

  // 'mdat' with a 64-bit size.
  ASSERT_EQ(plan.mediaDataHeader.size(), 16u);
  EXPECT_EQ(Get32(plan.mediaDataHeader, 0), 1u);
  std::uint64_t payload = 2ull * 0xF0000000u + 0x3000 + 1600;
  EXPECT_EQ(plan.payload, payload);
  EXPECT_EQ((std::uint64_t(Get32(plan.mediaDataHeader, 8)) << 32) | Get32(plan.mediaDataHeader, 12),
            payload + 16);
  EXPECT_NE(Find(plan.movieAtom, "moov/trak/mdia/minf/stbl/co64"), std::string::npos);

  // Interleaved in one-second windows: both first samples of each track,
  // then the next second's.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> order;
  for (const auto& p : plan.order) order.emplace_back(p.track, p.sample);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{0, 0}, {0, 1}, {1, 0}, {1, 1},
                                                                   {0, 2}, {0, 3}, {1, 2}, {1, 3}};
  EXPECT_EQ(order, expected);

  // Read back from a file of the planned size: the same offsets, none wrapped.
  Bytes head = plan.fileType;
  head.insert(head.end(), plan.movieAtom.begin(), plan.movieAtom.end());
  head.insert(head.end(), plan.mediaDataHeader.begin(), plan.mediaDataHeader.end());
  SparseFile file(head, head.size() + payload);
  MovieModel back;
  ASSERT_EQ(format::ReadMovie(file, &back), lumora::kNoErr);
  ASSERT_EQ(back.tracks.size(), 2u);
  EXPECT_EQ(
      back.tracks[0].media.samples[2].offset,
      std::int64_t(head.size() + 2ull * 0xF0000000u + 800));  // after the first second's audio
  EXPECT_EQ(back.tracks[1].media.samples[3].offset + 400, std::int64_t(head.size() + payload));
  EXPECT_EQ(FirstDifference(plan.movie, back, true), "");
}

TEST(FlattenPlan, SmallMoviesKeep32BitTables) {
  MovieModel movie;
  movie.tracks.push_back(ExternalTrack(1, FourCharCode("vide"), 600, {10, 20, 30}));
  format::FlattenPlan plan;
  ASSERT_EQ(format::PlanFlatten(movie, &plan), lumora::kNoErr);
  EXPECT_EQ(plan.mediaDataHeader.size(), 8u);
  EXPECT_NE(Find(plan.movieAtom, "moov/trak/mdia/minf/stbl/stco"), std::string::npos);
  EXPECT_EQ(plan.movie.tracks[0].media.samples[0].offset,
            std::int64_t(plan.fileType.size() + plan.movieAtom.size() + 8));
  EXPECT_EQ(plan.movie.tracks[0].media.dataRefs[0].flags, 1u);
}

TEST(FlattenPlan, LongGapsDoNotStallTheInterleave) {
  MovieModel movie;
  movie.tracks.push_back(ExternalTrack(1, FourCharCode("vide"), 1, {10, 10}));
  movie.tracks[0].media.samples[0].duration = 0x7FFFFFFF;  // 68 years, then one more sample
  movie.tracks.push_back(ExternalTrack(2, FourCharCode("text"), 1, {5}));
  format::FlattenPlan plan;
  ASSERT_EQ(format::PlanFlatten(movie, &plan), lumora::kNoErr);
  ASSERT_EQ(plan.order.size(), 3u);
  EXPECT_EQ(plan.order.back().track, 0u);
  EXPECT_EQ(plan.order.back().sample, 1u);
}

}  // namespace
