// Preview tracks made by the panorama flatten: one disabled 'vide' track of
// the size the divisor gives (or of the imported picture), which ffmpeg
// decodes, named by the node sample's single 'tref' entry; blurred or not.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "expected_order.h"
#include "flatten_check.h"
#include "flattener/flatten_routines.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace flatten_test {
namespace {

using lumora::FourCharCode;

// The last line of fields is what the preview track must show: its size in pixels and its number
// of samples.
struct PreviewCase {
  const char* name;
  PanoramaOptions options;
  std::int16_t divisor;
  bool importImage;
  int width, height, frames;
};

PanoramaOptions Cylinder(int tilesX, int tilesY, int tile) {
  PanoramaOptions o;
  o.tilesX = tilesX;
  o.tilesY = tilesY;
  o.tileWidth = o.tileHeight = tile;
  return o;
}

// One tile per face. The default view at pan 200 and tilt 10 settles the face order the test
// expects.
PanoramaOptions Cube(int face) {
  PanoramaOptions o;
  o.type = FourCharCode("cube");
  o.tilesX = o.tilesY = 1;
  o.tileWidth = o.tileHeight = face;
  o.defaultPan = 200;
  o.defaultTilt = 10;
  return o;
}

// Adding an old preview lets the test prove that it is gone, since just one track besides the VR
// ones may remain.
PanoramaOptions WithOldPreview(PanoramaOptions o) {
  o.oldPreview = true;
  o.hotspots = true;
  return o;
}

void PrintTo(const PreviewCase& c, std::ostream* out) {
  *out << c.name;
}

// Eight by three tiles of 256 make 2048 x 768, so a divisor of 4 gives 512 x 192 and 2 gives 1024
// x 384. An imported picture keeps its own 300 x 200 whatever the divisor. A 500 pixel face gives
// 125, rounded down to 124.
const PreviewCase kCases[] = {
    {"CylinderQuarter", Cylinder(8, 3, 256), 4, false, 512, 192, 1},
    {"CylinderHalf", Cylinder(8, 3, 256), 2, false, 1024, 384, 1},
    {"CylinderReplacingTheOldPreview", WithOldPreview(Cylinder(4, 2, 64)), 4, false, 64, 32, 1},
    {"CylinderImported", Cylinder(4, 2, 64), 4, true, 300, 200, 1},
    {"Cube512Quarter", Cube(512), 4, false, 128, 128, 6},
    {"Cube500QuarterRoundsTo124", Cube(500), 4, false, 124, 124, 6},
};

// Selects the stream by its track ID and returns raw pixels of three bytes. A failed decode gives
// an empty string, which the callers' size checks turn into a test failure.
std::string Decoded(const std::string& path, std::uint32_t trackId) {
  auto r = testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map",
                                 "0:i:" + std::to_string(trackId), "-f", "rawvideo", "-pix_fmt",
                                 "rgb24", "-"});
  return r.status == 0 ? r.out : std::string();
}

class FlattenPreview : public testing::TestWithParam<PreviewCase> {};

TEST_P(FlattenPreview, OneDisabledVideoTrackOfTheSizeNamedByTheNodeReference) {
  const PreviewCase& c = GetParam();
  testing_support::TempDir dir;
  const PanoramaFixture fixture = MakePanorama(dir.path().string(), c.options);
  ASSERT_FALSE(fixture.path.empty());
  vrx::flattener::PreviewSettings preview = DefaultPreview();
  preview.divisor = c.divisor;
  if (c.importImage) {
    const std::string picture = dir / "picture.png";
    // Draws a single test picture whose size differs from what the divisor would give, so the two
    // sources of the size cannot be confused.
    ASSERT_EQ(testing_support::Run({"ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                    "testsrc=size=300x200", "-frames:v", "1", picture})
                  .status,
              0);
    preview.importImage = 1;
    preview.imageFile = SpecFor(picture);
  }
  const std::string out = dir / "flat.mov";
  {
    OpenedMovie movie(fixture.path);
    const lumora::FileSpec spec = SpecFor(out);
    ASSERT_EQ(vrx::flattener::FlattenPanoramaV2(movie.movie, &spec, &preview, nullptr, 0), 0);
  }
  EXPECT_EQ(ProbeStatus(out), 0);
  const Flattened f = ReadFlattened(out);
  ASSERT_TRUE(f.layout.ok) << f.layout.error;
  ASSERT_TRUE(f.reserve.ok);
  ASSERT_TRUE(f.world && f.node && f.image);

  // Exactly one track besides the VR ones: the new preview.
  std::vector<const TrackLayout*> extra;
  // An old preview left in the file would be counted here too and break the check for exactly one
  // track.
  for (const TrackLayout& t : f.layout.tracks)
    if (&t != f.world && &t != f.node && &t != f.image && &t != f.hotspot) extra.push_back(&t);
  ASSERT_EQ(extra.size(), 1u);
  const TrackLayout& previewTrack = *extra[0];
  EXPECT_EQ(previewTrack.handler, "vide");
  EXPECT_FALSE(previewTrack.enabled);
  EXPECT_EQ(previewTrack.width, c.width);
  EXPECT_EQ(previewTrack.height, c.height);
  ASSERT_EQ(previewTrack.samples.size(), std::size_t(c.frames));

  // The node's one 'tref' entry names it through the node's 'imgt' references.
  const auto atoms = PreviewReferenceAtoms(f.nodeSample);
  ASSERT_EQ(atoms.size(), 1u);
  ASSERT_EQ(atoms[0].size(), 10u);
  EXPECT_EQ(BigEndian32(&atoms[0][0]), FourCharCode("imgt"));
  EXPECT_EQ((atoms[0][4] << 8) | atoms[0][5], 0x8000);
  const std::uint32_t index = BigEndian32(&atoms[0][6]);
  const auto& imageRefs = f.node->references.at("imgt");
  ASSERT_GE(index, 1u);
  ASSERT_LE(index, imageRefs.size());
  // The index counts from 1, so 2 refers to imageRefs[1].
  EXPECT_EQ(imageRefs[index - 1], previewTrack.id);

  // A single preview sample follows the node's; a cube's come in face order.
  const SampleSpan node = f.node->samples.at(0);
  if (c.frames == 1) {
    EXPECT_EQ(previewTrack.samples[0].offset, node.offset + node.size);
  } else {
    const auto order =
        ExpectedCubeOrder(StandardFaceDirections(), c.options.defaultPan, c.options.defaultTilt);
    // The faces may differ in size, so each start is the sum of the real sizes before it, in face
    // order.
    std::uint64_t at = node.offset + node.size;
    for (int k : order) {
      EXPECT_EQ(previewTrack.samples[std::size_t(k - 1)].offset, at) << "face " << k;
      at += previewTrack.samples[std::size_t(k - 1)].size;
    }
  }
  // Three bytes per pixel over all frames: 512 x 192 x 3 and 128 x 128 x 3 x 6 both come to
  // 294912.
  EXPECT_EQ(Decoded(out, previewTrack.id).size(), std::size_t(c.width) * c.height * 3 * c.frames);
}

INSTANTIATE_TEST_SUITE_P(Previews, FlattenPreview, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Mean square of the differences between horizontally neighbouring bytes:
// lower for a softer picture (a sharp edge spread over more pixels).
double Roughness(const std::string& rgb, int width) {
  double sum = 0;
  for (std::size_t i = 3; i < rgb.size(); ++i)
    if ((i / 3) % std::size_t(width) != 0)
      sum += std::pow(int(std::uint8_t(rgb[i])) - int(std::uint8_t(rgb[i - 3])), 2);
  return sum / double(rgb.size());
}

double Psnr(const std::string& a, const std::string& b) {
  // Pictures that cannot be compared score 0, which fails the lower bounds in the test.
  if (a.size() != b.size() || a.empty()) return 0;
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = double(std::uint8_t(a[i])) - double(std::uint8_t(b[i]));
    squares += d * d;
  }
  // The tiny addend avoids a division by zero for equal pictures, which then score about 138.
  return 10 * std::log10(255.0 * 255.0 / (squares / double(a.size()) + 1e-9));
}

TEST(FlattenPreviewPicture, ShowsTheTilesInPlaceAndIsSofterWithBlur) {
  testing_support::TempDir dir;
  const PanoramaFixture fixture = MakePanorama(dir.path().string(), Cylinder(4, 3, 256));
  ASSERT_FALSE(fixture.path.empty());
  // The tiles reduced to a quarter and laid left to right, top to bottom.
  auto reference =
      testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-i", dir / "tile%04d.jpg", "-vf",
                            "scale=64:64:flags=area,tile=4x3", "-frames:v", "1", "-f", "rawvideo",
                            "-pix_fmt", "rgb24", "-"});
  ASSERT_EQ(reference.status, 0) << reference.err;

  // Index 0 holds the picture without blur and index 1 the blurred one.
  std::string pictures[2];
  for (int blur = 0; blur <= 1; ++blur) {
    vrx::flattener::PreviewSettings preview = DefaultPreview();
    preview.blur = std::uint8_t(blur);
    // Both runs use the same quality, so the blur is the one setting that differs between them.
    preview.compression.spatialQuality = 0x300;
    const std::string out = dir / ("flat" + std::to_string(blur) + ".mov");
    {
      OpenedMovie movie(fixture.path);
      const lumora::FileSpec spec = SpecFor(out);
      ASSERT_EQ(vrx::flattener::FlattenPanoramaV2(movie.movie, &spec, &preview, nullptr, 0), 0);
    }
    const Flattened f = ReadFlattened(out);
    ASSERT_TRUE(f.layout.ok);
    const TrackLayout* previewTrack = nullptr;
    for (const TrackLayout& t : f.layout.tracks)
      if (t.handler == "vide" && &t != f.image) previewTrack = &t;
    ASSERT_TRUE(previewTrack);
    pictures[blur] = Decoded(out, previewTrack->id);
    ASSERT_EQ(pictures[blur].size(), reference.out.size());
  }
  EXPECT_GT(Psnr(pictures[0], reference.out), 21.0) << "the tiles are where they belong";
  // The bound is lower because blurring itself moves the picture away from the sharp reference. A
  // score of 21 is a root mean square error of about 23 levels, 17 one of about 36.
  EXPECT_GT(Psnr(pictures[1], reference.out), 17.0);
  // The width of 256 must match the decoded picture, or the row starts would be misjudged. Blur
  // has to lower the roughness by more than a fifth, so a slight difference from compression is
  // not enough.
  EXPECT_LT(Roughness(pictures[1], 256), 0.8 * Roughness(pictures[0], 256));
}

}  // namespace
}  // namespace flatten_test
