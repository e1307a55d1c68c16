// A movie whose media a data handler wrote after a 'wide' and 'mdat'
// header, stored with StoreMovieWithHandler: the way the object export
// writes its file.
#include <gtest/gtest.h>
#include <lumora/data_handler.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include "components/registry.h"
#include "core/ops.h"
#include "movieops_support.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
using namespace movieops_test;
using lumora::FourCharCode;
using lumora::ToWord;

namespace {

// Builds the file in the order an exporter would: header, sample data, then the movie. The handler
// writes raw bytes at offsets the test chooses, the media only refers to those offsets, and the
// final store must add the 'moov' atom behind them and fill in the open 'mdat' size.
TEST(StoreMovieWithHandler, StoresTheMovieAfterTheDataAndSettlesTheMdat) {
  testing_support::TempDir dir;
  std::vector<std::vector<std::uint8_t>> frames;
  for (const std::string& f : MakeJpegFrames(dir.path().string(), 3, 96, 64))
    frames.push_back(ReadAll(f));
  ASSERT_EQ(frames.size(), 3u);
  const std::string out = dir / "object.mov";
  lumora::FileSpec spec = SpecFor(out);
  lumora::Handle dataRef = nullptr;
  ASSERT_EQ(ops::MakeAliasDataReference(&spec, &dataRef, 1), 0);

  lumora::Movie movie = ops::NewEmptyMovie(0);
  EXPECT_EQ(ops::SetNewMovieOption(movie, 0x100), 0);
  ASSERT_EQ(ops::SetMovieDefaultDataReference(movie, dataRef, lumora::kAliasDataReferenceType), 0);
  ops::SetMovieTimeScaleTo(movie, 600);

  lumora::DataHandler handler = nullptr;
  ASSERT_EQ(ops::OpenDataHandlerFor(dataRef, lumora::kAliasDataReferenceType, nullptr, 0, nullptr,
                                    lumora::kDataHandlerCanWrite, &handler),
            0);
  auto call = [&](std::int16_t selector, std::initializer_list<lumora::Word> words) {
    return lumora::platform::components::CallInstance(handler, selector, words);
  };
  ASSERT_EQ(call(lumora::kDataHandlerCreateDataFileSelect,
                 {ToWord(FourCharCode("TVOD")), ToWord<lumora::Boolean>(0)}),
            0);
  ASSERT_EQ(call(lumora::kDataHandlerOpenDataForWritingSelect, {}), 0);
  // Two atom headers: a complete 8-byte 'wide', then an 'mdat' whose size field at bytes 8-11 is
  // left at 0, because the length is not known until the frames are written.
  const std::uint8_t header[16] = {0, 0, 0, 8, 'w', 'i', 'd', 'e', 0, 0, 0, 0, 'm', 'd', 'a', 't'};
  auto write = [&](const void* p, std::int64_t at, std::size_t n) {
    return call(
        lumora::kDataHandlerWriteData64Select,
        {ToWord(p), ToWord(at), ToWord(static_cast<std::int32_t>(n)), ToWord<lumora::Boolean>(1)});
  };
  ASSERT_EQ(write(header, 0, 16), 0);
  std::vector<lumora::SampleReferenceRecord> records;
  // Sample data starts right behind the 16 header bytes; from here on, at is both the next write
  // position and the end of the data so far.
  std::int64_t at = 16;
  for (const auto& f : frames) {
    ASSERT_EQ(write(f.data(), at, f.size()), 0);
    // Offset, size, duration, sample count and flags. Three frames of 200 units in a media of time
    // scale 600 make one second.
    records.push_back({at, std::uint32_t(f.size()), 200, 1, 0});
    at += std::int64_t(f.size());
  }
  lumora::Track track = ops::NewTrackInMovie(movie, 96 << 16, 64 << 16, 0);
  lumora::Media media = ops::NewMediaForTrack(track, FourCharCode("vide"), 600, nullptr, 0);
  ASSERT_EQ(ops::BeginMediaEditing(media), 0);
  lumora::Handle desc = NewImageDescription(FourCharCode("jpeg"), 96, 64, 0);
  // Starts at -1 so that the 0 expected below can only come from the call.
  lumora::TimeValue64 first = -1;
  ASSERT_EQ(ops::AddSampleReferenceRecords(media, desc, 3, records.data(), &first), 0);
  EXPECT_EQ(first, 0);
  ASSERT_EQ(ops::EndMediaEditing(media), 0);
  ASSERT_EQ(ops::InsertMediaRange(track, 0, 0, ops::GetMediaDurationValue(media), 0x10000), 0);
  ASSERT_EQ(ops::StoreMovieWithHandler(handler, movie, 0), 0);
  ops::CloseComponentInstance(handler);

  const auto bytes = ReadAll(out);
  const std::uint32_t mdatSize =
      std::uint32_t(bytes[8]) << 24 | bytes[9] << 16 | bytes[10] << 8 | bytes[11];
  // The 'mdat' atom begins at byte 8, after 'wide', and its size counts its own header, hence the
  // end of the data less 8.
  EXPECT_EQ(mdatSize, std::uint32_t(at - 8));
  // The movie atom follows the last frame without a gap: four bytes of size at offset at, then its
  // type.
  EXPECT_EQ(std::string(bytes.begin() + at + 4, bytes.begin() + at + 8), "moov");
  const auto streams = Probe(out);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].frames, 3);
  std::string expected;
  // The frame files are numbered from 1. Joining their checksums in that order also catches frames
  // stored in the wrong sequence.
  for (int i = 1; i <= 3; ++i) expected += FrameMd5(dir / ("f" + std::to_string(i) + ".jpg"), 0);
  EXPECT_EQ(FrameMd5(out, 0), expected);
  // Not a data handler of ours.
  int local = 0;
  EXPECT_NE(ops::StoreMovieWithHandler(reinterpret_cast<lumora::DataHandler>(&local), movie, 0), 0);
  ops::DisposeHandleBlock(desc);
  ops::DisposeHandleBlock(dataRef);
  ops::DisposeMovieObject(movie);
}

}  // namespace
