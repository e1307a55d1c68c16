// Movies that ffmpeg wrote: loading them, flattening them, and copying
// their tracks into new movies with CopyTrackSegment and the copy-like
// track.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include "core/ops.h"
#include "movieops_support.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
using namespace movieops_test;
using lumora::FourCharCode;

namespace {

// Each test gets its own four-track movie from ffmpeg, already opened and loaded. ref_ stays open
// for the whole test because the media is read from the file on demand.
class FfmpegMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = MakeFourTrackMovie(dir_.path().string());
    ASSERT_FALSE(source_.empty());
    lumora::FileSpec spec = SpecFor(source_);
    ASSERT_EQ(ops::OpenMovieFileRef(&spec, &ref_, 1), 0);
    ASSERT_EQ(ops::LoadMovieFromFile(&movie_, ref_, nullptr, nullptr, 0, nullptr), 0);
  }
  void TearDown() override {
    // Both checks matter: googletest calls TearDown even after a failed ASSERT in SetUp, when
    // nothing may be open, and one test disposes of the movie itself and clears movie_.
    if (movie_) ops::DisposeMovieObject(movie_);
    if (ref_) ops::CloseMovieFileRef(ref_);
  }

  testing_support::TempDir dir_;
  std::string source_;
  std::int16_t ref_ = 0;
  lumora::Movie movie_ = nullptr;
};

TEST_F(FfmpegMovie, TracksAgreeWithFfprobe) {
  const auto streams = Probe(source_);
  ASSERT_EQ(streams.size(), 4u);
  ASSERT_EQ(ops::CountMovieTracks(movie_), 4);
  const char* kinds[] = {"video", "video", "audio", "subtitle"};
  const lumora::OSType types[] = {FourCharCode("vide"), FourCharCode("vide"), FourCharCode("soun"),
                                  FourCharCode("text")};
  // Kept as a double so that the division below keeps its fraction: 1500 units at a scale of 600
  // are 2.5 seconds, not 2.
  const double scale = ops::GetMovieTimeScaleValue(movie_);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(streams[i].type, kinds[i]);
    // Movie tracks are counted from 1, ffprobe's streams from 0.
    lumora::Track t = ops::GetIndexedMovieTrack(movie_, i + 1);
    lumora::Media m = ops::GetTrackMediaOf(t);
    lumora::OSType type = 0;
    ops::GetMediaHandlerType(m, &type, nullptr, nullptr);
    EXPECT_EQ(type, types[i]);
    EXPECT_EQ(ops::CountMediaSamples(m), streams[i].frames);
    EXPECT_NEAR(double(ops::GetTrackDurationValue(t)) / scale, streams[i].duration, 0.002);
  }
}

TEST_F(FfmpegMovie, FlattenKeepsStreamsAndFrames) {
  const std::string out = dir_ / "flat.mov";
  WriteAll(out, {'o', 'l', 'd'});  // an existing file is replaced
  lumora::FileSpec spec = SpecFor(out);
  std::int16_t resId = -1;
  ASSERT_EQ(ops::FlattenMovieToFile(movie_, 9, &spec, FourCharCode("TVOD"), -2,
                                    std::int32_t(0x90000000u), &resId, nullptr),
            0);
  EXPECT_EQ(ops::LastMovieError(), 0);
  const auto a = Probe(source_), b = Probe(out);
  ASSERT_EQ(b.size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b[i].type, a[i].type);
    EXPECT_EQ(b[i].tag, a[i].tag);
    EXPECT_EQ(b[i].frames, a[i].frames);
  }
  for (int v = 0; v < 2; ++v) {
    SCOPED_TRACE(v);
    const std::string md5 = FrameMd5(source_, v);
    // Without this check, two failed ffmpeg runs that both gave an empty string would pass as
    // equal frames.
    EXPECT_FALSE(md5.empty());
    EXPECT_EQ(FrameMd5(out, v), md5);
  }
  // The movie atom comes first: ffmpeg's fast-start layout check.
  const auto bytes = ReadAll(out);
  ASSERT_GT(bytes.size(), 40u);
  std::string first;
  // Steps over the top-level atoms until the first 'moov' or 'mdat'. The size is in bytes 0 to 3
  // and the type in bytes 4 to 7, so a leading atom of 20 bytes moves the walk from 0 to 20.
  for (std::size_t at = 0; at + 8 <= bytes.size() && first.empty();) {
    const std::uint32_t size =
        std::uint32_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
    const std::string type(bytes.begin() + long(at) + 4, bytes.begin() + long(at) + 8);
    if (type == "moov" || type == "mdat") first = type;
    // A size below 8 cannot cover its own header, and 0 would keep the walk in place for ever. The
    // type is looked at first, so an 'mdat' with the special sizes 0 or 1 is still noticed.
    if (size < 8) break;
    at += size;
  }
  EXPECT_EQ(first, "moov");
}

TEST_F(FfmpegMovie, CopyTrackSegmentCopiesTheMediaIntoTheNewFile) {
  const std::string out = dir_ / "copy.mov";
  lumora::FileSpec spec = SpecFor(out);
  std::int16_t ref = 0;
  lumora::Movie copy = nullptr;
  ASSERT_EQ(ops::CreateMovieFileWithMovie(&spec, FourCharCode("TVOD"), 0, std::int32_t(0x80000000u),
                                          &ref, &copy),
            0);
  ASSERT_EQ(ops::CopyMovieSettingsTo(movie_, copy), 0);
  // The durations of both tracks are compared as plain numbers below, so the scales have to agree
  // before any segment is copied.
  ops::SetMovieTimeScaleTo(copy, ops::GetMovieTimeScaleValue(movie_));
  lumora::AliasHandle alias = nullptr;
  ASSERT_EQ(ops::NewAliasForFile(nullptr, &spec, &alias), 0);
  for (int i : {1, 2}) {
    lumora::Track source = ops::GetIndexedMovieTrack(movie_, i);
    lumora::Track track = nullptr;
    // The alias makes the new file the home of the track's media. The segment copy inside the
    // editing session then has a place to put the samples.
    ASSERT_EQ(ops::AddEmptyTrackLike(source, copy, alias, FourCharCode("alis"), &track), 0);
    lumora::Media media = ops::GetTrackMediaOf(track);
    ASSERT_EQ(ops::BeginMediaEditing(media), 0);
    ASSERT_EQ(ops::CopyTrackSegment(source, track, 0, ops::GetTrackDurationValue(source), 0), 0);
    ASSERT_EQ(ops::EndMediaEditing(media), 0);
    ASSERT_EQ(ops::CopyTrackSettingsTo(source, track), 0);
    EXPECT_EQ(ops::GetTrackDurationValue(track), ops::GetTrackDurationValue(source));
    EXPECT_EQ(ops::CountMediaSamples(media), ops::CountMediaSamples(ops::GetTrackMediaOf(source)));
  }
  // The movie atom has to be stored while ref is still open. Until then the new file has the media
  // but not the tracks made here.
  ASSERT_EQ(ops::StoreMovieInFile(copy, ref, nullptr, nullptr), 0);
  ops::CloseMovieFileRef(ref);
  ops::DisposeMovieObject(copy);
  ops::DisposeHandleBlock(alias);
  // The source may go: the copy holds its own media.
  const std::string md5a = FrameMd5(source_, 0), md5b = FrameMd5(source_, 1);
  ops::DisposeMovieObject(movie_);
  // Keeps TearDown from disposing of the same movie twice. ref_ is still open and is closed there.
  movie_ = nullptr;
  // With the source deleted, a sample that still referred to it could not be decoded, so equal
  // checksums show that the copy stands alone.
  ASSERT_EQ(std::remove(source_.c_str()), 0);
  const auto streams = Probe(out);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(FrameMd5(out, 0), md5a);
  EXPECT_EQ(FrameMd5(out, 1), md5b);
}

TEST_F(FfmpegMovie, MeasureMovieDataSizeCountsTheSamplesShown) {
  // Walk every track by track time, as the sample walks of the components
  // do, and add up the distinct samples shown.
  std::int64_t expected = 0;
  for (int i = 1; i <= 4; ++i) {
    lumora::Track t = ops::GetIndexedMovieTrack(movie_, i);
    lumora::Media m = ops::GetTrackMediaOf(t);
    // Sample numbers have to rise within a track. That proves that each sample is added once,
    // since a repeated one would make the sum too large.
    std::int32_t last = 0;
    lumora::TimeValue time = 0, next = 0;
    for (std::int16_t flags = 0x4001 | 0x8000;; flags = 0x0001 | 0x8000, time = next) {
      ops::NextInterestingTrackTime(t, flags, time, 0x10000, &next, nullptr);
      if (next < 0) break;
      // Only the first pass, which carries 0x4000, may return the time it started from. Every
      // later step has to go forward, or the loop would not end.
      ASSERT_TRUE(next > time || flags & 0x4000);
      const std::int32_t n =
          ops::MediaTimeToSampleNumber(ops::TrackTimeToMediaTimeValue(next, t), m);
      ASSERT_GT(n, last);
      last = n;
      std::int32_t size = 0;
      // A null data handle asks for the size without reading the sample.
      ASSERT_EQ(ops::ReadMediaSample(m, nullptr, 0, &size, ops::TrackTimeToMediaTimeValue(next, t),
                                     nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
                0);
      expected += size;
    }
  }
  // Rules out a walk that found nothing, where 0 would equal 0 below.
  EXPECT_GT(expected, 0);
  EXPECT_EQ(ops::MeasureMovieDataSize(movie_, 0, ops::GetMovieDurationValue(movie_)), expected);
  // A range of no duration shows no samples, even at a time where one starts.
  EXPECT_EQ(ops::MeasureMovieDataSize(movie_, 0, 0), 0);
}

}  // namespace
