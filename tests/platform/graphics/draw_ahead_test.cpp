// Tiles drawn ahead: a track's pictures drawn one after the other into
// rectangles of sizes that take turns, as a preview is drawn, give exactly
// the pixels they give with drawing ahead off, whatever happens to a picture
// between its making and its drawing.
#include "imaging/draw_ahead.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/faults.h"
#include "files/file_table.h"
#include "graphics_fixture.h"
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
    args.push_back(path_);
    auto made = testing_support::Run(args);
    ASSERT_EQ(made.status, 0) << made.err;
    auto spec = files::SpecForPath(path_);
    ASSERT_TRUE(spec);
    ASSERT_EQ(ops::OpenMovieFileRef(&*spec, &ref_, 1), kNoErr);
    ASSERT_EQ(ops::LoadMovieFromFile(&movie_, ref_, nullptr, nullptr, 0, nullptr), kNoErr);
    track_ = ops::FindIndexedTrack(movie_, 1, FourCharCode("vide"), 1);
    ASSERT_NE(track_, nullptr);
  }
  void TearDown() override {
    imaging::SetDrawAhead(true);
    if (movie_) ops::DisposeMovieObject(movie_);
    if (ref_) ops::CloseMovieFileRef(ref_);
  }

  // Draws every tile as the preview builder does; the pixels, or empty when
  // a draw failed (its result in *failed).
  std::vector<Argb> DrawTiles(const Meddle& meddle = {}, OSErr* failed = nullptr) {
    CurrentOffscreen preview(32, kPreview);
    const Rect all = kPreview;
    ops::EraseRectangle(&all);
    Rect tile{0, 0, kTileHeight, kTileWidth};
    TimeValue t = 0;
    for (int i = 0; i < kColumns * kRows; ++i) {
      tile.top = std::int16_t(i / kColumns * kTileHeight);
      tile.left = std::int16_t(i % kColumns * kTileWidth);
      tile.bottom = std::int16_t(tile.top + kTileHeight);
      tile.right = std::int16_t(tile.left + kTileWidth);
      Rect mapped = tile;
      ops::MapRectangle(&mapped, &kImage, &kPreview);
      PicHandle picture = ops::GetTrackPicture(track_, t);
      EXPECT_NE(picture, nullptr) << ops::LastMovieError();
      if (!picture) return {};
      if (meddle) meddle(i, picture);
      const OSErr err = ops::DrawPictureIn(picture, &mapped);
      ops::DisposePictureData(picture);
      if (err) {
        if (failed) *failed = err;
        return {};
      }
      ops::NextInterestingTrackTime(track_, 1, t, 0x10000, &t, nullptr);
    }
    std::vector<Argb> pixels;
    for (int v = 0; v < kPreview.bottom; ++v)
      for (int h = 0; h < kPreview.right; ++h) pixels.push_back(preview.Pixel(h, v));
    return pixels;
  }

  testing_support::TempDir dir_;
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

TEST_P(DrawAheadTiles, APictureChangedBeforeItsDrawIsDrawnAsItIsThen) {
  // Every third picture's image gets other pixels (a JPEG image another
  // quantisation step, a raw one other bytes); the tiles drawn ahead from the
  // file's bytes must not stand in for them.
  const Meddle meddle = [](int tile, PicHandle picture) {
    if (tile % 3 != 1) return;
    auto* bytes = reinterpret_cast<std::uint8_t*>(*picture);
    const BlockSize size = ops::GetHandleBlockSize(picture);
    for (BlockSize at = 0; at + 12 < size; ++at)
      if (bytes[at] == 0xFF && bytes[at + 1] == 0xDB) {
        bytes[at + 10] = std::uint8_t(bytes[at + 10] == 0xFF ? 0x7F : bytes[at + 10] + 9);
        return;
      }
    for (BlockSize at = size - 1; at > size - 200; at -= 7) bytes[at] ^= 0x5A;
  };
  imaging::SetDrawAhead(false);
  const std::vector<Argb> plain = DrawTiles(meddle);
  ASSERT_FALSE(plain.empty());
  imaging::SetDrawAhead(true, true);
  const std::vector<Argb> ahead = DrawTiles(meddle);
  EXPECT_EQ(ahead, plain);
  EXPECT_LE(imaging::DrawnAheadCount(), std::size_t(kColumns * kRows - kColumns * kRows / 3));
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
