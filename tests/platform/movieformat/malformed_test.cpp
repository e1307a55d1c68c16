// Damaged movie files, made by corrupting a good one: each gives a clear
// result code, never a crash, a hang or a runaway allocation.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <functional>
#include <sstream>

#include "movie_fixtures.h"
#include "movies/format/movie_file.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace format = lumora::platform::movies::format;
using lumora::platform::movies::MovieModel;
using namespace movieformat_test;
using Bytes = std::vector<unsigned char>;

namespace {

// The path has no '#n', so it leads to the first track; cases that need another track spell out
// the whole path.
constexpr const char* kStbl = "moov/trak/mdia/minf/stbl/";

// One way to damage the good movie, with the code that both readers must then give.
struct Case {
  // Becomes part of the test's name, so it must be unique and hold letters and digits only.
  const char* name;
  // Edits the bytes in place and may shorten them. A failed ASSERT inside ends this function
  // alone, so the caller has to look for it.
  std::function<void(Bytes&)> corrupt;
  std::int32_t expected;
};

// googletest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::vector<Case> Cases() {
  // Builds a corruptor that overwrites one big-endian 32-bit field. The field offset counts from
  // the atom's header: 0 is the size, 4 the type, 8 the version and flags, 12 the first field
  // after them in atoms that have a version.
  auto at = [](const std::string& path, std::size_t field, std::uint32_t value) {
    // Captures by copy, because the path and numbers are gone by the time the test runs the
    // corruptor.
    return [=](Bytes& b) {
      std::size_t a = Find(b, path);
      // Without this check a missing atom would make the next line write far outside the buffer.
      ASSERT_NE(a, std::string::npos) << path;
      Put32(b, a + field, value);
    };
  };
  auto stbl = [](const char* leaf) { return std::string(kStbl) + leaf; };
  return {
      {"Empty", [](Bytes& b) { b.clear(); }, lumora::kNoMovieFoundErr},
      {"TextFile",
       [](Bytes& b) {
         // The first four letters read as an atom size of 0x68656C6C, about 1.7 billion, in a file
         // of 12 bytes. That is why this counts as damage and not as a file without a movie.
         b.assign({'h', 'e', 'l', 'l', 'o', ' ', 'm', 'o', 'v', 'i', 'e', '\n'});
       },
       lumora::kMalformedMovieErr},
      {"CutBeforeMovieAtom", [](Bytes& b) { b.resize(Find(b, "moov")); }, lumora::kNoMovieFoundErr},
      {"CutInsideMovieAtom", [](Bytes& b) { b.resize(Find(b, "moov") + 200); },
       lumora::kMalformedMovieErr},
      {"CutInsideMediaData", [](Bytes& b) { b.resize(Find(b, "mdat") + 100); },
       lumora::kMalformedMovieErr},
      {"TrackOverrunsMovie",
       [](Bytes& b) {
         std::size_t moov = Find(b, "moov"), trak = Find(b, "moov/trak");
         // Without the 8 the track would end exactly where the movie atom does. With 'moov' at
         // 1000, size 5000, and 'trak' at 1108, the new size is 5000 - 108 + 8 = 4900, so the
         // track ends at 6008 and the movie at 6000.
         Put32(b, trak, Get32(b, moov) - std::uint32_t(trak - moov) + 8);
       },
       lumora::kMalformedMovieErr},
      {"AtomSmallerThanItsHeader", at("moov/trak/mdia", 0, 4), lumora::kMalformedMovieErr},
      {"LargeSizeOverrunsFile",
       [](Bytes& b) {
         std::size_t mdat = Find(b, "mdat");  // ffmpeg leaves an 8-byte 'wide' before it
         // The next lines overwrite these 8 bytes, so they must be the spare atom and not the tail
         // of something else.
         ASSERT_EQ(std::string(b.begin() + mdat - 4, b.begin() + mdat), "wide");
         // A 32-bit size of 1 says that the real size is a 64-bit number after the type. The atom
         // now starts 8 bytes earlier, and the old 'mdat' header becomes that number.
         Put32(b, mdat - 8, 1);
         b[mdat - 4] = 'm', b[mdat - 3] = 'd', b[mdat - 2] = 'a', b[mdat - 1] = 't';
         // The high half of the 64-bit size; with a low half of 0 the size is huge but still
         // positive as a signed number.
         Put32(b, mdat, 0x7FFFFFFF);
         Put32(b, mdat + 4, 0);
       },
       lumora::kMalformedMovieErr},
      {"LargeSizeMediaDataIsFine",
       [](Bytes& b) {
         std::size_t mdat = Find(b, "mdat");
         std::uint32_t size = Get32(b, mdat);
         Put32(b, mdat - 8, 1);
         b[mdat - 4] = 'm', b[mdat - 3] = 'd', b[mdat - 2] = 'a', b[mdat - 1] = 't';
         Put32(b, mdat, 0);
         // The atom starts 8 bytes earlier and must still end at the same place: at 36 with size
         // 1000 it ended at 1036, and at 28 it needs 1008. The media bytes do not move, so the
         // chunk offsets stay right.
         Put32(b, mdat + 4, size + 8);
       },
       lumora::kNoErr},
      {"ZeroMovieTimeScale", at("moov/mvhd", 20, 0), lumora::kMalformedMovieErr},
      {"ZeroMediaTimeScale", at("moov/trak/mdia/mdhd", 20, 0), lumora::kMalformedMovieErr},
      {"TimeScaleBeyond31Bits", at("moov/mvhd", 20, 0x80000000u), lumora::kMalformedMovieErr},
      {"LargestTimeScaleIsFine", at("moov/trak/mdia/mdhd", 20, 0x7FFFFFFF), lumora::kNoErr},
      {"MissingMovieHeader", at("moov/mvhd", 4, 0x78787878), lumora::kMalformedMovieErr},
      {"SizeCountBeyondTable", at(stbl("stsz"), 16, 0x40000000), lumora::kMalformedMovieErr},
      {"SizeCountDisagreesWithDurations",
       [=](Bytes& b) {
         std::size_t stts = Find(b, stbl("stts"));
         // One more sample in the first run of equal durations makes the 'stts' total exceed the
         // count in 'stsz' by one.
         Put32(b, stts + 16, Get32(b, stts + 16) + 1);
       },
       lumora::kMalformedMovieErr},
      {"MoreSamplesThanTheReaderHolds",
       [=](Bytes& b) {
         // The new count disagrees with 'stts' as well, yet the expected code is the memory one,
         // so the reader has to apply its limit before it compares the two tables.
         std::size_t stsz = Find(b, stbl("stsz"));
         Put32(b, stsz + 12, 100);         // one constant size: no table to bound the count
         Put32(b, stsz + 16, 0x01000000);  // 16M samples
       },
       lumora::kMemFullErr},
      {"BillionsOfDurations", at(stbl("stts"), 16, 0xFFFFFFFFu), lumora::kMalformedMovieErr},
      {"DurationEntriesBeyondTable", at(stbl("stts"), 12, 0x10000000), lumora::kMalformedMovieErr},
      {"ChunkOffsetBeyondFile", at(stbl("stco"), 16, 0xFFFFFF00u), lumora::kMalformedMovieErr},
      {"ChunkCountBeyondTable", at(stbl("stco"), 12, 0x20000000), lumora::kMalformedMovieErr},
      {"SampleToChunkNotFromFirstChunk", at(stbl("stsc"), 16, 2), lumora::kMalformedMovieErr},
      {"SampleToChunkPastChunkCount", at("moov/trak#3/mdia/minf/stbl/stsc", 28, 0x100),
       lumora::kMalformedMovieErr},
      {"SampleToChunkOutOfOrder", at("moov/trak#3/mdia/minf/stbl/stsc", 40, 2),
       lumora::kMalformedMovieErr},
      {"SyncSampleBeyondCount", at("moov/trak#2/mdia/minf/stbl/stss", 16, 0x1000),
       lumora::kMalformedMovieErr},
      {"CompositionOffsetsForTooManySamples", at("moov/trak#2/mdia/minf/stbl/ctts", 16, 2),
       lumora::kMalformedMovieErr},
      {"SampleToChunkNoDescription", at(stbl("stsc"), 24, 0), lumora::kMalformedMovieErr},
      {"SampleToChunkUnknownDescription", at(stbl("stsc"), 24, 9), lumora::kMalformedMovieErr},
      {"MoreSamplesPerChunkThanSizes", at(stbl("stsc"), 20, 0x7FFFFFFF),
       lumora::kMalformedMovieErr},
      {"DescriptionOverrunsTable", at(stbl("stsd/jpeg"), 0, 0x01000000),
       lumora::kMalformedMovieErr},
      {"DescriptionCountBeyondTable", at(stbl("stsd"), 12, 0x00100000), lumora::kMalformedMovieErr},
      {"DescriptionNamesMissingDataRef",
       [=](Bytes& b) {
         // A sample description holds its size, its type and six reserved bytes before the 16-bit
         // data reference index, which puts the index at bytes 14 and 15.
         std::size_t d = Find(b, stbl("stsd/jpeg"));
         b[d + 14] = 0, b[d + 15] = 7;
       },
       lumora::kMalformedMovieErr},
      {"DataRefCountBeyondTable", at("moov/trak/mdia/minf/dinf/dref", 12, 50),
       lumora::kMalformedMovieErr},
      {"EditCountBeyondTable", at("moov/trak/edts/elst", 12, 0x0FFFFFFF),
       lumora::kMalformedMovieErr},
  };
}

class Malformed : public ::testing::TestWithParam<Case> {};

// Each case makes its own good movie, damages a copy in memory, and reads the same bytes from a
// file and from memory. Only the result codes are checked, not what the models hold.
TEST_P(Malformed, GivesAClearCode) {
  testing_support::TempDir dir;
  std::string good = MakeFourTrackMovie(dir.path().string());
  ASSERT_FALSE(good.empty());
  Bytes bytes = ReadFileBytes(good);
  GetParam().corrupt(bytes);
  // A failed ASSERT in the corruptor returns from the corruptor, not from this test; going on
  // would read a movie that was not damaged as planned.
  if (HasFatalFailure()) return;
  std::string bad = dir / "bad.mov";
  WriteFileBytes(bad, bytes);

  MovieModel movie;
  EXPECT_EQ(format::ReadMovieFile(bad, &movie), GetParam().expected);
  // A fresh model, so nothing left by the file read can affect this one.
  MovieModel fromMemory;
  EXPECT_EQ(format::ReadMovieFromMemory(bytes.data(), bytes.size(), &fromMemory),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Files, Malformed, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// With these flags ffmpeg writes a movie atom without samples and puts the samples in fragments
// after it. A reader that looked at the movie atom alone would report success and an empty movie.
TEST(MalformedFiles, FragmentedMoviesAreRefusedNotReadAsEmpty) {
  testing_support::TempDir dir;
  std::string path = dir / "fragmented.mov";
  auto r = testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                 "testsrc=size=64x48:rate=8:duration=1", "-c:v", "mjpeg",
                                 "-movflags", "frag_keyframe+empty_moov", "-f", "mov", path});
  ASSERT_EQ(r.status, 0) << r.err;
  MovieModel movie;
  EXPECT_EQ(format::ReadMovieFile(path, &movie), lumora::kCantFindHandlerErr);
}

TEST(MalformedFiles, MissingFileIsNotFound) {
  MovieModel movie;
  EXPECT_EQ(format::ReadMovieFile("/nonexistent/movie.mov", &movie), lumora::kFileNotFoundErr);
}

TEST(MalformedFiles, AtomsOfOtherKindsAloneAreNoMovie) {
  // 'ftyp', 'free' and a zero-size 'mdat' running to the end of the file.
  Bytes b = {0,   0,   0,   12,  'f', 't', 'y', 'p', 'q', 't', ' ', ' ', 0, 0, 0, 8,
             'f', 'r', 'e', 'e', 0,   0,   0,   0,   'm', 'd', 'a', 't', 1, 2, 3, 4};
  MovieModel movie;
  // The walk goes 12 bytes, then 8, and reaches 'mdat' at 20; its size of 0 covers the remaining
  // 12 of the 32 bytes, so the end is reached without damage and without a 'moov'.
  EXPECT_EQ(format::ReadMovieFromMemory(b.data(), b.size(), &movie), lumora::kNoMovieFoundErr);
}

}  // namespace
