// The fast-start layout the Flattener writes, made with the movie
// operations the way it makes it: a reserve for the movie atom at the
// start of the file, one track rebuilt from sample references into the
// file, the other tracks copied by the platform to its end, the movie atom
// written into the reserve, and a 'free' and an open-ended 'mdat' header.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <cstring>

#include "core/ops.h"
#include "movieops_support.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
using namespace movieops_test;
using lumora::FourCharCode;
using lumora::TimeValue;

namespace {

// One sample of the rebuilt track. trackTime and mediaTime say where the sample shows and where it
// lies in the media, and offset is its absolute position in the output file, fixed before any
// sample byte is written there.
struct Placed {
  TimeValue trackTime, mediaTime, duration;
  std::int32_t size, descriptionIndex;
  std::int32_t offset;
};

// Builds an atom header by hand: the size in big-endian order, then the four type characters. A
// size of 300 is stored as 0, 0, 1, 44. The ASSERTs return from this helper only, so after a
// failure here the calling test still runs on.
void PutHeader(std::int16_t fork, std::int32_t at, std::uint32_t size, const char* type) {
  const std::uint8_t h[8] = {std::uint8_t(size >> 24), std::uint8_t(size >> 16),
                             std::uint8_t(size >> 8),  std::uint8_t(size),
                             std::uint8_t(type[0]),    std::uint8_t(type[1]),
                             std::uint8_t(type[2]),    std::uint8_t(type[3])};
  ASSERT_EQ(ops::SetFileMark(fork, 1, at), 0);
  std::int32_t n = 8;
  ASSERT_EQ(ops::WriteFileBytes(fork, &n, h), 0);
}

TEST(FastStartLayout, ReadsBackWithFfprobeAndTheSameFrames) {
  testing_support::TempDir dir;
  const std::string sourcePath = MakeFourTrackMovie(dir.path().string());
  ASSERT_FALSE(sourcePath.empty());
  lumora::FileSpec sourceSpec = SpecFor(sourcePath);
  std::int16_t sourceRef = 0;
  lumora::Movie source = nullptr;
  ASSERT_EQ(ops::OpenMovieFileRef(&sourceSpec, &sourceRef, 1), 0);
  ASSERT_EQ(ops::LoadMovieFromFile(&source, sourceRef, nullptr, nullptr, 0, nullptr), 0);

  // The reserve: one and a half times the source's movie atom.
  lumora::Handle h = ops::NewHandleBlock(0);
  ASSERT_EQ(ops::WriteMovieToHandle(source, h), 0);
  // Multiplied before it is divided, so an atom of 4001 bytes reserves 6001. The margin has to
  // hold the new movie atom, which may outgrow the source's, and two 8-byte headers after it.
  std::int32_t reserve = std::int32_t(ops::GetHandleBlockSize(h) * 3 / 2);
  ops::DisposeHandleBlock(h);

  const std::string outPath = dir / "fast.mov";
  lumora::FileSpec out = SpecFor(outPath);
  ASSERT_EQ(ops::CreateFileEntry(&out, FourCharCode("TVOD"), FourCharCode("MooV"), -1), 0);
  std::int16_t fork = 0;
  ASSERT_EQ(ops::OpenFileDataFork(&out, 3, &fork), 0);
  lumora::AliasHandle alias = nullptr;
  ASSERT_EQ(ops::NewAliasForFile(nullptr, &out, &alias), 0);

  lumora::Movie movie = ops::NewEmptyMovie(0);
  ASSERT_EQ(ops::CopyMovieSettingsTo(source, movie), 0);
  // Track times and durations are passed from one movie to the other and compared as plain numbers
  // below, which is right only while both movies use the same time scale.
  ops::SetMovieTimeScaleTo(movie, ops::GetMovieTimeScaleValue(source));

  // Track 1 is rebuilt from references: walk its samples and place them.
  lumora::Track claimed = ops::GetIndexedMovieTrack(source, 1);
  lumora::Media claimedMedia = ops::GetTrackMediaOf(claimed);
  std::vector<Placed> placed;
  // The 'mdat' header will end exactly at reserve, so the first sample lies 16 bytes into its
  // payload. No sample refers to those bytes.
  std::int32_t cursor = reserve + 16;
  TimeValue t = 0, next = 0;
  // The first pass alone carries 0x4000, which lets a sample that starts right at t be found.
  // Later passes must move on from t, or the same sample would come back without end. A negative
  // next ends the walk.
  for (std::int16_t flags = std::int16_t(0xC001);; flags = std::int16_t(0x8001), t = next) {
    ops::NextInterestingTrackTime(claimed, flags, t, 0x10000, &next, nullptr);
    if (next < 0) break;
    // The offset is taken before the cursor moves past this sample. With sizes 100 and 50 the
    // offsets are reserve + 16 and reserve + 116, and the cursor stops at reserve + 166.
    Placed p{next, ops::TrackTimeToMediaTimeValue(next, claimed), 0, 0, 0, cursor};
    // With no data handle the call reports just the size, duration and description index. The
    // bytes are read in the last loop.
    ASSERT_EQ(ops::ReadMediaSample(claimedMedia, nullptr, 0, &p.size, p.mediaTime, nullptr,
                                   &p.duration, nullptr, &p.descriptionIndex, 1, nullptr, nullptr),
              0);
    cursor += p.size;
    placed.push_back(p);
  }
  ASSERT_EQ(placed.size(), 20u);
  // The file is grown over the reserve and all the placed samples now, so that media appended
  // later starts at cursor and cannot land in space already promised.
  ASSERT_EQ(ops::SetFileLength(fork, cursor), 0);
  lumora::Track rebuilt = nullptr;
  // The alias names the output file, so the offsets added below are positions in that file and not
  // in the source.
  ASSERT_EQ(ops::AddEmptyTrackLike(claimed, movie, alias, FourCharCode("alis"), &rebuilt), 0);
  lumora::Media rebuiltMedia = ops::GetTrackMediaOf(rebuilt);
  lumora::Handle desc = ops::NewHandleBlock(0);
  for (const Placed& p : placed) {
    ops::GetMediaSampleDescriptionAt(claimedMedia, p.descriptionIndex, desc);
    // This records where the sample will be, although its bytes are not in the file yet. The
    // insert that follows reuses the source's media time, so the samples have to be added in the
    // order of the walk to get the same media times.
    ASSERT_EQ(ops::AddSampleByReference(rebuiltMedia, p.offset, std::uint32_t(p.size), p.duration,
                                        desc, 1, 0, nullptr),
              0);
    ASSERT_EQ(ops::InsertMediaRange(rebuilt, p.trackTime, p.mediaTime, p.duration, 0x10000), 0);
  }
  ops::DisposeHandleBlock(desc);
  EXPECT_EQ(ops::GetTrackDurationValue(rebuilt), ops::GetTrackDurationValue(claimed));

  // The other tracks: the platform copies their media to the end of the file.
  ASSERT_EQ(ops::CloseFileRef(fork), 0);
  for (int i = 2; i <= 4; ++i) {
    lumora::Track from = ops::GetIndexedMovieTrack(source, i);
    lumora::Media fromMedia = ops::GetTrackMediaOf(from);
    lumora::Fixed w = 0, hgt = 0;
    ops::GetTrackSize(from, &w, &hgt);
    lumora::OSType type = 0;
    ops::GetMediaHandlerType(fromMedia, &type, nullptr, nullptr);
    lumora::Track copy = ops::NewTrackInMovie(movie, w, hgt, ops::GetTrackVolumeValue(from));
    lumora::Media copyMedia = ops::NewMediaForTrack(
        copy, type, ops::GetMediaTimeScaleValue(fromMedia), alias, FourCharCode("alis"));
    ASSERT_EQ(ops::CopyTrackSettingsTo(from, copy), 0);
    // The copy runs inside an editing session on the new media, whose data reference is the output
    // file.
    ASSERT_EQ(ops::BeginMediaEditing(copyMedia), 0);
    ASSERT_EQ(ops::CopyTrackSegment(from, copy, 0, ops::GetTrackDurationValue(from), 0), 0);
    ASSERT_EQ(ops::EndMediaEditing(copyMedia), 0);
    ops::SetTrackEnabledState(copy, ops::GetTrackEnabledState(from));
    ops::SetTrackLayerValue(copy, ops::GetTrackLayerValue(from));
    // Stretches or shrinks the copy to exactly the source's duration, whatever length the segment
    // copy gave it.
    ASSERT_EQ(ops::ScaleTrackSpan(copy, 0, ops::GetTrackDurationValue(copy),
                                  ops::GetTrackDurationValue(from)),
              0);
  }
  // The reference closed before the copy loop is gone, so the header and sample writes need a new
  // one.
  ASSERT_EQ(ops::OpenFileDataFork(&out, 3, &fork), 0);

  ASSERT_EQ(ops::WriteMovieResourceInto(movie, fork, 0, reserve), 0);
  // The mark is left at the end of the movie atom, which gives the start of the unused part of the
  // reserve.
  std::int32_t m = 0;
  ASSERT_EQ(ops::GetFileMark(fork, &m), 0);
  // Room for two headers of 8 bytes each: 'free' at m and 'mdat' at the end of the reserve.
  ASSERT_GE(reserve - m, 16);
  // The 'free' atom has to end where 'mdat' begins. With a reserve of 6000 and m at 4100 its size
  // is 1892, and 4100 + 1892 = 5992 = reserve - 8.
  PutHeader(fork, m, std::uint32_t(reserve - m - 8), "free");
  // Size 0 means that the atom runs to the end of the file, so it covers both the placed samples
  // and the media copied after them.
  PutHeader(fork, reserve - 8, 0, "mdat");
  lumora::Handle data = ops::NewHandleBlock(0);
  for (const Placed& p : placed) {
    ASSERT_EQ(ops::ReadMediaSample(claimedMedia, data, 0, nullptr, p.mediaTime, nullptr, nullptr,
                                   nullptr, nullptr, 1, nullptr, nullptr),
              0);
    // Each sample goes to the offset that the movie atom already names. Any other place would
    // leave the references pointing at wrong bytes.
    ASSERT_EQ(ops::SetFileMark(fork, 1, p.offset), 0);
    std::int32_t n = p.size;
    ASSERT_EQ(ops::WriteFileBytes(fork, &n, *data), 0);
  }
  ops::DisposeHandleBlock(data);
  ASSERT_EQ(ops::CloseFileRef(fork), 0);

  const auto a = Probe(sourcePath), b = Probe(outPath);
  ASSERT_EQ(b.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b[i].type, a[i].type);
    // A copied segment holds the samples its edits show: the audio's
    // priming sample before its edit and the text's closing sample of no
    // duration are not copied.
    EXPECT_EQ(b[i].frames, a[i].frames - (b[i].type == "audio" || b[i].type == "subtitle" ? 1 : 0));
    EXPECT_NEAR(b[i].duration, a[i].duration, 0.002);
  }
  // Stream 0 is the track rebuilt from references and stream 1 was copied by the platform, so both
  // ways are checked frame by frame.
  EXPECT_EQ(FrameMd5(outPath, 0), FrameMd5(sourcePath, 0));
  EXPECT_EQ(FrameMd5(outPath, 1), FrameMd5(sourcePath, 1));
  const auto bytes = ReadAll(outPath);
  EXPECT_EQ(std::memcmp(&bytes[4], "moov", 4), 0);
  ops::DisposeMovieObject(movie);
  ops::DisposeMovieObject(source);
  ops::CloseMovieFileRef(sourceRef);
  ops::DisposeHandleBlock(alias);
}

}  // namespace
