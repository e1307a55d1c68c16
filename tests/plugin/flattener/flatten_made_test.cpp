// Flattening panoramas made by `vrexport make pano`: the expected layout is
// worked out from the source file's own bytes (its 'pdat' record, its
// 'tref' entry and its sample tables), so that any movie the maker writes
// can be checked the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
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

// The bits are copied with memcpy because reading an integer through a float pointer is undefined.
// The caller must make sure that four bytes are there.
float F32(const Bytes& b, std::size_t at) {
  const std::uint32_t bits = BigEndian32(&b[at]);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}
// The high byte comes first: 0x80 0x00 gives 0x8000, and 0x01 0x02 gives 258.
int U16(const Bytes& b, std::size_t at) {
  return (b[at] << 8) | b[at + 1];
}

// There is no range check, so the span must lie inside the file, as iterators past its end are
// undefined.
Bytes SampleBytes(const Bytes& file, const SampleSpan& s) {
  return Bytes(file.begin() + long(s.offset), file.begin() + long(s.offset + s.size));
}

// Returns the data of the first atom of that type, or nothing. Callers cannot tell an absent atom
// from an empty one, and both uses below treat the two alike.
Bytes AtomData(const Bytes& container, const char* type) {
  for (const ContainerAtom& a : RootAtoms(container))
    if (a.type == type) return a.data;
  return {};
}

// The track named by the node's preview entry ('imgt', 0x8000, index).
const TrackLayout* PreviewNamedBy(const MovieLayout& layout, const TrackLayout& node,
                                  const Bytes& nodeSample) {
  const Bytes tref = AtomData(nodeSample, "tref");
  // An entry takes 10 bytes: type in 4, flags in 2, index in 4. Bytes left over at the end are
  // ignored, so 21 bytes give the entries at 0 and 10.
  for (std::size_t at = 0; at + 10 <= tref.size(); at += 10) {
    if (BigEndian32(&tref[at]) != FourCharCode("imgt") || U16(tref, at + 4) != 0x8000) continue;
    const std::uint32_t index = BigEndian32(&tref[at + 6]);
    const auto found = node.references.find("imgt");
    // The index counts from 1 into the node's 'imgt' references, so 2 means second[1]. An index
    // outside the list ends the search with null, without trying later entries.
    if (found == node.references.end() || index < 1 || index > found->second.size()) return nullptr;
    return layout.Track(found->second[index - 1]);
  }
  return nullptr;
}

struct Panorama {
  std::uint32_t type;
  int tilesX, tilesY, hotspotTilesX, hotspotTilesY;
  ViewOf view;
};

// Reads the fields at fixed offsets of the 84-byte record. A function that returns a value cannot
// use ASSERT, so a wrong size is recorded as a failure, and a record too short to read gives
// zeros, for which OrderFor falls back to plain list order.
Panorama ReadPanorama(const Bytes& nodeSample, const TrackLayout& world) {
  const Bytes p = AtomData(nodeSample, "pdat");
  EXPECT_EQ(p.size(), 84u);
  Panorama r{};
  if (p.size() < 84) return r;
  r.type = BigEndian32(&p[76]);
  // Type 0 leaves the choice to the lowest bit of the flags at offset 72. It is settled here so
  // that later code sees a definite type.
  if (r.type == 0) r.type = (BigEndian32(&p[72]) & 1) ? FourCharCode("hcyl") : FourCharCode("vcyl");
  r.tilesX = U16(p, 56);
  r.tilesY = U16(p, 58);
  r.hotspotTilesX = U16(p, 68);
  r.hotspotTilesY = U16(p, 70);
  // The order is that of ViewOf: pan range, tilt range, default pan, tilt and field of view. The
  // view's size is not in the record's part read here but comes from the world track.
  r.view = {F32(p, 12), F32(p, 16), F32(p, 20),       F32(p, 24),       F32(p, 36),
            F32(p, 40), F32(p, 44), int(world.width), int(world.height)};
  return r;
}

// The download order of a track of count records, restricted to them.
std::vector<int> OrderFor(const Panorama& p, bool hotspots, int imageCount, int count) {
  std::vector<int> order;
  const int x = hotspots ? p.hotspotTilesX : p.tilesX, y = hotspots ? p.hotspotTilesY : p.tilesY;
  if (p.type == FourCharCode("vcyl")) order = ExpectedColumnOrder(x, y, p.view);
  if (p.type == FourCharCode("hcyl")) order = ExpectedRowOrder(x, y, p.view);
  if (p.type == FourCharCode("cube")) {
    EXPECT_TRUE(imageCount == 6 || imageCount == 24) << "cube faces of 1 or 2 x 2 tiles";
    // Cube orders depend on the number of image tiles and not on the x and y counts above. Any
    // number but 6 has already failed the check unless it is 24.
    order = imageCount == 6 ? ExpectedCubeOrder(StandardFaceDirections(), p.view.pan, p.view.tilt)
                            : ExpectedTwoByTwoCubeOrder(p.view.pan, p.view.tilt);
  }
  // Numbers above count are dropped and those the order lacks are added in ascending order. An
  // order of 3, 1, 4, 2 becomes 3, 1, 2 for three records and 3, 1, 4, 2, 5 for five.
  std::vector<int> kept;
  for (int k : order)
    if (k <= count) kept.push_back(k);
  for (int k = 1; k <= count; ++k)
    if (std::find(kept.begin(), kept.end(), k) == kept.end()) kept.push_back(k);
  return kept;
}

// What `vrexport info` says of the VR structure; without the preview's
// line when the preview was made anew.
std::string VrStructure(const std::string& path, bool withPreview) {
  auto r = testing_support::RunVrexport({"info", path});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto at = r.out.find("VR movie kind");
  // Text before the marker is cut off, so it cannot make two movies differ. Without the marker the
  // result is empty, and two empty results would compare equal, so the caller must also look for
  // real content.
  std::string text = at == std::string::npos ? std::string() : r.out.substr(at);
  if (withPreview) return text;
  std::string kept, line;
  std::istringstream lines(text);
  // getline removes the line end, so it is put back on the lines that are kept.
  while (std::getline(lines, line))
    if (line.find("preview") == std::string::npos) kept += line + "\n";
  return kept;
}

// The arguments in make are added to the maker's command line. The flag says whether the flatten
// is given preview settings, not whether the source already has a preview.
struct MadeCase {
  const char* name;
  std::vector<std::string> make;
  bool preview;
};

void PrintTo(const MadeCase& c, std::ostream* out) {
  *out << c.name;
}

// Default views off every tile border, so that no two tiles are equally
// near (the order of nearly equal distances is left to rounding).
const MadeCase kMade[] = {
    {"ColumnCylinderHotspotsText",
     {"--tiles", "8x2", "--hotspots", "3", "--text-track", "--view", "100,5,60"},
     false},
    {"ColumnCylinderPreview", {"--tiles", "8x2", "--view", "50,10,60"}, true},
    {"RowCylinderSound",
     {"--type", "hcyl", "--tiles", "4x4", "--sound-track", "--view", "300,-7,50"},
     false},
    {"RowCylinderOldPreviewKept",
     {"--type", "hcyl", "--tiles", "8x2", "--old-preview", "--view", "10,3,60"},
     false},
    {"RowCylinderOldPreviewReplaced",
     {"--type", "hcyl", "--tiles", "8x2", "--old-preview", "--view", "10,3,60"},
     true},
    {"CubeWithFaceTableAndHotspots",
     {"--type", "cube", "--cube-face-table", "--hotspots", "2", "--view", "30,20,90"},
     false},
    {"CubeWithoutFaceTablePreview", {"--type", "cube", "--view", "200,-10,90"}, true},
    {"CubeTwoByTwoOldPreviewKept",
     {"--type", "cube", "--tiles", "2x2", "--old-preview", "--view", "20,10,90"},
     false},
    {"CubeTwoByTwoPreview", {"--type", "cube", "--tiles", "2x2", "--view", "20,10,90"}, true},
};

class FlattenMade : public testing::TestWithParam<MadeCase> {};

TEST_P(FlattenMade, LaidOutAsTheSourceRecordAsks) {
  const MadeCase& c = GetParam();
  testing_support::TempDir dir;
  const std::string in = dir / "made.mov";
  std::vector<std::string> args{"make", "pano", in};
  args.insert(args.end(), c.make.begin(), c.make.end());
  auto made = testing_support::RunVrexport(args);
  ASSERT_EQ(made.status, 0) << made.err;
  const Bytes source = ReadAll(in);
  const MovieLayout sl = ReadLayout(source);
  ASSERT_TRUE(sl.ok) << sl.error;

  const std::string out = dir / "flat.mov";
  const vrx::flattener::PreviewSettings preview = DefaultPreview();
  {
    OpenedMovie movie(in);
    const lumora::FileSpec spec = SpecFor(out);
    // A null pointer asks for no new preview, in which case an old one must come through
    // untouched.
    ASSERT_EQ(vrx::flattener::FlattenPanoramaV2(movie.movie, &spec, c.preview ? &preview : nullptr,
                                                nullptr, 0),
              0);
  }
  EXPECT_EQ(ReadAll(in), source);
  EXPECT_EQ(ProbeStatus(out), 0);
  // When a new preview is made, its lines are left out on both sides, because source and output
  // then rightly differ there.
  const std::string structure = VrStructure(in, !c.preview);
  // Guards the comparison below against passing on two empty strings.
  EXPECT_NE(structure.find("panorama '"), std::string::npos) << structure;
  EXPECT_EQ(VrStructure(out, !c.preview), structure);
  const Flattened f = ReadFlattened(out);
  ASSERT_TRUE(f.layout.ok) << f.layout.error;
  ASSERT_TRUE(f.reserve.ok);
  ASSERT_TRUE(f.world && f.node && f.image);

  // The source's own tracks, found the way a viewer finds them.
  const TrackLayout* sNode = sl.FirstWithHandler("pano");
  ASSERT_TRUE(sNode);
  const Bytes sNodeSample = SampleBytes(source, sNode->samples.at(0));
  // The image track is the first 'imgt' reference; a preview is found through the node sample's
  // own entry instead.
  const TrackLayout* sImage = sl.Track(sNode->references.at("imgt").at(0));
  const TrackLayout* sHot =
      sNode->references.count("hott") ? sl.Track(sNode->references.at("hott").at(0)) : nullptr;
  const TrackLayout* sOld = PreviewNamedBy(sl, *sNode, sNodeSample);
  ASSERT_TRUE(sImage);
  const Panorama p = ReadPanorama(sNodeSample, *sl.FirstWithHandler("orvi"));

  // Tiles and hotspot tiles byte for byte, in media order.
  ASSERT_EQ(f.image->samples.size(), sImage->samples.size());
  for (std::size_t i = 0; i < sImage->samples.size(); ++i)
    EXPECT_EQ(SampleBytes(f.bytes, f.image->samples[i]), SampleBytes(source, sImage->samples[i]))
        << "tile " << i + 1;
  ASSERT_EQ(f.hotspot != nullptr, sHot != nullptr);
  if (sHot) {
    ASSERT_EQ(f.hotspot->samples.size(), sHot->samples.size());
    for (std::size_t i = 0; i < sHot->samples.size(); ++i)
      EXPECT_EQ(SampleBytes(f.bytes, f.hotspot->samples[i]), SampleBytes(source, sHot->samples[i]));
  }

  // The preview: a new one named alone by the node, or the old one kept.
  const TrackLayout* previewTrack = PreviewNamedBy(f.layout, *f.node, f.nodeSample);
  if (c.preview) {
    ASSERT_TRUE(previewTrack);
    // One entry of 10 bytes shows that the new preview has replaced an old entry and was not added
    // beside it.
    EXPECT_EQ(PreviewReferenceAtoms(f.nodeSample).size(), 1u);
    EXPECT_EQ(AtomData(f.nodeSample, "tref").size(), 10u);
    EXPECT_EQ(previewTrack->handler, "vide");
    EXPECT_FALSE(previewTrack->enabled);
    const bool cube = p.type == FourCharCode("cube");
    // A cube's preview has one sample for each image tile, 6 or 24, while a cylinder's is a single
    // picture.
    EXPECT_EQ(previewTrack->samples.size(), cube ? sImage->samples.size() : 1u);
  } else {
    EXPECT_EQ(f.nodeSample, sNodeSample);
    // A kept preview must be named by the output's node exactly when the source's node named one.
    ASSERT_EQ(previewTrack != nullptr, sOld != nullptr);
    if (sOld) {
      ASSERT_EQ(previewTrack->samples.size(), sOld->samples.size());
      for (std::size_t i = 0; i < sOld->samples.size(); ++i)
        EXPECT_EQ(SampleBytes(f.bytes, previewTrack->samples[i]),
                  SampleBytes(source, sOld->samples[i]));
    }
  }

  // From R + 16: world, node, preview, hotspot tiles, tiles; then the rest.
  const int imageCount = int(sImage->samples.size());
  std::vector<SampleSpan> expected = f.world->samples;
  expected.push_back(f.node->samples.at(0));
  // Takes sample numbers from 1 and adds the matching spans in that order.
  auto append = [&](const TrackLayout& t, const std::vector<int>& order) {
    for (int k : order) expected.push_back(t.samples.at(std::size_t(k - 1)));
  };
  if (previewTrack) {
    const int n = int(previewTrack->samples.size());
    // The pictures of a cube's preview lie in the same order as its tiles; a single picture needs
    // no sorting.
    if (p.type == FourCharCode("cube") && n > 1)
      append(*previewTrack, OrderFor(p, false, imageCount, n));
    else
      expected.insert(expected.end(), previewTrack->samples.begin(), previewTrack->samples.end());
  }
  // A cylinder's hotspot grid has its own tile counts and may differ from the image grid, so its
  // order is worked out separately and fitted to the number of hotspot samples.
  if (f.hotspot)
    append(*f.hotspot,
           OrderFor(p, p.type != FourCharCode("cube"), imageCount, int(f.hotspot->samples.size())));
  append(*f.image, OrderFor(p, false, imageCount, imageCount));
  std::uint64_t at = f.reserve.reserve + 16;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].offset, at) << "VR sample " << i;
    at = expected[i].offset + expected[i].size;
  }
  for (const TrackLayout& t : f.layout.tracks) {
    if (&t == f.world || &t == f.node || &t == f.image || &t == f.hotspot || &t == previewTrack)
      continue;
    // Sound, text or other media may have any handler here, but must start after the last VR
    // sample.
    for (const SampleSpan& s : t.samples) EXPECT_GE(s.offset, at) << t.handler;
  }
}

INSTANTIATE_TEST_SUITE_P(MadeByVrexport, FlattenMade, testing::ValuesIn(kMade),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flatten_test
