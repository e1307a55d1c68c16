// CopyTrackSegment brings the sample data along only into a media that is
// being edited (between BeginMediaEditing and EndMediaEditing); into any
// other it adds references to the data where it is. Either way the copy
// shows the same frames, and flattening it gives a file of its own.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/ops.h"
#include "movieops_support.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
using namespace movieops_test;
using lumora::FourCharCode;

namespace {

struct CopyCase {
  const char* name;
  bool edited;
};

class SourceMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = MakeFourTrackMovie(dir_.path().string());
    ASSERT_FALSE(source_.empty());
    lumora::FileSpec spec = SpecFor(source_);
    ASSERT_EQ(ops::OpenMovieFileRef(&spec, &sourceRef_, 1), 0);
    ASSERT_EQ(ops::LoadMovieFromFile(&movie_, sourceRef_, nullptr, nullptr, 0, nullptr), 0);
  }
  void TearDown() override {
    if (movie_) ops::DisposeMovieObject(movie_);
    if (sourceRef_) ops::CloseMovieFileRef(sourceRef_);
  }

  // The bytes of all samples of the source's first video track.
  std::int64_t VideoBytes() {
    lumora::Media media = ops::GetTrackMediaOf(ops::GetIndexedMovieTrack(movie_, 1));
    std::int64_t total = 0;
    for (std::int32_t i = 1; i <= ops::CountMediaSamples(media); ++i) {
      lumora::TimeValue time = 0;
      ops::MediaSampleNumberToTime(media, i, &time, nullptr);
      std::int32_t size = 0;
      EXPECT_EQ(ops::ReadMediaSample(media, nullptr, 0, &size, time, nullptr, nullptr, nullptr,
                                     nullptr, 1, nullptr, nullptr),
                0);
      total += size;
    }
    return total;
  }

  testing_support::TempDir dir_;
  std::string source_;
  std::int16_t sourceRef_ = 0;
  lumora::Movie movie_ = nullptr;
};

class SegmentCopy : public SourceMovie, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(SegmentCopy, DataComesAlongOnlyIntoAnEditedMedia) {
  const std::string copyPath = dir_ / "copy.mov";
  lumora::FileSpec spec = SpecFor(copyPath);
  std::int16_t ref = 0;
  lumora::Movie copy = nullptr;
  ASSERT_EQ(ops::CreateMovieFileWithMovie(&spec, FourCharCode("TVOD"), 0, std::int32_t(0x80000000u),
                                          &ref, &copy),
            0);
  ops::SetMovieTimeScaleTo(copy, ops::GetMovieTimeScaleValue(movie_));
  lumora::AliasHandle alias = nullptr;
  ASSERT_EQ(ops::NewAliasForFile(nullptr, &spec, &alias), 0);
  lumora::Track source = ops::GetIndexedMovieTrack(movie_, 1);
  lumora::Track track = nullptr;
  ASSERT_EQ(ops::AddEmptyTrackLike(source, copy, alias, FourCharCode("alis"), &track), 0);
  lumora::Media media = ops::GetTrackMediaOf(track);

  const auto before = std::filesystem::file_size(copyPath);
  if (GetParam().edited) {
    ASSERT_EQ(ops::BeginMediaEditing(media), 0);
  }
  ASSERT_EQ(ops::CopyTrackSegment(source, track, 0, ops::GetTrackDurationValue(source), 0), 0);
  if (GetParam().edited) {
    ASSERT_EQ(ops::EndMediaEditing(media), 0);
  }
  const auto grown = std::int64_t(std::filesystem::file_size(copyPath) - before);
  EXPECT_EQ(grown, GetParam().edited ? VideoBytes() : 0);
  EXPECT_EQ(ops::CountMediaDataRefs(media), GetParam().edited ? 1 : 2);

  // The copy reads the source's bytes, wherever they are.
  lumora::Media sourceMedia = ops::GetTrackMediaOf(source);
  ASSERT_EQ(ops::CountMediaSamples(media), ops::CountMediaSamples(sourceMedia));
  lumora::Handle a = HandleWith({}), b = HandleWith({});
  for (std::int32_t i = 1; i <= ops::CountMediaSamples(media); i += 7) {
    SCOPED_TRACE(i);
    lumora::TimeValue time = 0;
    ops::MediaSampleNumberToTime(sourceMedia, i, &time, nullptr);
    ASSERT_EQ(ops::ReadMediaSample(sourceMedia, a, 0, nullptr, time, nullptr, nullptr, nullptr,
                                   nullptr, 1, nullptr, nullptr),
              0);
    ops::MediaSampleNumberToTime(media, i, &time, nullptr);
    ASSERT_EQ(ops::ReadMediaSample(media, b, 0, nullptr, time, nullptr, nullptr, nullptr, nullptr,
                                   1, nullptr, nullptr),
              0);
    EXPECT_EQ(BytesOf(b), BytesOf(a));
  }
  ops::DisposeHandleBlock(a);
  ops::DisposeHandleBlock(b);
  ASSERT_EQ(ops::StoreMovieInFile(copy, ref, nullptr, nullptr), 0);
  ops::CloseMovieFileRef(ref);
  ops::DisposeMovieObject(copy);
  ops::DisposeHandleBlock(alias);

  // Opened again, the stored copy still finds its samples; flattened, it
  // needs the source no more.
  std::int16_t again = 0;
  lumora::Movie reopened = nullptr;
  ASSERT_EQ(ops::OpenMovieFileRef(&spec, &again, 1), 0);
  ASSERT_EQ(ops::LoadMovieFromFile(&reopened, again, nullptr, nullptr, 0, nullptr), 0);
  const std::string flat = dir_ / "flat.mov";
  lumora::FileSpec flatSpec = SpecFor(flat);
  ASSERT_EQ(ops::FlattenMovieToFile(reopened, 9, &flatSpec, FourCharCode("TVOD"), -2,
                                    std::int32_t(0x90000000u), nullptr, nullptr),
            0);
  ops::DisposeMovieObject(reopened);
  ops::CloseMovieFileRef(again);
  const std::string md5 = FrameMd5(source_, 0);
  ASSERT_FALSE(md5.empty());
  ops::DisposeMovieObject(movie_);
  movie_ = nullptr;
  ops::CloseMovieFileRef(sourceRef_);
  sourceRef_ = 0;
  ASSERT_EQ(std::remove(source_.c_str()), 0);
  EXPECT_EQ(FrameMd5(flat, 0), md5);
}

INSTANTIATE_TEST_SUITE_P(Media, SegmentCopy,
                         ::testing::Values(CopyCase{"BeingEdited", true},
                                           CopyCase{"NotBeingEdited", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Once read, a movie's media file stays the one read, as a data handler
// keeps its file: replacing the file at that path does not change what the
// movie's sample table describes.
TEST_F(SourceMovie, SamplesComeFromTheFileFirstReadEvenWhenItIsReplaced) {
  lumora::Media media = ops::GetTrackMediaOf(ops::GetIndexedMovieTrack(movie_, 1));
  lumora::Handle first = HandleWith({}), again = HandleWith({});
  ASSERT_EQ(ops::ReadMediaSample(media, first, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1,
                                 nullptr, nullptr),
            0);
  const std::string other = dir_ / "other.mov";
  WriteAll(other, std::vector<std::uint8_t>(std::filesystem::file_size(source_), 0xEE));
  std::filesystem::rename(other, source_);
  ASSERT_EQ(ops::ReadMediaSample(media, again, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1,
                                 nullptr, nullptr),
            0);
  EXPECT_EQ(BytesOf(again), BytesOf(first));
  EXPECT_NE(BytesOf(first), std::vector<std::uint8_t>(BytesOf(first).size(), 0xEE));
  ops::DisposeHandleBlock(first);
  ops::DisposeHandleBlock(again);
}

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

// Movies keep their media files open, but not without bound: many movies
// read at once still leave the process its descriptors, and each read
// works; disposing the movies lets every kept file go.
TEST_F(SourceMovie, ManyMoviesReadAtOnceKeepABoundedNumberOfFilesOpen) {
  constexpr int kMovies = 150;
  const std::size_t before = OpenDescriptors();
  std::vector<lumora::Movie> movies;
  lumora::Handle first = HandleWith({}), each = HandleWith({});
  lumora::Media media = ops::GetTrackMediaOf(ops::GetIndexedMovieTrack(movie_, 1));
  ASSERT_EQ(ops::ReadMediaSample(media, first, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1,
                                 nullptr, nullptr),
            0);
  for (int i = 0; i < kMovies; ++i) {
    lumora::Movie m = nullptr;
    ASSERT_EQ(ops::LoadMovieFromFile(&m, sourceRef_, nullptr, nullptr, 0, nullptr), 0);
    movies.push_back(m);
    lumora::Media mm = ops::GetTrackMediaOf(ops::GetIndexedMovieTrack(m, 1));
    ASSERT_EQ(ops::ReadMediaSample(mm, each, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1,
                                   nullptr, nullptr),
              0)
        << i;
    ASSERT_EQ(BytesOf(each), BytesOf(first)) << i;
  }
  EXPECT_LE(OpenDescriptors(), before + 80);
  for (lumora::Movie m : movies) ops::DisposeMovieObject(m);
  EXPECT_LE(OpenDescriptors(), before + 1);  // the fixture's movie keeps its one
  ops::DisposeHandleBlock(first);
  ops::DisposeHandleBlock(each);
}

}  // namespace
