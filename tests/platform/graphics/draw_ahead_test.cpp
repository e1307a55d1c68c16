// Tiles drawn ahead: a track's pictures drawn one after the other into
// rectangles of sizes that take turns, as a preview is drawn, give exactly
// the pixels they give with drawing ahead off, whatever happens to a
// picture's sample in its file between the picture's making and its drawing.
#include "imaging/draw_ahead.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/faults.h"
#include "files/file_table.h"
#include "graphics/picture_format.h"
#include "graphics_fixture.h"
#include "movies/movie_objects.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace lumora::platform::test {
namespace {

constexpr int kColumns = 8, kRows = 4;
constexpr int kTileWidth = 40, kTileHeight = 30;
// The tiles' place in a preview of uneven columns and rows: widths 12 and
// 13 by turns, rows of heights 15 and 16.
constexpr Rect kImage{0, 0, kRows* kTileHeight, kColumns* kTileWidth};
constexpr Rect kPreview{0, 0, 62, 100};

struct MovieCase {
  const char* name;
  std::vector<std::string> encoding;
};

// Each frame of the movie is one tile; the callback may change a picture
// before it is drawn.
using Meddle = std::function<void(int tile, PicHandle picture)>;

class DrawAheadTiles : public ::testing::TestWithParam<MovieCase> {
 protected:
  void SetUp() override {
    path_ = dir_ / "tiles.mov";
    std::vector<std::string> args = {
        "ffmpeg",    "-v",
        "error",     "-y",
        "-f",        "lavfi",
        "-i",        "testsrc=size=40x30:rate=" + std::to_string(kColumns * kRows),
        "-frames:v", std::to_string(kColumns * kRows)};
    args.insert(args.end(), GetParam().encoding.begin(), GetParam().encoding.end());
    MakeAndOpenMovie(args, path_, &ref_, &movie_, &track_);
  }
  void TearDown() override {
    imaging::SetDrawAhead(true);
    for (Movie part : parts_) ops::DisposeMovieObject(part);
    CloseMovie(ref_, movie_);
  }

  // Draws every tile as the preview builder does; the pixels, or empty when
  // a draw failed (its result in *failed).
  std::vector<Argb> DrawTiles(const Meddle& meddle = {}, OSErr* failed = nullptr) {
    return DrawTilesOf(track_, 0, kColumns * kRows, meddle, failed);
  }

  // The same for tiles [first, end) of a preview of these bounds, from a
  // track that has exactly those tiles.
  std::vector<Argb> DrawTilesOf(Track track, int first, int end, const Meddle& meddle = {},
                                OSErr* failed = nullptr, const Rect& bounds = kPreview) {
    CurrentOffscreen preview(32, bounds);
    const Rect all = bounds;
    ops::EraseRectangle(&all);
    Rect tile{0, 0, kTileHeight, kTileWidth};
    TimeValue t = 0;
    for (int i = first; i < end; ++i) {
      tile.top = std::int16_t(i / kColumns * kTileHeight);
      tile.left = std::int16_t(i % kColumns * kTileWidth);
      tile.bottom = std::int16_t(tile.top + kTileHeight);
      tile.right = std::int16_t(tile.left + kTileWidth);
      Rect mapped = tile;
      ops::MapRectangle(&mapped, &kImage, &bounds);
      PicHandle picture = ops::GetTrackPicture(track, t);
      EXPECT_NE(picture, nullptr) << ops::LastMovieError();
      if (!picture) return {};
      if (meddle) meddle(i, picture);
      const OSErr err = ops::DrawPictureIn(picture, &mapped);
      ops::DisposePictureData(picture);
      if (err) {
        if (failed) *failed = err;
        return {};
      }
      ops::NextInterestingTrackTime(track, 1, t, 0x10000, &t, nullptr);
    }
    std::vector<Argb> pixels;
    for (int v = 0; v < bounds.bottom; ++v)
      for (int h = 0; h < bounds.right; ++h) pixels.push_back(preview.Pixel(h, v));
    return pixels;
  }

  // A movie of its own whose one track has samples [first, end) of the
  // movie's track, where they are in its file (a tour's node cut out).
  Track NewPartMovie(int first, int end) {
    Media whole = ops::GetTrackMediaOf(track_);
    auto access = movies::LookupMedia(whole);
    EXPECT_TRUE(access.has_value());
    if (!access) return nullptr;
    FileSpec spec{};
    EXPECT_EQ(ops::MakeFileSpecFromPath(path_.c_str(), &spec), kNoErr);
    AliasHandle alias = nullptr;
    EXPECT_EQ(ops::NewAliasForFile(nullptr, &spec, &alias), kNoErr);
    Movie movie = ops::NewEmptyMovie(0);
    parts_.push_back(movie);
    Track track = ops::NewTrackInMovie(movie, kTileWidth << 16, kTileHeight << 16, 0);
    Media media =
        ops::NewMediaForTrack(track, FourCharCode("vide"), ops::GetMediaTimeScaleValue(whole),
                              alias, FourCharCode("alis"));
    ops::DisposeHandleBlock(alias);
    Handle description = ops::NewHandleBlock(0);
    ops::GetMediaSampleDescriptionAt(whole, 1, description);
    TimeValue duration = 0;
    for (int i = first; i < end; ++i) {
      const movies::SampleModel& s = access->track->media.samples[std::size_t(i)];
      EXPECT_EQ(ops::AddSampleByReference(media, s.offset, s.size, s.duration, description, 1, 0,
                                          nullptr),
                kNoErr);
      duration += s.duration;
    }
    ops::DisposeHandleBlock(description);
    EXPECT_EQ(ops::InsertMediaRange(track, 0, 0, duration, 0x10000), kNoErr);
    return track;
  }

  testing_support::TempDir dir_;
  std::vector<Movie> parts_;
  std::string path_;
  std::int16_t ref_ = 0;
  Movie movie_ = nullptr;
  Track track_ = nullptr;
};

TEST_P(DrawAheadTiles, GiveThePixelsOfDrawsWithoutIt) {
  imaging::SetDrawAhead(false);
  const std::vector<Argb> plain = DrawTiles();
  ASSERT_EQ(plain.size(), std::size_t(kPreview.bottom * kPreview.right));
  imaging::SetDrawAhead(true, true);
  const std::vector<Argb> ahead = DrawTiles();
  // Tiles were drawn ahead (how many depends on how fast the workers are:
  // one begun before a new row broke the pattern has the old size and is
  // drawn again).
  EXPECT_GT(imaging::DrawnAheadCount(), 0u);
  EXPECT_EQ(ahead, plain);
}

// The same tiles drawn again from the first (a second preview of the track,
// or the next movie's media at the address of one gone) are drawn ahead as
// the first time: what was queued for the end of the first pass is dropped.
TEST_P(DrawAheadTiles, ATrackDrawnAgainIsDrawnAheadAgain) {
  imaging::SetDrawAhead(true, true);
  const std::vector<Argb> first = DrawTiles();
  const std::size_t firstTaken = imaging::DrawnAheadCount();
  ASSERT_GT(firstTaken, 0u);
  const std::vector<Argb> second = DrawTiles();
  // Not as many every time: tiles begun before a new row broke the pattern
  // have the old size and are drawn again, and how many were begun depends
  // on the workers' speed. What was left queued from the first pass gave
  // the second one its last tile and nothing else.
  EXPECT_GT(imaging::DrawnAheadCount() - firstTaken, 1u);
  EXPECT_EQ(second, first);
}

// Movies cut out of one movie, drawn one after the other: while the first
// movie's last tiles are drawn, the next samples of the movie they were cut
// from are drawn ahead, and the next movie's tiles are those.
TEST_P(DrawAheadTiles, TheNextMovieCutFromTheSameSamplesIsDrawnAheadFromItsFirstTile) {
  // Every tile drawn to one size, so that the first one's is foreseen.
  constexpr Rect kHalfSize{0, 0, kImage.bottom / 2, kImage.right / 2};
  constexpr int kHalf = kColumns * kRows / 2;
  Track first = NewPartMovie(0, kHalf), second = NewPartMovie(kHalf, 2 * kHalf);
  ASSERT_TRUE(first && second);
  imaging::SetDrawAhead(false);
  const std::vector<Argb> plain = DrawTilesOf(second, kHalf, 2 * kHalf, {}, nullptr, kHalfSize);
  ASSERT_FALSE(plain.empty());
  imaging::SetDrawAhead(true, true);
  ASSERT_FALSE(DrawTilesOf(first, 0, kHalf, {}, nullptr, kHalfSize).empty());
  const std::size_t before = imaging::DrawnAheadCount();
  std::size_t afterFirstTile = 0;
  const Meddle count = [&](int tile, PicHandle) {
    if (tile == kHalf + 1) afterFirstTile = imaging::DrawnAheadCount();
  };
  EXPECT_EQ(DrawTilesOf(second, kHalf, 2 * kHalf, count, nullptr, kHalfSize), plain);
  EXPECT_EQ(afterFirstTile - before, 1u);  // the first tile was taken
}

TEST_P(DrawAheadTiles, ASampleChangedInItsFileBeforeItsDrawIsDrawnAsItIsThen) {
  // A picture names its sample in the file. Every third sample gets other
  // bytes in the file between its picture and its draw (a JPEG image another
  // quantisation step, a raw one other pixels); a tile a worker read before
  // must not stand in for it.
  std::vector<std::uint8_t> original;
  {
    std::ifstream in(path_, std::ios::binary);
    original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const Meddle meddle = [&](int tile, PicHandle picture) {
    if (tile % 3 != 1) return;
    graphics::ParsedPicture parsed;
    ASSERT_EQ(graphics::ParsePicture(reinterpret_cast<const std::uint8_t*>(*picture),
                                     std::size_t(ops::GetHandleBlockSize(picture)), &parsed),
              kNoErr);
    ASSERT_EQ(parsed.images.size(), 1u);
    ASSERT_TRUE(parsed.images[0].sample.has_value());
    const imaging::SampleLocation& at = *parsed.images[0].sample;
    std::vector<std::uint8_t> bytes(original.begin() + at.offset,
                                    original.begin() + at.offset + at.size);
    bool jpeg = false;
    for (std::size_t i = 0; i + 12 < bytes.size() && !jpeg; ++i)
      if (bytes[i] == 0xFF && bytes[i + 1] == 0xDB) {
        bytes[i + 10] = std::uint8_t(bytes[i + 10] == 0xFF ? 0x7F : bytes[i + 10] + 9);
        jpeg = true;
      }
    if (!jpeg)
      for (std::size_t i = bytes.size() - 1; i > bytes.size() - 200; i -= 7) bytes[i] ^= 0x5A;
    std::fstream file(path_, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(at.offset);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  const auto restore = [&] {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(original.data()), std::streamsize(original.size()));
  };
  imaging::SetDrawAhead(false);
  const std::vector<Argb> plain = DrawTiles(meddle);
  ASSERT_FALSE(plain.empty());
  restore();
  imaging::SetDrawAhead(true, true);
  const std::vector<Argb> ahead = DrawTiles(meddle);
  EXPECT_EQ(ahead, plain);
  EXPECT_LE(imaging::DrawnAheadCount(), std::size_t(kColumns * kRows - kColumns * kRows / 3));
  restore();
  // Unchanged, the file gives other pixels: the changes were drawn.
  imaging::SetDrawAhead(false);
  EXPECT_NE(DrawTiles(), plain);
}

TEST_P(DrawAheadTiles, ACodecFaultFailsTheSameDrawEitherWay) {
  // The draw that takes a tile counts the decode it stands for.
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead);
    imaging::SetDrawAhead(ahead, true);
    int drawn = 0;
    const Meddle count = [&](int tile, PicHandle) { drawn = tile + 1; };
    ArmFault(FaultKind::kCodec, 15);
    OSErr failed = kNoErr;
    EXPECT_TRUE(DrawTiles(count, &failed).empty());
    ArmFault(FaultKind::kCodec, 0);
    EXPECT_EQ(failed, kCodecErr);
    EXPECT_EQ(drawn, 15);
  }
}

const MovieCase kMovies[] = {
    {"raw_argb", {"-c:v", "rawvideo", "-pix_fmt", "argb"}},
    {"jpeg", {"-c:v", "mjpeg", "-q:v", "3"}},
};

INSTANTIATE_TEST_SUITE_P(Tiles, DrawAheadTiles, ::testing::ValuesIn(kMovies),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumora::platform::test
