/*
 * Builds small movies in memory and checks which kind DetectMovieKind gives them and how many
 * samples CountTrackSamples finds. Most of the work is table-driven: each KindCase lists tracks
 * and optional controller bytes, and the parameterized test turns these into a movie through
 * MovieBuilder before comparing the kind. The counting tests use the same builder but pass its
 * tracks straight to the counter. Each test makes its own builder, which owns the movie, so tracks
 * are valid only while that builder lives.
 */
#include "model/movie_kind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "host/host_ops.h"

namespace vrx::model {
namespace {

using lumora::FourCharCode;
using lumora::OSType;
// 1.0 in 16.16 fixed point, passed below as the rate at which media is inserted.
constexpr lumora::Fixed kOne = 0x00010000;

// An in-memory movie whose tracks hold samples by reference.
class MovieBuilder {
 public:
  // The movie gets the same time scale, 600, as the media added below, so media and track times
  // are equal and no conversion enters the tests.
  MovieBuilder() : movie(host::NewEmptyMovie(0)) { host::SetMovieTimeScaleTo(movie, 600); }
  ~MovieBuilder() { host::DisposeMovieObject(movie); }
  // Copying is disabled because two builders would dispose of the same movie.
  MovieBuilder(const MovieBuilder&) = delete;
  MovieBuilder& operator=(const MovieBuilder&) = delete;

  // A track of `type` with `samples` samples of 100 units each.
  lumora::Track AddTrack(OSType type, std::int32_t samples, bool enabled = true) {
    lumora::Track track = host::NewTrackInMovie(movie, 0, 0, 0);
    EXPECT_NE(track, nullptr);
    lumora::Media media = host::NewMediaForTrack(track, type, 600, nullptr, 0);
    EXPECT_NE(media, nullptr);
    if (samples > 0) {
      lumora::Handle desc = Description(type);
      // Only a description, an offset, sizes and durations are recorded, at 10 bytes per sample;
      // no sample bytes are supplied, since these tests look only at the track structure.
      EXPECT_EQ(host::AddSampleByReference(media, 0, std::uint32_t(10 * samples), 100, desc,
                                           samples, 0, nullptr),
                0);
      host::DisposeHandleBlock(desc);
      // Adding samples fills only the media; this insert places them in the track's timeline.
      // Seven samples give a range of 0 to 700.
      EXPECT_EQ(host::InsertMediaRange(track, 0, 0, 100 * samples, kOne), 0);
    }
    if (!enabled) host::SetTrackEnabledState(track, 0);
    return track;
  }

  // The array type demands exactly four characters and a terminator; only the four are stored, in
  // the order given, without any byte swapping.
  void SetControllerType(const char (&bytes)[5]) {
    EXPECT_EQ(host::WriteUserDataItem(host::GetMovieUserDataList(movie), bytes, 4,
                                      FourCharCode("ctyp"), 0),
              0);
  }

  lumora::Movie movie;

 private:
  // A sample description: the 16-byte header in host order.
  static lumora::Handle Description(OSType format) {
    // Starting from a cleared block leaves every header byte not written below at zero.
    lumora::Handle h = host::NewClearedHandleBlock(16);
    const std::uint32_t size = 16;
    std::memcpy(*h, &size, 4);
    std::memcpy(*h + 4, &format, 4);
    const std::uint16_t dataRefIndex = 1;
    std::memcpy(*h + 14, &dataRefIndex, 2);
    return h;
  }
};

struct TrackSpec {
  const char* type;
  std::int32_t samples;
  bool enabled;
};

struct KindCase {
  // Lets GoogleTest print the case's name in its messages instead of the raw bytes of the struct.
  friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::vector<TrackSpec> tracks;
  const char* controller;  // "ctyp" bytes as stored, or null
  MovieKind kind;
};

class MovieKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(MovieKindTest, Classifies) {
  const KindCase& c = GetParam();
  MovieBuilder b;
  for (const TrackSpec& t : c.tracks) {
    // Packs the first character into the highest byte, so "vide" becomes 0x76696465. Each type
    // string needs at least four characters.
    b.AddTrack((OSType(t.type[0]) << 24) | (OSType(t.type[1]) << 16) | (OSType(t.type[2]) << 8) |
                   OSType(t.type[3]),
               t.samples, t.enabled);
  }
  if (c.controller) {
    // The zeroed fifth byte keeps the copy terminated, as only four bytes are copied.
    char bytes[5] = {};
    std::memcpy(bytes, c.controller, 4);
    b.SetControllerType(bytes);
  }
  EXPECT_EQ(DetectMovieKind(b.movie), c.kind);
}

// An enabled "orvi" track decides first: the kind then follows from a "pano" or "obje" track, even
// a disabled one, and two or more samples in either it or "orvi" mean multi-node. Without an
// enabled "orvi", an enabled "STpn" track counts, and after that the controller bytes. These are
// order-sensitive: "stna" gives an object, its reverse "ants" does not.
INSTANTIATE_TEST_SUITE_P(
    Movies, MovieKindTest,
    ::testing::Values(
        KindCase{"PanoramaV2",
                 {{"vide", 12, true}, {"orvi", 1, true}, {"pano", 1, true}},
                 nullptr,
                 kPanoramaV2},
        KindCase{
            "PanoramaV2ThreeNodes", {{"orvi", 1, true}, {"pano", 3, true}}, nullptr, kMultiNodeV2},
        KindCase{"DisabledPanoTrackCounts",
                 {{"orvi", 1, true}, {"pano", 1, false}},
                 nullptr,
                 kPanoramaV2},
        KindCase{"ObjectV2",
                 {{"orvi", 1, true}, {"obje", 1, true}, {"vide", 36, true}},
                 nullptr,
                 kObjectV2},
        KindCase{
            "ObjectV2SeveralNodes", {{"orvi", 1, true}, {"obje", 2, true}}, nullptr, kMultiNodeV2},
        KindCase{"WorldOfTwoSamples", {{"orvi", 2, true}, {"pano", 1, true}}, "stna", kMultiNodeV2},
        KindCase{
            "WorldWithoutNodeTrack", {{"orvi", 1, true}, {"vide", 1, true}}, nullptr, kNotVrMovie},
        KindCase{
            "DisabledWorldFallsBack", {{"orvi", 1, false}, {"pano", 1, true}}, "stna", kObjectV1},
        KindCase{"DisabledWorldAndNothingElse", {{"orvi", 1, false}}, nullptr, kNotVrMovie},
        KindCase{"PanoramaV1Track", {{"STpn", 1, true}, {"vide", 8, true}}, nullptr, kPanoramaV1},
        KindCase{"MultiNodeV1", {{"STpn", 4, true}}, nullptr, kMultiNodeV1},
        KindCase{"DisabledV1TrackUsesController", {{"STpn", 1, false}}, "stpn", kPanoramaV1},
        KindCase{"ControllerObject", {{"vide", 3, true}}, "stna", kObjectV1},
        KindCase{"ControllerPanoramaLower", {}, "stpn", kPanoramaV1},
        KindCase{"ControllerPanoramaUpper", {}, "STpn", kPanoramaV1},
        KindCase{"ControllerLittleEndian", {}, "ants", kNotVrMovie},
        KindCase{"ControllerOther", {}, "stnd", kNotVrMovie},
        KindCase{"PlainMovie", {{"vide", 5, true}, {"soun", 5, true}}, nullptr, kNotVrMovie}),
    [](const auto& info) { return info.param.name; });

TEST(CountTrackSamples, CountsSamplesFromTimeZero) {
  MovieBuilder b;
  // All three tracks share one movie, so the counts also show that each track is counted by
  // itself.
  EXPECT_EQ(CountTrackSamples(b.AddTrack(FourCharCode("vide"), 0)), 0);
  EXPECT_EQ(CountTrackSamples(b.AddTrack(FourCharCode("vide"), 1)), 1);
  EXPECT_EQ(CountTrackSamples(b.AddTrack(FourCharCode("vide"), 7)), 7);
  EXPECT_EQ(CountTrackSamples(nullptr), 0);
}

TEST(CountTrackSamples, IgnoresTheActiveRange) {
  MovieBuilder b;
  lumora::Track t = b.AddTrack(FourCharCode("pano"), 5);
  // The active range 200 to 300 covers just one of the five samples, which together span 0 to 500,
  // yet all five are counted.
  host::SetMovieActiveRange(b.movie, 200, 100);
  EXPECT_EQ(CountTrackSamples(t), 5);
}

TEST(MovieKind, NullMovieIsNotVr) {
  // A null movie yields an ordinary result, so callers of DetectMovieKind need no check of their
  // own.
  EXPECT_EQ(DetectMovieKind(nullptr), kNotVrMovie);
}

}  // namespace
}  // namespace vrx::model
