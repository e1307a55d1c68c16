// The fast-start layout of flattened second-generation panoramas, read back
// from the file's bytes: the movie atom, a 'free' atom up to the open 'mdat'
// header at R - 8, the VR samples from R + 16 (world, node, preview,
// hotspot tiles, image tiles) with the tiles in download order, the other
// tracks' media after them, every tile byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expected_order.h"
#include "flatten_check.h"
#include "flattener/flatten_routines.h"
#include "support/temp_dir.h"

namespace flatten_test {
namespace {

using lumora::FourCharCode;

// One set of panorama options with the function that works out its tile order. The name also
// becomes part of the test's name, so it must be unique and hold just letters, digits and
// underscores.
struct LayoutCase {
  const char* name;
  PanoramaOptions options;
  // The order the tiles must lie in, from the options.
  std::vector<int> (*expected)(const PanoramaOptions&);
};

// The values are matched by position, so this list must follow the field order of ViewOf; a
// swapped pair of numbers would still compile.
ViewOf ViewFrom(const PanoramaOptions& o) {
  return {o.minPan,
          o.maxPan,
          o.minTilt,
          o.maxTilt,
          o.defaultPan,
          o.defaultTilt,
          o.defaultFieldOfView,
          o.viewWidth,
          o.viewHeight};
}

std::vector<int> ColumnOrder(const PanoramaOptions& o) {
  return ExpectedColumnOrder(o.tilesX, o.tilesY, ViewFrom(o));
}
std::vector<int> RowOrder(const PanoramaOptions& o) {
  return ExpectedRowOrder(o.tilesX, o.tilesY, ViewFrom(o));
}
std::vector<int> StandardCubeOrder(const PanoramaOptions& o) {
  return ExpectedCubeOrder(StandardFaceDirections(), o.defaultPan, o.defaultTilt);
}
std::vector<int> TwoByTwoCubeOrder(const PanoramaOptions& o) {
  return ExpectedTwoByTwoCubeOrder(o.defaultPan, o.defaultTilt);
}
// Position f takes the standard direction of f + 1, and position 5 wraps round to direction 0. A
// flatten that ignored the face table would therefore lay the tiles in a different order from the
// one expected here.
std::vector<int> RotatedCubeOrder(const PanoramaOptions& o) {
  auto standard = StandardFaceDirections();
  std::vector<std::vector<double>> rotated;
  for (int f = 0; f < 6; ++f) rotated.push_back(standard[(f + 1) % 6]);
  return ExpectedCubeOrder(rotated, o.defaultPan, o.defaultTilt);
}

// The options come in by value, so the change acts on a copy and the cases stay independent. The
// lambdas must capture nothing, or they would not convert to a plain function pointer.
PanoramaOptions With(PanoramaOptions o, void (*change)(PanoramaOptions&)) {
  change(o);
  return o;
}

const LayoutCase kCases[] = {
    {"ColumnCylinderWithHotspots", With({}, [](PanoramaOptions& o) { o.hotspots = true; }),
     ColumnOrder},
    {"ColumnCylinderPartialPan",
     With({},
          [](PanoramaOptions& o) {
            // The range of 180 degrees over three tiles across gives 60 degrees each, so the
            // default pan of 60 falls inside the slice from 20 to 80.
            o.minPan = 20;
            o.maxPan = 200;
            o.defaultPan = 60;
            o.tilesX = 3;
            o.tilesY = 5;
          }),
     ColumnOrder},
    {"RowCylinderAcrossTheSeam",
     With({},
          [](PanoramaOptions& o) {
            o.type = FourCharCode("hcyl");
            o.tilesX = 6;
            o.tilesY = 3;
            // This is 10 degrees short of a full turn, so tiles on the far side of the seam can be
            // nearer than others on the same side.
            o.defaultPan = 350;
            o.defaultTilt = -10;
          }),
     RowOrder},
    {"TypeZeroWithRowFlag",
     With({},
          [](PanoramaOptions& o) {
            o.type = 0;
            // With type 0 the lowest flag bit chooses the layout: set means rows.
            o.flags = 1;
            o.tilesX = 5;
            o.tilesY = 2;
          }),
     RowOrder},
    {"TypeZeroWithoutRowFlag",
     With({},
          [](PanoramaOptions& o) {
            o.type = 0;
            // The flags are not zero but their lowest bit is clear, so columns are expected;
            // testing for nonzero flags would wrongly pick rows.
            o.flags = 2;
            o.tilesX = 2;
            o.tilesY = 5;
          }),
     ColumnOrder},
    {"CubeStandardFaces",
     With({},
          [](PanoramaOptions& o) {
            o.type = FourCharCode("cube");
            o.tilesX = o.tilesY = 1;
            o.defaultPan = 30;
            o.defaultTilt = 20;
            o.hotspots = true;
          }),
     StandardCubeOrder},
    {"CubeOfTwoByTwoTilesPerFace",
     With({},
          [](PanoramaOptions& o) {
            o.type = FourCharCode("cube");
            // Four tiles on each of six faces make 24 samples, which need an order of their own.
            o.tilesX = o.tilesY = 2;
            o.defaultPan = 20;
            o.defaultTilt = 10;
            o.hotspots = true;
          }),
     TwoByTwoCubeOrder},
    {"CubeWithFaceTable",
     With({},
          [](PanoramaOptions& o) {
            o.type = FourCharCode("cube");
            o.tilesX = o.tilesY = 1;
            o.defaultPan = 30;
            o.defaultTilt = 20;
            o.faceTable = FaceTable::kRotated;
          }),
     RotatedCubeOrder},
    {"CubeWithTooShortFaceTable",
     With({},
          [](PanoramaOptions& o) {
            o.type = FourCharCode("cube");
            o.tilesX = o.tilesY = 1;
            o.defaultPan = 100;
            o.defaultTilt = -30;
            // A table that is too short is expected to be passed over in favour of the standard
            // face directions, hence the same order function as for a cube without a table.
            o.faceTable = FaceTable::kTooShort;
          }),
     StandardCubeOrder},
    {"WithTextTrack", With({}, [](PanoramaOptions& o) { o.text = true; }), ColumnOrder},
    {"WithOldPreviewKept",
     With({},
          [](PanoramaOptions& o) {
            o.oldPreview = true;
            o.hotspots = true;
          }),
     ColumnOrder},
};

// GoogleTest finds this by argument lookup and prints the name in failure messages instead of the
// raw bytes of the case.
void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << c.name;
}

class FlattenLayout : public testing::TestWithParam<LayoutCase> {};

// The order holds sample numbers from 1. A number beyond the track makes at() throw, which fails
// the test rather than reading past the samples.
std::vector<SampleSpan> InOrder(const TrackLayout& track, const std::vector<int>& order) {
  std::vector<SampleSpan> spans;
  for (int k : order) spans.push_back(track.samples.at(std::size_t(k - 1)));
  return spans;
}

// The two assertions guard std::equal, which gets no end for the file's range. Being in a helper,
// they leave this function and not the calling test.
void ExpectBytes(const Bytes& file, const SampleSpan& span, const Bytes& expected,
                 const std::string& what) {
  ASSERT_EQ(span.size, expected.size()) << what;
  ASSERT_LE(span.offset + span.size, file.size()) << what;
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + long(span.offset)))
      << what;
}

TEST_P(FlattenLayout, VrSamplesFirstInDownloadOrderAndByteExact) {
  const LayoutCase& c = GetParam();
  testing_support::TempDir dir;
  const PanoramaFixture fixture = MakePanorama(dir.path().string(), c.options);
  ASSERT_FALSE(fixture.path.empty());
  const Bytes sourceBefore = ReadAll(fixture.path);
  const MovieLayout source = ReadLayout(sourceBefore);
  ASSERT_TRUE(source.ok) << source.error;

  const std::string out = dir / "flat.mov";
  {
    OpenedMovie movie(fixture.path);
    ASSERT_NE(movie.movie, nullptr);
    const lumora::FileSpec spec = SpecFor(out);
    // Without preview settings no new preview is asked for, which is why the node sample is later
    // compared with the source's unchanged bytes.
    ASSERT_EQ(vrx::flattener::FlattenPanoramaV2(movie.movie, &spec, nullptr, nullptr, 0), 0);
  }
  EXPECT_EQ(ReadAll(fixture.path), sourceBefore) << "the source changed";
  EXPECT_EQ(ProbeStatus(out), 0);

  const Flattened f = ReadFlattened(out);
  ASSERT_TRUE(f.layout.ok) << f.layout.error;
  ASSERT_TRUE(f.reserve.ok) << "moov, free up to R - 8, open mdat";
  ASSERT_TRUE(f.world && f.node && f.image);
  ASSERT_EQ(f.image->samples.size(), fixture.tiles.size());
  for (std::size_t i = 0; i < fixture.tiles.size(); ++i)
    ExpectBytes(f.bytes, f.image->samples[i], fixture.tiles[i], "tile " + std::to_string(i + 1));
  // Comparing presence both ways catches a lost hotspot track as well as one that should not be
  // there.
  ASSERT_EQ(f.hotspot != nullptr, c.options.hotspots);
  if (f.hotspot) {
    ASSERT_EQ(f.hotspot->samples.size(), fixture.hotspots.size());
    for (std::size_t i = 0; i < fixture.hotspots.size(); ++i)
      ExpectBytes(f.bytes, f.hotspot->samples[i], fixture.hotspots[i],
                  "hotspot " + std::to_string(i + 1));
  }
  // The node sample is the source's, byte for byte, without a new preview.
  const TrackLayout* sourceNode = source.FirstWithHandler("pano");
  ASSERT_TRUE(sourceNode);
  const SampleSpan sn = sourceNode->samples.at(0);
  EXPECT_EQ(f.nodeSample, Bytes(sourceBefore.begin() + long(sn.offset),
                                sourceBefore.begin() + long(sn.offset + sn.size)));

  // The VR samples in one contiguous run from R + 16.
  const std::vector<int> order = c.expected(c.options);
  // The output's own spans are collected in the sequence they should have on disk; the loop below
  // then checks that their real offsets follow one another without gaps.
  std::vector<SampleSpan> expected = f.world->samples;
  expected.insert(expected.end(), f.node->samples.begin(), f.node->samples.end());
  const TrackLayout* oldPreview = nullptr;
  if (c.options.oldPreview) {
    // The first 'imgt' reference is the image track and the second the kept preview, so exactly
    // two are required before refs[1] is used.
    const auto& refs = f.node->references.at("imgt");
    ASSERT_EQ(refs.size(), 2u);
    oldPreview = f.layout.Track(refs[1]);
    ASSERT_TRUE(oldPreview);
    ASSERT_EQ(oldPreview->samples.size(), 1u);
    ExpectBytes(f.bytes, oldPreview->samples[0], fixture.oldPreview, "old preview");
    EXPECT_FALSE(oldPreview->enabled);
    expected.push_back(oldPreview->samples[0]);
  }
  if (f.hotspot) {
    // Hotspot tiles share the order of the image tiles, so the track needs a sample for each
    // number in that order.
    const auto hot = InOrder(*f.hotspot, order);
    expected.insert(expected.end(), hot.begin(), hot.end());
  }
  const auto tiles = InOrder(*f.image, order);
  expected.insert(expected.end(), tiles.begin(), tiles.end());
  // The 'mdat' header starts at R - 8, so the first sample lies 24 bytes after the start of that
  // header.
  std::uint64_t at = f.reserve.reserve + 16;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].offset, at) << "VR sample " << i << " of the expected sequence";
    // The next start follows from where this sample really is, not from where it should be, so one
    // misplaced sample does not make all later ones fail as well.
    at = expected[i].offset + expected[i].size;
  }

  // Every other track's media follows the VR samples; nothing else is there.
  std::size_t others = 0;
  for (const TrackLayout& t : f.layout.tracks) {
    // Tracks are told apart by address, since the pointers in f refer to entries of this same
    // list. A null hotspot or preview pointer matches no track.
    if (&t == f.world || &t == f.node || &t == f.image || &t == f.hotspot || &t == oldPreview)
      continue;
    ++others;
    EXPECT_EQ(t.handler, "text");
    EXPECT_TRUE(t.enabled);
    EXPECT_EQ(t.layer, -2);
    // After the loop above, at is the end of the last VR sample, and so the lowest offset allowed
    // for other media.
    for (const SampleSpan& s : t.samples) EXPECT_GE(s.offset, at);
  }
  EXPECT_EQ(others, c.options.text ? 1u : 0u);
  if (!c.options.text) {
    EXPECT_EQ(f.bytes.size(), at) << "the file ends with the last tile";
  }
}

INSTANTIATE_TEST_SUITE_P(Panoramas, FlattenLayout, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flatten_test
