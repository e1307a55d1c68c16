// Movies made from the user's images: each decoded tile or view equals the
// matching part of the image, within what the codec loses. JPEG (4:2:0) at
// high quality (768 of 1024) stays above 28 dB PSNR on ffmpeg's test
// pattern softened like a photograph (a 2-pixel box blur); the lossless
// codecs give the pixels back exactly.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run.h"
#include "support/temp_dir.h"
#include "vrmake_support.h"

namespace vrmake_test {
namespace {

using testing_support::Run;

constexpr double kJpegPsnrFloor = 28.0;

// An image of ffmpeg's test pattern at time t (seconds), softened.
std::string TestImage(const testing_support::TempDir& dir, const std::string& name, int w, int h,
                      int t = 0) {
  const std::string path = dir / name;
  auto r = Run({"ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                "testsrc=size=" + std::to_string(w) + "x" + std::to_string(h) + ":rate=1", "-ss",
                std::to_string(t), "-vf", "boxblur=2", "-frames:v", "1", path});
  EXPECT_EQ(r.status, 0) << r.err;
  return path;
}

// The (left, top, w, h) part of a packed RGB image of the given width.
std::vector<std::uint8_t> Crop(const std::vector<std::uint8_t>& image, int width, int left, int top,
                               int w, int h) {
  std::vector<std::uint8_t> part;
  for (int y = top; y < top + h; ++y)
    part.insert(part.end(), image.begin() + (std::ptrdiff_t(y) * width + left) * 3,
                image.begin() + (std::ptrdiff_t(y) * width + left + w) * 3);
  return part;
}

struct CylinderCase {
  std::string name;
  std::string type;
  std::string codec;
  int columns, rows;
  double floor;
};

const CylinderCase kCylinders[] = {
    {"VcylJpeg", "vcyl", "jpeg", 4, 1, kJpegPsnrFloor},
    {"VcylTwoRowsJpeg", "vcyl", "jpeg", 4, 2, kJpegPsnrFloor},
    {"HcylJpeg", "hcyl", "jpeg", 4, 2, kJpegPsnrFloor},
    {"HcylPngLossless", "hcyl", "png", 2, 2, 99},
};

class CylinderFromImage : public ::testing::TestWithParam<CylinderCase> {};

TEST_P(CylinderFromImage, EachTileIsItsPartOfTheImage) {
  const CylinderCase& c = GetParam();
  testing_support::TempDir dir;
  constexpr int kWidth = 512, kHeight = 128;
  const std::string image = TestImage(dir, "pano.png", kWidth, kHeight);
  const std::string out = dir / "pano.mov";
  std::string err;
  ASSERT_EQ(Make({"pano", out, "--type", c.type, "--image", image, "--codec", c.codec, "--quality",
                  "768", "--tiles", std::to_string(c.columns) + "x" + std::to_string(c.rows)},
                 &err),
            0)
      << err;
  // A column cylinder stores the panorama turned a quarter turn
  // counterclockwise (ffmpeg's transpose=2).
  const bool turned = c.type == "vcyl";
  const int storedW = turned ? kHeight : kWidth, storedH = turned ? kWidth : kHeight;
  const auto reference = DecodeRgbFrames(image, 0, storedW, storedH, turned ? "transpose=2" : "");
  ASSERT_EQ(reference.size(), 1u);
  const Json pano = Info(out)["vr"]["nodes"][0]["panorama"];
  const int tilesX = pano["tilesX"].Int(), tilesY = pano["tilesY"].Int();
  EXPECT_EQ(tilesX * tilesY, c.columns * c.rows);
  const int tileW = storedW / tilesX, tileH = storedH / tilesY;
  const auto tiles = DecodeRgbFrames(out, 0, tileW, tileH);
  ASSERT_EQ(tiles.size(), std::size_t(tilesX * tilesY));
  for (int k = 0; k < tilesX * tilesY; ++k) {
    const auto part =
        Crop(reference[0], storedW, (k % tilesX) * tileW, (k / tilesX) * tileH, tileW, tileH);
    EXPECT_GE(Psnr(tiles[std::size_t(k)], part), c.floor) << "tile " << k + 1;
  }
  // A tile does not match some other part of the image.
  EXPECT_LT(Psnr(tiles[0], Crop(reference[0], storedW, tileW * (tilesX > 1), tileH * (tilesX == 1),
                                tileW, tileH)),
            20.0);
}

INSTANTIATE_TEST_SUITE_P(Cylinders, CylinderFromImage, ::testing::ValuesIn(kCylinders),
                         [](const auto& info) { return info.param.name; });

TEST(CubeFromFaces, EachTileIsItsPartOfItsFace) {
  testing_support::TempDir dir;
  constexpr int kFace = 256;
  std::string faces;
  std::vector<std::vector<std::uint8_t>> reference;
  for (int f = 0; f < 6; ++f) {
    const std::string face = TestImage(dir, "face" + std::to_string(f) + ".png", kFace, kFace, f);
    faces += (f ? "," : "") + face;
    reference.push_back(DecodeRgbFrames(face, 0, kFace, kFace).at(0));
  }
  const std::string out = dir / "cube.mov";
  std::string err;
  ASSERT_EQ(
      Make({"pano", out, "--type", "cube", "--faces", faces, "--tiles", "2x2", "--quality", "768"},
           &err),
      0)
      << err;
  const auto tiles = DecodeRgbFrames(out, 0, kFace / 2, kFace / 2);
  ASSERT_EQ(tiles.size(), 24u);
  for (int k = 0; k < 24; ++k) {
    const int face = k / 4, r = (k % 4) / 2, col = k % 2;
    EXPECT_GE(Psnr(tiles[std::size_t(k)], Crop(reference[std::size_t(face)], kFace, col * kFace / 2,
                                               r * kFace / 2, kFace / 2, kFace / 2)),
              kJpegPsnrFloor)
        << "tile " << k + 1;
  }
}

TEST(ObjectFromViews, EachViewIsItsFileInNameOrder) {
  testing_support::TempDir dir;
  std::filesystem::create_directory(dir / "views");
  std::vector<std::vector<std::uint8_t>> reference;
  // Names sort differently from the times the images show.
  const char* kNames[] = {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"};
  for (int i = 0; i < 6; ++i) {
    const std::string view = TestImage(dir, std::string("views/") + kNames[i], 160, 120, 5 - i);
    reference.push_back(DecodeRgbFrames(view, 0, 160, 120).at(0));
  }
  const std::string out = dir / "object.mov";
  std::string err;
  ASSERT_EQ(Make({"object", out, "--views", dir / "views", "--columns", "3", "--rows", "2",
                  "--codec", "png"},
                 &err),
            0)
      << err;
  const auto views = DecodeRgbFrames(out, 0, 160, 120);
  ASSERT_EQ(views.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(views[i], reference[i]) << "view " << i + 1;
}

TEST(NumberedImages, TilesAndViewsDifferFromEachOther) {
  testing_support::TempDir dir;
  ASSERT_EQ(Make({"pano", dir / "p.mov", "--type", "hcyl", "--codec", "png"}), 0);
  const auto tiles = DecodeRgbFrames(dir / "p.mov", 0, 128, 256);
  ASSERT_EQ(tiles.size(), 8u);
  for (std::size_t i = 1; i < tiles.size(); ++i) EXPECT_NE(tiles[i], tiles[i - 1]);
}

}  // namespace
}  // namespace vrmake_test
