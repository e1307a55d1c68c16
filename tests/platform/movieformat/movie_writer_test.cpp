// The 'moov' writer on models built in the test: the tables it chooses, the
// exact size it announces, and reading its output back.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include "movie_fixtures.h"
#include "movies/format/movie_file.h"

namespace format = lumora::platform::movies::format;
using lumora::FourCharCode;
using namespace lumora::platform::movies;
using namespace movieformat_test;

namespace {

// A video track of `count` samples of 100 bytes each, in an external file
// (so that offsets are not held against the size of the movie atom alone).
MovieModel ExternalVideoMovie(int count, std::int64_t firstOffset) {
  MovieModel movie;
  // The movie counts 600 units a second and the media 30, so one sample of duration 1 lasts 600 /
  // 30 = 20 movie units; the movie's duration below is built from that.
  movie.timeScale = 600;
  TrackModel track;
  track.id = 1;
  track.media.handlerType = FourCharCode("vide");
  track.media.handlerName = "Video";
  track.media.timeScale = 30;
  std::string url = "file:///media/frames.raw";
  track.media.dataRefs.push_back(
      DataRefModel{FourCharCode("url "), 0, Bytes(url.begin(), url.end())});
  // 86 bytes is the length of a plain video sample description without extensions. The first four
  // bytes hold that length, the next four the format, and bytes 14 and 15 the data reference
  // index, here 1.
  Bytes description(86, 0);
  description[3] = 86;
  description[4] = 'r', description[5] = 'a', description[6] = 'w', description[7] = ' ';
  description[15] = 1;
  track.media.sampleDescriptions.push_back(description);
  for (int i = 0; i < count; ++i) {
    SampleModel s;
    // Samples follow each other without gaps; tests that need more than one chunk move the offsets
    // afterwards.
    s.offset = firstOffset + 100 * i;
    s.size = 100;
    s.duration = 1;
    track.media.samples.push_back(s);
  }
  track.media.duration = count;
  movie.tracks.push_back(track);
  movie.nextTrackId = 2;
  movie.duration = count * 20;
  return movie;
}

// Encodes and also asks for the size separately, since the size announced must equal the bytes
// written. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
Bytes Encode(const MovieModel& movie) {
  Bytes out;
  EXPECT_EQ(format::EncodeMovieAtom(movie, &out), lumora::kNoErr);
  std::uint64_t size = 0;
  EXPECT_EQ(format::MovieAtomSize(movie, &size), lumora::kNoErr);
  EXPECT_EQ(size, out.size());
  return out;
}

// Reads a movie atom back. Media information headers left to the writer
// come back as the defaults it wrote; they are copied into `movie` so that
// the models can be compared whole.
MovieModel Decode(const Bytes& moov, MovieModel* movie = nullptr) {
  MovieModel back;
  EXPECT_EQ(format::ReadMovieFromMemory(moov.data(), moov.size(), &back), lumora::kNoErr);
  // When the track counts differ nothing is copied, and the caller's comparison reports the
  // difference.
  if (movie && movie->tracks.size() == back.tracks.size()) {
    for (std::size_t t = 0; t < back.tracks.size(); ++t) {
      auto& media = movie->tracks[t].media;
      // A header that the test set itself is kept, so it is still compared with what was read.
      if (!media.mediaInfoHeader.empty()) continue;
      // The default is expected to be the video one, so passing a model with another handler would
      // fail here.
      EXPECT_EQ(back.tracks[t].media.mediaInfoHeaderType, FourCharCode("vmhd"));
      media.mediaInfoHeader = back.tracks[t].media.mediaInfoHeader;
      media.mediaInfoHeaderType = back.tracks[t].media.mediaInfoHeaderType;
    }
  }
  return back;
}

// Without a '#n' the path leads to the first track, the only one in these models.
std::string Stbl(const char* leaf) {
  return std::string("moov/trak/mdia/minf/stbl/") + leaf;
}

TEST(MovieWriter, ContiguousSamplesShareChunksAndTablesStayMinimal) {
  MovieModel movie = ExternalVideoMovie(10, 1000);
  // Sample 6 ends at 1600 and sample 7 would start there; it now starts at 6600. The loop after
  // this moves the other three along, so the last four still touch each other.
  movie.tracks[0].media.samples[6].offset += 5000;  // a gap: a new chunk from sample 7
  for (int i = 7; i < 10; ++i) movie.tracks[0].media.samples[i].offset += 5000;
  Bytes moov = Encode(movie);
  EXPECT_EQ(Find(moov, Stbl("stss")), std::string::npos);  // every sample is a sync sample
  EXPECT_EQ(Find(moov, Stbl("ctts")), std::string::npos);
  std::size_t stco = Find(moov, Stbl("stco"));
  ASSERT_NE(stco, std::string::npos);
  EXPECT_EQ(Get32(moov, stco + 12), 2u);  // two chunks
  std::size_t stsc = Find(moov, Stbl("stsc"));
  EXPECT_EQ(Get32(moov, stsc + 12), 2u);  // 6 per chunk, then 4
  std::size_t stsz = Find(moov, Stbl("stsz"));
  EXPECT_EQ(Get32(moov, stsz + 12), 100u);  // one constant size, no table
  EXPECT_EQ(Get32(moov, stsz + 16), 10u);
  // 8 bytes of header, then version and flags, the constant size and the count at 4 bytes each:
  // 20, with no room for a table.
  EXPECT_EQ(Get32(moov, stsz), 20u);
  std::size_t stts = Find(moov, Stbl("stts"));
  EXPECT_EQ(Get32(moov, stts + 12), 1u);
  // Decode fills the default headers into the model before FirstDifference looks at it, because
  // the model is passed by reference.
  EXPECT_EQ(FirstDifference(movie, Decode(moov, &movie), true), "");
}

TEST(MovieWriter, ChunksOfOneAndTwoSamplesInTurnAreWrittenAsChunksOfOne) {
  // A fast-start layout: the samples alone and in pairs, in turn, apart
  // (0 | 1 2 | 3 | 4 5 | ...).
  MovieModel movie = ExternalVideoMovie(12, 0);
  for (int i = 0; i < 12; ++i) {
    // Gives the place of each run in the file: samples 0 to 5 get 0, 1, 1, 2, 3, 3. For sample 4,
    // (4 + 2) / 3 * 2 - 1 = 3.
    const int group = (i + 2) / 3 * 2 - (i % 3 == 0 ? 0 : 1);
    const bool second = i % 3 == 2;
    // Runs start 1000 bytes apart and the second of a pair follows the first directly, which gives
    // 0, 1000, 1100, 2000, 3000, 3100 and so on.
    movie.tracks[0].media.samples[i].offset = 1000 * group + (second ? 100 : 0);
  }
  Bytes moov = Encode(movie);
  // Joined, 8 chunks would take 8 entries of 'stsc' (1, 2, 1, 2 ...): 128
  // bytes of tables; alone, 12 chunks share one entry: 60.
  std::size_t stsc = Find(moov, Stbl("stsc"));
  ASSERT_NE(stsc, std::string::npos);
  EXPECT_EQ(Get32(moov, stsc + 12), 1u);
  EXPECT_EQ(Get32(moov, stsc + 20), 1u);  // samples per chunk
  std::size_t stco = Find(moov, Stbl("stco"));
  // Twelve 4-byte offsets and one 12-byte 'stsc' entry make the 60 bytes; joined, it would be 8 *
  // 4 + 8 * 12 = 128.
  EXPECT_EQ(Get32(moov, stco + 12), 12u);
  EXPECT_EQ(FirstDifference(movie, Decode(moov, &movie), true), "");
}

TEST(MovieWriter, SyncAndCompositionTablesAppearWhenNeeded) {
  MovieModel movie = ExternalVideoMovie(6, 0);
  auto& samples = movie.tracks[0].media.samples;
  samples[1].sync = samples[2].sync = false;
  samples[1].compositionOffset = 2;
  // The negative offset is what calls for version 1, since version 0 of 'ctts' holds unsigned
  // offsets.
  samples[2].compositionOffset = -1;
  samples[3].size = 7;
  samples[4].duration = 3;
  // Sample 4 got shorter by 93 bytes, so the two after it move up to stay contiguous: they start
  // at 307 and 407.
  samples[4].offset = samples[3].offset + 7;
  samples[5].offset = samples[4].offset + 100;
  // Five samples of duration 1 and one of 3.
  movie.tracks[0].media.duration = 8;
  movie.duration = 160;  // 8 / 30 s
  Bytes moov = Encode(movie);
  std::size_t stss = Find(moov, Stbl("stss"));
  ASSERT_NE(stss, std::string::npos);
  // Samples 1, 4, 5 and 6 are the sync samples, counted from 1.
  EXPECT_EQ(Get32(moov, stss + 12), 4u);
  std::size_t ctts = Find(moov, Stbl("ctts"));
  ASSERT_NE(ctts, std::string::npos);
  EXPECT_EQ(moov[ctts + 8], 1);  // version 1: signed offsets
  EXPECT_EQ(FirstDifference(movie, Decode(moov, &movie), true), "");
}

TEST(MovieWriter, ZeroSizedSamplesAreTabled) {
  // A constant size of 0 in 'stsz' means "see the table": empty samples (text
  // gaps) must be tabled instead.
  MovieModel movie = ExternalVideoMovie(3, 64);
  // All three samples share one offset, as samples without bytes take no room in the file.
  for (auto& s : movie.tracks[0].media.samples) s.size = 0, s.offset = 64;
  Bytes moov = Encode(movie);
  std::size_t stsz = Find(moov, Stbl("stsz"));
  EXPECT_EQ(Get32(moov, stsz + 12), 0u);
  // The 20 bytes of a table-less 'stsz' and three entries of 4.
  EXPECT_EQ(Get32(moov, stsz), 32u);  // three table entries
  EXPECT_EQ(FirstDifference(movie, Decode(moov, &movie), true), "");
}

TEST(MovieWriter, OffsetsBeyond32BitsUseChunkOffsets64) {
  // The first start keeps all chunks below the 32-bit limit. The second fits by itself, but its
  // last chunk does not, so one large offset must switch the whole table. The third is far beyond
  // the limit.
  for (std::int64_t first :
       {std::int64_t(0xFFFFFF00), std::int64_t(0xFFFFFFFF) - 99, std::int64_t(1) << 40}) {
    SCOPED_TRACE(first);
    MovieModel movie = ExternalVideoMovie(3, first);
    // One-byte gaps put the chunks at first, first + 101 and first + 202.
    movie.tracks[0].media.samples[1].offset += 1;  // three chunks
    movie.tracks[0].media.samples[2].offset += 2;
    Bytes moov = Encode(movie);
    // The last chunk has the largest offset, so it decides: 0xFFFFFF00 + 202 still fits in 32
    // bits, 0xFFFFFFFF - 99 + 202 does not.
    bool wide = first + 202 > 0xFFFFFFFFll;
    EXPECT_EQ(Find(moov, Stbl("co64")) != std::string::npos, wide);
    EXPECT_EQ(Find(moov, Stbl("stco")) != std::string::npos, !wide);
    EXPECT_EQ(FirstDifference(movie, Decode(moov, &movie), true), "");
  }
}

TEST(MovieWriter, LongDurationsAndTimesUseVersion1Headers) {
  MovieModel movie = ExternalVideoMovie(2, 0);
  // Each value set here is too large for 32 bits and forces a different header to version 1: this
  // one 'mvhd', the media duration 'mdhd', and the long edit both 'elst' and 'tkhd'.
  movie.creationTime = std::uint64_t(1) << 33;
  movie.tracks[0].media.duration = std::int64_t(1) << 34;
  movie.tracks[0].edits.push_back(EditModel{std::int64_t(1) << 36, 5, 0x00010000});
  // A media time of -1 marks an empty edit, a stretch of the track that shows nothing.
  movie.tracks[0].edits.push_back(EditModel{100, -1, 0x00010000});
  Bytes moov = Encode(movie);
  // Byte 8 of the atom, right after the size and type, is the version.
  EXPECT_EQ(moov[Find(moov, "moov/mvhd") + 8], 1);
  EXPECT_EQ(moov[Find(moov, "moov/trak/tkhd") + 8], 1);
  EXPECT_EQ(moov[Find(moov, "moov/trak/mdia/mdhd") + 8], 1);
  EXPECT_EQ(moov[Find(moov, "moov/trak/edts/elst") + 8], 1);
  MovieModel back = Decode(moov, &movie);
  EXPECT_EQ(back.creationTime, movie.creationTime);
  EXPECT_EQ(back.duration, (std::int64_t(1) << 36) + 100);  // the longest track wins
  // The model still has the 40 units it was built with, while the writer worked out the duration
  // from the edits; taking it over lets the rest be compared.
  movie.duration = back.duration;
  EXPECT_EQ(FirstDifference(movie, back, true), "");
}

TEST(MovieWriter, SelfReferencesAreWrittenWithoutData) {
  MovieModel movie = ExternalVideoMovie(1, 0);
  auto& refs = movie.tracks[0].media.dataRefs;
  // Flag 1 says that the media is in the same file as the movie, so the bytes given here are not
  // needed and must not be written.
  refs[0] = DataRefModel{FourCharCode("alis"), 1, Bytes{1, 2, 3, 4}};
  refs.push_back(DataRefModel{FourCharCode("url "), 1, Bytes{'x', 0}});
  Bytes moov = Encode(movie);
  std::size_t alis = Find(moov, "moov/trak/mdia/minf/dinf/dref/alis");
  ASSERT_NE(alis, std::string::npos);
  // 8 bytes of header and 4 of version and flags, with nothing after them.
  EXPECT_EQ(Get32(moov, alis), 12u);
  EXPECT_EQ(Get32(moov, alis + 8), 1u);
  std::size_t url = Find(moov, "moov/trak/mdia/minf/dinf/dref/url ");
  ASSERT_NE(url, std::string::npos);
  EXPECT_EQ(Get32(moov, url), 12u);
  // The models are not compared as a whole, because dropping the data makes them differ on
  // purpose.
  MovieModel back = Decode(moov);
  ASSERT_EQ(back.tracks[0].media.dataRefs.size(), 2u);
  EXPECT_TRUE(back.tracks[0].media.dataRefs[0].data.empty());
}

// In the file the data reference index is part of the sample description, not of the sample.
// Samples that share a description but use different references therefore need a copy of it for
// each reference.
TEST(MovieWriter, DescriptionUsedWithTwoDataRefsIsWrittenTwice) {
  MovieModel movie = ExternalVideoMovie(4, 0);
  auto& media = movie.tracks[0].media;
  std::string other = "file:///media/more.raw";
  media.dataRefs.push_back(
      DataRefModel{FourCharCode("url "), 0, Bytes(other.begin(), other.end())});
  // Samples 3 and 4 now use the second reference while all four still name the same description.
  media.samples[2].dataRefIndex = 2;
  media.samples[3].dataRefIndex = 2;
  MovieModel back = Decode(Encode(movie));
  const auto& got = back.tracks[0].media;
  ASSERT_EQ(got.sampleDescriptions.size(), 2u);
  // The copy differs in the low byte of its data reference index.
  EXPECT_EQ(got.sampleDescriptions[1][15], 2);
  EXPECT_EQ(got.samples[1].descriptionIndex, 1u);
  EXPECT_EQ(got.samples[2].descriptionIndex, 2u);
  EXPECT_EQ(got.samples[3].dataRefIndex, 2u);
  EXPECT_EQ(got.samples[1].dataRefIndex, 1u);
}

TEST(MovieWriter, DefaultMediaInformationHeaderFollowsTheHandler) {
  struct {
    const char* handler;
    const char* header;
  } cases[] = {{"vide", "vmhd"}, {"soun", "smhd"}, {"text", "gmhd"}, {"pano", "gmhd"}};
  for (const auto& c : cases) {
    MovieModel movie = ExternalVideoMovie(1, 0);
    // FourCharCode takes an array of five characters, and the table's plain pointer has lost that
    // type, so the cast restores it. Every handler in the table must be a four-letter literal.
    movie.tracks[0].media.handlerType =
        FourCharCode(*reinterpret_cast<const char(*)[5]>(c.handler));
    Bytes moov = Encode(movie);
    EXPECT_NE(Find(moov, std::string("moov/trak/mdia/minf/") + c.header), std::string::npos)
        << c.handler;
  }
}

// Each case spoils one thing in a model that is otherwise valid, so the refusal can be put down to
// that one thing.
TEST(MovieWriter, ModelsTheFormatCannotExpressAreRefused) {
  struct Case {
    const char* name;
    void (*spoil)(MovieModel&);
  } cases[] = {
      {"zero movie time scale", [](MovieModel& m) { m.timeScale = 0; }},
      {"zero media time scale", [](MovieModel& m) { m.tracks[0].media.timeScale = 0; }},
      {"description index 0",
       [](MovieModel& m) { m.tracks[0].media.samples[0].descriptionIndex = 0; }},
      {"description index past the end",
       [](MovieModel& m) { m.tracks[0].media.samples[0].descriptionIndex = 2; }},
      {"data ref past the end",
       [](MovieModel& m) { m.tracks[0].media.samples[0].dataRefIndex = 3; }},
      {"negative offset", [](MovieModel& m) { m.tracks[0].media.samples[0].offset = -8; }},
      {"short description",
       [](MovieModel& m) { m.tracks[0].media.sampleDescriptions[0].resize(10); }},
      {"edit before the media",
       [](MovieModel& m) {
         // A media time of -1 means an empty edit; other negative times have no meaning.
         m.tracks[0].edits.push_back({10, -2, 0x10000});
       }},
  };
  for (const auto& c : cases) {
    // A new model for each case, so the damage does not add up.
    MovieModel movie = ExternalVideoMovie(2, 0);
    c.spoil(movie);
    Bytes out;
    // Calls the encoder directly, because the Encode helper expects success.
    EXPECT_EQ(format::EncodeMovieAtom(movie, &out), lumora::kParamErr) << c.name;
  }
}

}  // namespace

namespace {

TEST(MovieReader, UserDataEndsAtTheClassicZeroTerminator) {
  MovieModel movie = ExternalVideoMovie(1, 0);
  // The literal is split because a hex escape takes every hex digit that follows: in one piece,
  // the 'c' of "cmt" would be read as part of it.
  movie.userData.push_back(UserDataItemModel{FourCharCode("\xA9"
                                                          "cmt"),
                                             {'h', 'i'}});
  movie.userData.push_back(UserDataItemModel{FourCharCode("WLOC"), {0, 10, 0, 20}});
  Bytes moov = Encode(movie);
  // Append the 32-bit zero that classic writers end a user data list with,
  // and grow 'udta' and 'moov' to hold it.
  std::size_t udta = Find(moov, "moov/udta");
  // The zero is appended at the very end of the buffer, which is inside 'udta' only if that is the
  // last atom of the movie.
  ASSERT_EQ(udta + Get32(moov, udta), moov.size());
  moov.insert(moov.end(), 4, 0);
  // Both sizes have to grow by the same 4 bytes, or the parent would end before its child does.
  Put32(moov, udta, Get32(moov, udta) + 4);
  Put32(moov, 0, Get32(moov, 0) + 4);
  MovieModel back = Decode(moov, &movie);
  ASSERT_EQ(back.userData.size(), 2u);
  EXPECT_EQ(FirstDifference(movie, back, true), "");

  // Anything else short of an atom at the end is damage.
  moov[moov.size() - 1] = 7;
  // The last four bytes now read 7: not the zero terminator, and too few to be an atom header.
  EXPECT_EQ(format::ReadMovieFromMemory(moov.data(), moov.size(), &back),
            lumora::kMalformedMovieErr);
}

}  // namespace
