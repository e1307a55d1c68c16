// Movies made by ffmpeg, read by our reader and compared with what ffprobe
// says about the same file; then flattened and held against ffprobe and
// framemd5 again.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include "movie_fixtures.h"
#include "movies/format/movie_file.h"
#include "support/temp_dir.h"

namespace format = lumora::platform::movies::format;
using lumora::FourCharCode;
using lumora::OSType;
using lumora::platform::movies::MovieModel;
using namespace movieformat_test;

namespace {

// The result is the handler the track must have, and 0 stands for a stream type with no single
// answer: ExpectMatchesProbe then accepts 'text' or 'sbtl'. A "data" stream is taken to be the
// timecode track.
OSType HandlerFor(const std::string& codecType) {
  if (codecType == "video") return FourCharCode("vide");
  if (codecType == "audio") return FourCharCode("soun");
  if (codecType == "data") return FourCharCode("tmcd");
  return 0;
}

// Track types, sample counts and media durations agree with ffprobe.
void ExpectMatchesProbe(const MovieModel& movie, const std::vector<ProbedStream>& streams) {
  // Both lists are indexed by the same i below, so a difference in length has to stop here. The
  // ASSERT leaves this helper alone; the calling test goes on after it.
  ASSERT_EQ(movie.tracks.size(), streams.size());
  for (std::size_t i = 0; i < streams.size(); ++i) {
    SCOPED_TRACE("track " + std::to_string(i + 1) + " (" + streams[i].codecType + ")");
    const auto& media = movie.tracks[i].media;
    // The condition tests the declared value itself, so a 0 from HandlerFor takes the else branch.
    if (OSType h = HandlerFor(streams[i].codecType))
      EXPECT_EQ(media.handlerType, h);
    else
      EXPECT_TRUE(media.handlerType == FourCharCode("text") ||
                  media.handlerType == FourCharCode("sbtl"));
    EXPECT_EQ(static_cast<long long>(media.samples.size()), streams[i].frames);
    EXPECT_EQ(media.timeScale, streams[i].timeBaseDen);
    // ffprobe gives the length of the edited track, in media units.
    const auto& edits = movie.tracks[i].edits;
    // Without edits the track shows its media from start to end, so the two lengths must agree to
    // the unit.
    if (edits.empty()) {
      EXPECT_EQ(media.duration, streams[i].durationTs);
    } else {
      // Edit lengths count in the movie's time scale, and an edit with a negative mediaTime is a
      // gap that shows no media, so it adds 0.
      std::int64_t shown = 0;
      for (const auto& e : edits) shown += e.mediaTime >= 0 ? e.trackDuration : 0;
      // The conversion works in double so that no fraction is cut off. With a movie scale of 1000
      // and a media scale of 12800, 2000 shown units become 25600, and the tolerance is one movie
      // unit plus one media unit: 12.8 + 1 = 13.8.
      double inMedia = double(shown) * media.timeScale / movie.timeScale;
      EXPECT_NEAR(inMedia, double(streams[i].durationTs),
                  double(media.timeScale) / movie.timeScale + 1);
    }
    ASSERT_FALSE(media.sampleDescriptions.empty());
    const auto& d = media.sampleDescriptions[0];
    // The four-character format follows the 4-byte size, so eight bytes must be there before bytes
    // 4 to 7 are read.
    ASSERT_GE(d.size(), 8u);
    EXPECT_EQ(std::string(d.begin() + 4, d.begin() + 8), streams[i].codecTag);
    // This is an upper bound with one unit of slack: the samples may fall short of the media's
    // duration but not run past it.
    std::int64_t sum = 0;
    for (const auto& s : media.samples) sum += s.duration;
    EXPECT_LE(sum, media.duration + 1);
  }
}

// One movie to test: make writes it into dir and returns its path, empty on failure; videoTracks
// says how many video streams have their frames compared.
struct Source {
  const char* name;
  std::string (*make)(const std::string& dir);
  int videoTracks;
};

// GoogleTest finds this by argument lookup and prints the name in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const Source& s, std::ostream* os) {
  *os << s.name;
}

class RealFiles : public ::testing::TestWithParam<Source> {};

TEST_P(RealFiles, ReadAgreesWithFfprobe) {
  testing_support::TempDir dir;
  std::string path = GetParam().make(dir.path().string());
  ASSERT_FALSE(path.empty()) << "ffmpeg could not make the movie";
  MovieModel movie;
  ASSERT_EQ(format::ReadMovieFile(path, &movie), lumora::kNoErr);
  ExpectMatchesProbe(movie, Probe(path));
  for (const auto& track : movie.tracks) {
    ASSERT_EQ(track.media.dataRefs.size(), 1u);
    EXPECT_EQ(track.media.dataRefs[0].flags & 1, 1u);  // ffmpeg keeps media in the same file
    EXPECT_FALSE(track.media.mediaInfoHeader.empty());
  }
}

TEST_P(RealFiles, FlattenedCopyReadsTheSameEverywhere) {
  testing_support::TempDir dir;
  std::string path = GetParam().make(dir.path().string());
  ASSERT_FALSE(path.empty());
  MovieModel source;
  ASSERT_EQ(format::ReadMovieFile(path, &source), lumora::kNoErr);
  std::string copy = dir / "copy.mov";
  MovieModel written;
  // The resolver gets the source's path because the source model's self-references mean that file,
  // not the copy. The model of what was laid out comes back in written.
  ASSERT_EQ(format::FlattenToFile(source, format::SelfAndFileUrlResolver(path), copy, &written),
            lumora::kNoErr);

  // ffprobe sees the same streams, and decodes the same frames.
  auto before = Probe(path), after = Probe(copy);
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE("stream " + std::to_string(i));
    EXPECT_EQ(after[i].codecType, before[i].codecType);
    EXPECT_EQ(after[i].codecTag, before[i].codecTag);
    EXPECT_EQ(after[i].frames, before[i].frames);
    EXPECT_EQ(after[i].packets, before[i].packets);
    EXPECT_EQ(after[i].durationTs, before[i].durationTs);
  }
  // v counts video streams alone, not all the streams of the file.
  for (int v = 0; v < GetParam().videoTracks; ++v) {
    std::string original = VideoFrameMd5(path, v);
    // A framemd5 line has commas between its fields. Without this check, two failed runs with the
    // same empty output would pass as equal.
    EXPECT_NE(original.find(','), std::string::npos) << original;
    EXPECT_EQ(VideoFrameMd5(copy, v), original) << "video stream " << v;
  }

  // Our reader reads back exactly the movie we meant to write.
  MovieModel reread;
  ASSERT_EQ(format::ReadMovieFile(copy, &reread), lumora::kNoErr);
  // Comparing with written catches a disagreement between writer and reader; comparing with source
  // catches something lost in the flatten itself.
  EXPECT_EQ(FirstDifference(written, reread, true), "");
  EXPECT_EQ(FirstDifference(source, reread, false), "");

  // The movie atom comes first, right after 'ftyp'.
  auto bytes = ReadFileBytes(copy);
  ASSERT_GT(bytes.size(), 32u);
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "ftyp");
  // Atom sizes are big-endian: the bytes 0, 0, 0, 20 give 20, so the next atom's type is read from
  // bytes 24 to 27.
  std::size_t ftyp = (bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
  EXPECT_EQ(std::string(bytes.begin() + ftyp + 4, bytes.begin() + ftyp + 8), "moov");
}

TEST(RealFileDetails, TimecodeTrackAndItsReferenceSurviveTheFlatten) {
  testing_support::TempDir dir;
  std::string path = MakePngPcmTimecodeMovie(dir.path().string());
  ASSERT_FALSE(path.empty());
  MovieModel movie;
  ASSERT_EQ(format::ReadMovieFile(path, &movie), lumora::kNoErr);
  ASSERT_EQ(movie.tracks.size(), 3u);
  const auto& video = movie.tracks[0];
  ASSERT_EQ(video.references.size(), 1u);
  EXPECT_EQ(video.references[0].type, FourCharCode("tmcd"));
  // A reference holds track ids, not positions in the list, so the expected value is taken from
  // the third track's id.
  EXPECT_EQ(video.references[0].trackIds, std::vector<std::uint32_t>{movie.tracks[2].id});
  // The timecode media is of a kind the platform does not interpret: its
  // description and its one sample (the start frame number) are kept as data.
  const auto& timecode = movie.tracks[2].media;
  ASSERT_EQ(timecode.samples.size(), 1u);
  EXPECT_EQ(timecode.samples[0].size, 4u);
  const std::string timecodeText = ProbeTimecode(path);
  EXPECT_EQ(timecodeText.substr(0, 9), "01:00:00:");  // ffprobe writes the frames as it likes

  std::string copy = dir / "copy.mov";
  ASSERT_EQ(format::FlattenToFile(movie, format::SelfAndFileUrlResolver(path), copy),
            lumora::kNoErr);
  EXPECT_EQ(ProbeTimecode(copy), timecodeText);
  MovieModel back;
  ASSERT_EQ(format::ReadMovieFile(copy, &back), lumora::kNoErr);
  EXPECT_EQ(FirstDifference(movie, back, false), "");
}

// Each source runs through both RealFiles tests. The last argument turns its name into the test's
// suffix, which must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Movies, RealFiles,
                         ::testing::Values(Source{"FourTracks", MakeFourTrackMovie, 2},
                                           Source{"PngPcmTimecode", MakePngPcmTimecodeMovie, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
