// Damaged copies of a movie file: whatever the reader accepts, every
// movie operation then answers with a result, never a crash or a hang
// (run under the sanitizers in the second build).
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <random>

#include "core/ops.h"
#include "movieops_support.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
using namespace movieops_test;
using lumora::FourCharCode;

namespace {

// Runs the operations the components use over every track.
void Exercise(lumora::Movie movie, const std::string& scratch) {
  // Results of the operations are ignored on purpose, since errors are fair answers for a damaged
  // movie; what counts is that each call returns. The limit on tracks is checked before any handle
  // is made, so leaving here leaks nothing.
  const std::int32_t n = ops::CountMovieTracks(movie);
  ASSERT_LE(n, 64);
  lumora::Handle data = ops::NewHandleBlock(0);
  lumora::Handle desc = ops::NewHandleBlock(0);
  for (std::int32_t i = 1; i <= n; ++i) {
    lumora::Track t = ops::GetIndexedMovieTrack(movie, i);
    lumora::Media m = ops::GetTrackMediaOf(t);
    int steps = 0;
    lumora::TimeValue time = 0, next = 0;
    // Steps through the track's times. The first pass has the extra bit 0x4000 and may answer time
    // 0 itself; later passes must move forward, so an answer at or before time ends the walk. A
    // negative answer ends it too, and 200 steps are the limit for damaged tables.
    for (std::int16_t flags = std::int16_t(0xC001);; flags = std::int16_t(0x8001), time = next) {
      ops::NextInterestingTrackTime(t, flags, time, 0x10000, &next, nullptr);
      if (next < 0 || (next <= time && flags == std::int16_t(0x8001)) || ++steps > 200) break;
      std::int32_t count = 0;
      ops::ReadMediaSample(m, data, 1 << 20, nullptr, ops::TrackTimeToMediaTimeValue(next, t),
                           nullptr, nullptr, desc, nullptr, 0, &count, nullptr);
    }
    // Damaged counts can be huge, so at most eight descriptions are read, and at most eight
    // references of each type below.
    for (std::int32_t d = 1; d <= std::min(ops::CountMediaSampleDescriptions(m), 8); ++d)
      ops::GetMediaSampleDescriptionAt(m, d, desc);
    for (lumora::OSType type = ops::NextTrackReferenceType(t, 0); type;
         type = ops::NextTrackReferenceType(t, type))
      for (std::int32_t r = 1; r <= std::min(ops::CountTrackReferences(t, type), 8); ++r)
        ops::GetTrackReferenceAt(t, type, r);
  }
  ops::MeasureMovieDataSize(movie, 0, ops::GetMovieDurationValue(movie));
  ops::WriteMovieToHandle(movie, data);
  lumora::FileSpec spec = SpecFor(scratch);
  ops::FlattenMovieToFile(movie, 9, &spec, FourCharCode("TVOD"), -2, std::int32_t(0x90000000u),
                          nullptr, nullptr);
  ops::DisposeHandleBlock(data);
  ops::DisposeHandleBlock(desc);
}

TEST(DamagedMovies, EveryOperationAnswers) {
  testing_support::TempDir dir;
  const std::string source = MakeFourTrackMovie(dir.path().string());
  ASSERT_FALSE(source.empty());
  const auto original = ReadAll(source);
  // The movie atom is at the end of ffmpeg's file: damage it there.
  std::size_t moov = original.size();
  // Walks the top-level atoms by their sizes: one of 32 bytes at 0 puts the next at 32. A size
  // below 8 cannot cover its own header, and 0 would repeat the same place for ever, so the walk
  // stops. If no 'moov' is found, moov keeps the file's length and the ASSERT below fails.
  for (std::size_t at = 0; at + 8 <= original.size();) {
    const std::uint32_t size = std::uint32_t(original[at]) << 24 | original[at + 1] << 16 |
                               original[at + 2] << 8 | original[at + 3];
    if (std::string(original.begin() + long(at) + 4, original.begin() + long(at) + 8) == "moov")
      moov = at;
    if (size < 8) break;
    at += size;
  }
  ASSERT_LT(moov, original.size());
  // The fixed seed gives the same damage in every run, so a failing round can be repeated.
  std::mt19937 random(20261222);
  // Counts the movies that loaded, so the test cannot pass merely because the reader refused them
  // all.
  int loaded = 0;
  for (int round = 0; round < 150; ++round) {
    // Each round starts from the undamaged bytes, so changes do not pile up.
    auto bytes = original;
    const int changes = 1 + int(random() % 4);
    for (int c = 0; c < changes; ++c) {
      const std::size_t at = moov + random() % (bytes.size() - moov);
      // About a third of the changes write 0xFF, which makes counts and sizes very large; the
      // others write a random byte.
      bytes[at] = std::uint8_t(random() % 3 == 0 ? 0xFF : random());
    }
    const std::string path = dir / "damaged.mov";
    WriteAll(path, bytes);
    lumora::FileSpec spec = SpecFor(path);
    std::int16_t ref = 0;
    ASSERT_EQ(ops::OpenMovieFileRef(&spec, &ref, 1), 0);
    lumora::Movie movie = nullptr;
    if (ops::LoadMovieFromFile(&movie, ref, nullptr, nullptr, 0, nullptr) == 0) {
      ++loaded;
      Exercise(movie, dir / "flat.mov");
      ops::DisposeMovieObject(movie);
    } else {
      // A refused load must not hand back a movie, as nothing would dispose of it.
      EXPECT_EQ(movie, nullptr);
    }
    ops::CloseMovieFileRef(ref);
  }
  // Most single-byte damages leave a readable movie: the operations ran on them.
  EXPECT_GT(loaded, 10);
}

}  // namespace
