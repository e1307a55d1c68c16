// A movie built from scratch, stored in its file, read back through our
// reader and through ffprobe; the movie atom written into a reserve.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>

#include "core/ops.h"
#include "movieops_support.h"
#include "movies/format/movie_file.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
using namespace movieops_test;
using lumora::FourCharCode;

namespace {

// 1.0 in 16.16 fixed point. It serves as the normal rate of an edit and as the factor for track
// sizes: 160 * kOne is 0x00A00000.
constexpr lumora::Fixed kOne = 0x00010000;

// What the tests hold the movie against: the JPEG bytes in the order track 1 shows them, and the
// movie's path.
struct Built {
  std::vector<std::vector<std::uint8_t>> frames;
  std::string path;
};

// Builds out.mov in `dir`: track 1 'vide' with the JPEG frames added by data
// (its media named by an alias of out.mov itself), track 2 'vide' showing
// the same bytes in reverse order by reference, with two edits, track 3
// 'pano' with one sample by data and 'imgt' references to tracks 1 and 2,
// movie and track user data.
Built BuildMovie(const testing_support::TempDir& dir) {
  Built b;
  for (const std::string& f : MakeJpegFrames(dir.path().string(), 3, 160, 120))
    b.frames.push_back(ReadAll(f));
  // The checks in this function are EXPECTs because ASSERT needs a function returning void. A
  // failure is reported, but building goes on.
  EXPECT_EQ(b.frames.size(), 3u);
  b.path = dir / "out.mov";
  lumora::FileSpec spec = SpecFor(b.path);
  std::int16_t ref = 0;
  lumora::Movie movie = nullptr;
  EXPECT_EQ(ops::CreateMovieFileWithMovie(&spec, FourCharCode("TVOD"), 0, std::int32_t(0x90000000u),
                                          &ref, &movie),
            0);
  // With 600 units to the second, and the same scale in all three media, the times below can be
  // read in either scale: 600 is one second.
  ops::SetMovieTimeScaleTo(movie, 600);
  // The alias is made once the movie file exists, and all three media are given it as their data
  // reference.
  lumora::AliasHandle alias = nullptr;
  EXPECT_EQ(ops::NewAliasForFile(nullptr, &spec, &alias), 0);

  lumora::Track video = ops::NewTrackInMovie(movie, 160 * kOne, 120 * kOne, 0);
  lumora::Media media =
      ops::NewMediaForTrack(video, FourCharCode("vide"), 600, alias, FourCharCode("alis"));
  EXPECT_NE(media, nullptr);
  EXPECT_EQ(ops::BeginMediaEditing(media), 0);
  std::vector<std::int64_t> offsets;
  // Frames are stored one after another with no gap, so the offsets can be worked out here for
  // track 2. Frames of 3000, 3100 and 2900 bytes would begin at 16, 3016 and 6116.
  std::int64_t at = 16;  // after the 'wide' and 'mdat' headers of a new movie file
  for (const auto& f : b.frames) {
    lumora::Handle data = HandleWith(f);
    lumora::Handle desc =
        NewImageDescription(FourCharCode("jpeg"), 160, 120, std::uint32_t(f.size()));
    lumora::TimeValue t = -1;
    EXPECT_EQ(ops::AddMediaSampleData(media, data, 0, std::uint32_t(f.size()), 200, desc, 1, 0, &t),
              0);
    // offsets has not yet taken this frame, so its size is the frame's index: the samples must
    // begin at 0, 200 and 400.
    EXPECT_EQ(t, 200 * lumora::TimeValue(offsets.size()));
    offsets.push_back(at);
    at += std::int64_t(f.size());
    ops::DisposeHandleBlock(data);
    ops::DisposeHandleBlock(desc);
  }
  EXPECT_EQ(ops::EndMediaEditing(media), 0);
  // Adding samples fills the media alone; this edit is what makes the track show media time 0 to
  // 600.
  EXPECT_EQ(ops::InsertMediaRange(video, 0, 0, 600, kOne), 0);

  lumora::Track reversed = ops::NewTrackInMovie(movie, 160 * kOne, 120 * kOne, 0);
  lumora::Media rmedia =
      ops::NewMediaForTrack(reversed, FourCharCode("vide"), 600, alias, FourCharCode("alis"));
  // The frames go in as 2, 1, 0 with 100 units each, so media time 0 gives frame 2, 100 gives
  // frame 1 and 200 gives frame 0. No bytes are copied: each sample points at an offset written
  // for track 1.
  for (int i = 2; i >= 0; --i) {
    lumora::Handle desc =
        NewImageDescription(FourCharCode("jpeg"), 160, 120, std::uint32_t(b.frames[i].size()));
    EXPECT_EQ(
        ops::AddSampleByReference(rmedia, offsets[std::size_t(i)],
                                  std::uint32_t(b.frames[i].size()), 100, desc, 1, 0, nullptr),
        0);
    ops::DisposeHandleBlock(desc);
  }
  // The first edit shows the whole media. The second, placed at -1 for the end of the track, shows
  // media 100 to 300 again, so the track lasts 300 + 200 = 500 and track time 300 lands on media
  // time 100.
  EXPECT_EQ(ops::InsertMediaRange(reversed, 0, 0, 300, kOne), 0);
  EXPECT_EQ(ops::InsertMediaRange(reversed, -1, 100, 200, kOne), 0);

  lumora::Track node = ops::NewTrackInMovie(movie, 0, 0, 0);
  lumora::Media nmedia =
      ops::NewMediaForTrack(node, FourCharCode("pano"), 600, alias, FourCharCode("alis"));
  lumora::Handle sample = HandleWith({'n', 'o', 'd', 'e', 0, 1, 2, 3});
  lumora::Handle ndesc = NewPlainDescription(FourCharCode("pano"), {0, 0, 0, 2, 'x', 'y'});
  EXPECT_EQ(ops::AddMediaSampleData(nmedia, sample, 0, 8, 600, ndesc, 1, 0, nullptr), 0);
  EXPECT_EQ(ops::InsertMediaRange(node, 0, 0, 600, kOne), 0);
  std::int32_t index = 0;
  // The index handed back counts from 1 within the reference type, so the two 'imgt' references
  // get 1 and 2 in the order they are added.
  EXPECT_EQ(ops::AddTrackReferenceTo(node, video, FourCharCode("imgt"), &index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(ops::AddTrackReferenceTo(node, reversed, FourCharCode("imgt"), &index), 0);
  EXPECT_EQ(index, 2);
  ops::DisposeHandleBlock(sample);
  ops::DisposeHandleBlock(ndesc);

  EXPECT_EQ(
      ops::WriteUserDataItem(ops::GetMovieUserDataList(movie), "stna", 4, FourCharCode("ctyp"), 0),
      0);
  EXPECT_EQ(
      ops::WriteUserDataItem(ops::GetTrackUserDataList(video), "hello", 5, FourCharCode("name"), 0),
      0);
  // Storing needs the file reference still open, so it comes before the close. The movie and the
  // alias are released after that.
  EXPECT_EQ(ops::StoreMovieInFile(movie, ref, nullptr, nullptr), 0);
  EXPECT_EQ(ops::CloseMovieFileRef(ref), 0);
  ops::DisposeMovieObject(movie);
  ops::DisposeHandleBlock(alias);
  return b;
}

// The caller owns both results: it disposes of the movie and closes ref. A failed load is reported
// here and leaves null for the caller to check.
lumora::Movie Load(const std::string& path, std::int16_t* ref) {
  lumora::FileSpec spec = SpecFor(path);
  EXPECT_EQ(ops::OpenMovieFileRef(&spec, ref, 1), 0);
  lumora::Movie movie = nullptr;
  EXPECT_EQ(ops::LoadMovieFromFile(&movie, *ref, nullptr, nullptr, 0, nullptr), 0);
  return movie;
}

// Gives the bytes of the sample shown at a track time. The time goes through the track's edits to
// a media time first; a track time handed over as it is would pick the wrong sample wherever an
// edit moves the media.
std::vector<std::uint8_t> SampleAt(lumora::Track track, lumora::TimeValue trackTime) {
  lumora::Media media = ops::GetTrackMediaOf(track);
  lumora::Handle data = ops::NewHandleBlock(0);
  std::int32_t size = 0;
  const lumora::TimeValue mediaTime = ops::TrackTimeToMediaTimeValue(trackTime, track);
  EXPECT_EQ(ops::ReadMediaSample(media, data, 0, &size, mediaTime, nullptr, nullptr, nullptr,
                                 nullptr, 1, nullptr, nullptr),
            0);
  auto bytes = BytesOf(data);
  ops::DisposeHandleBlock(data);
  // The size reported and the size the handle was given by the read have to agree.
  EXPECT_EQ(std::size_t(size), bytes.size());
  return bytes;
}

TEST(BuiltMovie, ReadsBackTheSameThroughOurReader) {
  testing_support::TempDir dir;
  Built b = BuildMovie(dir);
  std::int16_t ref = 0;
  lumora::Movie movie = Load(b.path, &ref);
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(ops::CountMovieTracks(movie), 3);
  EXPECT_EQ(ops::GetMovieTimeScaleValue(movie), 600);
  EXPECT_EQ(ops::GetMovieDurationValue(movie), 600);

  // Track durations follow from the edits, not the media: track 2 has 300 units of samples but
  // lasts 500 because part of them is shown twice.
  struct Expect {
    lumora::OSType type;
    std::int32_t samples;
    lumora::TimeValue duration;
  };
  const Expect table[] = {{FourCharCode("vide"), 3, 600},
                          {FourCharCode("vide"), 3, 500},
                          {FourCharCode("pano"), 1, 600}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    lumora::Track t = ops::GetIndexedMovieTrack(movie, i + 1);
    lumora::Media m = ops::GetTrackMediaOf(t);
    lumora::OSType type = 0;
    ops::GetMediaHandlerType(m, &type, nullptr, nullptr);
    EXPECT_EQ(type, table[i].type);
    EXPECT_EQ(ops::CountMediaSamples(m), table[i].samples);
    EXPECT_EQ(ops::GetTrackDurationValue(t), table[i].duration);
    EXPECT_EQ(ops::GetTrackIDOf(t), i + 1);
  }
  lumora::Track video = ops::GetIndexedMovieTrack(movie, 1);
  lumora::Track reversed = ops::GetIndexedMovieTrack(movie, 2);
  lumora::Track node = ops::GetIndexedMovieTrack(movie, 3);
  // Samples by data and by reference give the frames' bytes; the second
  // edit of track 2 shows its last two frames again.
  const std::pair<lumora::Track, lumora::TimeValue> shown[] = {
      {video, 0}, {video, 450}, {reversed, 0}, {reversed, 250}, {reversed, 300}, {reversed, 450}};
  // The frame expected at each time in shown. Video at 450 is in the third sample, 400 to 600, so
  // frame 2. Reversed at 250 is in its third sample, frame 0; at 300 the second edit starts at
  // media time 100, frame 1; at 450 it has reached media time 250, frame 0 again.
  const int frame[] = {0, 2, 2, 0, 1, 0};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(SampleAt(shown[i].first, shown[i].second), b.frames[std::size_t(frame[i])]);
  }
  // The image description comes back in host order with its data size at byte 44.
  lumora::Handle desc = ops::NewHandleBlock(0);
  ops::GetMediaSampleDescriptionAt(ops::GetTrackMediaOf(video), 1, desc);
  // The full size is asserted before the copies below, which read as far as byte 47 of the handle.
  ASSERT_EQ(ops::GetHandleBlockSize(desc), 86);
  std::uint32_t size = 0, format = 0, dataSize = 0;
  std::int16_t width = 0;
  // The fields are copied out with no byte swapping, so a description left in file order would
  // fail on a little-endian machine.
  std::memcpy(&size, *desc, 4);
  std::memcpy(&format, *desc + 4, 4);
  std::memcpy(&width, *desc + 32, 2);
  std::memcpy(&dataSize, *desc + 44, 4);
  EXPECT_EQ(size, 86u);
  EXPECT_EQ(format, FourCharCode("jpeg"));
  EXPECT_EQ(width, 160);
  EXPECT_EQ(dataSize, b.frames[0].size());
  ops::DisposeHandleBlock(desc);

  EXPECT_EQ(ops::CountTrackReferences(node, FourCharCode("imgt")), 2);
  // Index 2 is the reference added second, to the reversed track, and its ID is still 2 after the
  // round trip.
  EXPECT_EQ(ops::GetTrackIDOf(ops::GetTrackReferenceAt(node, FourCharCode("imgt"), 2)), 2);
  // Passing 0 asks for the first reference type of the track.
  EXPECT_EQ(ops::NextTrackReferenceType(node, 0), FourCharCode("imgt"));
  EXPECT_EQ(SampleAt(node, 0), (std::vector<std::uint8_t>{'n', 'o', 'd', 'e', 0, 1, 2, 3}));

  // The item is four characters with no terminating zero, so the string is built with an explicit
  // length.
  char ctyp[4] = {};
  EXPECT_EQ(
      ops::ReadUserDataItem(ops::GetMovieUserDataList(movie), ctyp, 4, FourCharCode("ctyp"), 0), 0);
  EXPECT_EQ(std::string(ctyp, 4), "stna");
  char name[5] = {};
  // The item was written with index 0 and is read with index 1; 'ctyp' above is read with index 0.
  // Both must reach the one item present.
  EXPECT_EQ(
      ops::ReadUserDataItem(ops::GetTrackUserDataList(video), name, 5, FourCharCode("name"), 1), 0);
  EXPECT_EQ(std::string(name, 5), "hello");
  ops::DisposeMovieObject(movie);
  ops::CloseMovieFileRef(ref);
}

TEST(BuiltMovie, FfprobeReadsItsVideoFromTheSameFile) {
  testing_support::TempDir dir;
  Built b = BuildMovie(dir);
  // The alias named out.mov itself: it is written as the self-reference.
  lumora::platform::movies::MovieModel model;
  // This reads the file through the format reader directly, to see the data references as they are
  // stored.
  ASSERT_EQ(lumora::platform::movies::format::ReadMovieFile(b.path, &model), 0);
  for (const auto& t : model.tracks) {
    ASSERT_EQ(t.media.dataRefs.size(), 1u);
    EXPECT_EQ(t.media.dataRefs[0].flags & 1, 1u);
  }
  auto streams = Probe(b.path);
  // At least two, because the check leaves open whether ffprobe lists the 'pano' track as a
  // stream.
  ASSERT_GE(streams.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(streams[i].type, "video");
    EXPECT_EQ(streams[i].tag, "jpeg");
    EXPECT_EQ(streams[i].frames, 3);
  }
  // 600 units at 600 to the second make one second.
  EXPECT_NEAR(streams[0].duration, 1.0, 0.001);
  // The frames ffmpeg decodes from our file are the JPEG files' frames.
  std::string expected;
  // The sums of the three pictures are joined in the order of the movie's frames, so a swapped,
  // missing or repeated frame changes the string.
  for (int i = 1; i <= 3; ++i) expected += FrameMd5(dir / ("f" + std::to_string(i) + ".jpg"), 0);
  EXPECT_EQ(FrameMd5(b.path, 0), expected);
}

TEST(WriteMovieResourceInto, FitsExactlyOrAnswersDiskFullAndWritesNothing) {
  testing_support::TempDir dir;
  Built b = BuildMovie(dir);
  std::int16_t movieRef = 0;
  lumora::Movie movie = Load(b.path, &movieRef);
  const std::string target = dir / "reserve.bin";
  // A fill of one known byte makes a stray write anywhere in the file show up in the comparisons.
  const std::vector<std::uint8_t> before(8192, 0xAB);
  WriteAll(target, before);
  lumora::FileSpec spec = SpecFor(target);
  std::int16_t fork = 0;
  ASSERT_EQ(ops::OpenFileDataFork(&spec, 3, &fork), 0);
  // Learn the atom's size from a first write, then put the file back.
  ASSERT_EQ(ops::WriteMovieResourceInto(movie, fork, 100, 8000), 0);
  const auto written = ReadAll(target);
  // The atom starts with its own size, big-endian: bytes 0, 0, 4, 0 would mean 1024.
  const std::uint32_t size = std::uint32_t(written[100]) << 24 | std::uint32_t(written[101]) << 16 |
                             std::uint32_t(written[102]) << 8 | written[103];
  ASSERT_GT(size, 100u);
  ASSERT_EQ(std::memcmp(&written[104], "moov", 4), 0);
  std::int32_t mark = 0;
  EXPECT_EQ(ops::GetFileMark(fork, &mark), 0);
  // The file mark is left just past the atom, not at the end of the 8000 bytes offered.
  EXPECT_EQ(mark, std::int32_t(100 + size));
  ASSERT_EQ(ops::CloseFileRef(fork), 0);
  // The refused write below must be compared with an untouched file, so the fill is restored while
  // the fork is closed.
  WriteAll(target, before);
  ASSERT_EQ(ops::OpenFileDataFork(&spec, 3, &fork), 0);

  // One byte too few has to be refused before anything is written, which the comparison of the
  // whole file confirms.
  EXPECT_EQ(ops::WriteMovieResourceInto(movie, fork, 100, size - 1), lumora::kDiskFullErr);
  EXPECT_EQ(ReadAll(target), before);
  EXPECT_EQ(ops::WriteMovieResourceInto(movie, fork, 100, size), 0);
  // The same bytes as with 8000 on offer: the size of the reserve has no effect on the atom or on
  // what surrounds it.
  EXPECT_EQ(ReadAll(target), written);
  ASSERT_EQ(ops::CloseFileRef(fork), 0);
  // A movie read from out.mov written into another file names out.mov by alias.
  lumora::platform::movies::MovieModel model;
  // The atom is cut out of the file and parsed alone, since the bytes around it are fill and not
  // atoms.
  std::vector<std::uint8_t> moov(written.begin() + 100, written.begin() + 100 + size);
  ASSERT_EQ(lumora::platform::movies::format::ReadMovieFromMemory(moov.data(), moov.size(), &model),
            0);
  EXPECT_EQ(model.tracks[0].media.dataRefs[0].type, FourCharCode("alis"));
  EXPECT_EQ(model.tracks[0].media.dataRefs[0].flags & 1, 0u);
  ops::DisposeMovieObject(movie);
  ops::CloseMovieFileRef(movieRef);
}

}  // namespace
