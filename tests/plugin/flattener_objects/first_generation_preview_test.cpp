// The preview of a first-generation panorama: the 'lrpc' entry the flatten
// leaves at the end of the node sample draws the scene at a quarter of its
// size, softened by exactly the 3 x 3 blur when blur is on; and the walk
// that removes the old entry copes with damaged entry sizes.
#include "flattener/first_generation_preview.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "flattener/flatten_routines.h"
#include "host/host_ops.h"
#include "made_movie.h"
#include "model/blur_filter.h"
#include "model/movie_object.h"
#include "model/sample_record.h"
#include "model/track_object.h"
#include "support/temp_dir.h"

namespace {

namespace host = vrx::host;
using Bytes = std::vector<std::uint8_t>;
using lumora::FourCharCode;

// A 32-bit image in host memory: ARGB bytes, row after row.
struct Pixels {
  int width = 0, height = 0, rowBytes = 0;
  Bytes bytes;
  const std::uint8_t* At(int x, int y) const { return &bytes[std::size_t(y * rowBytes + 4 * x)]; }
};

// Draws a picture (or the track's frame at a time) into a new off-screen
// image of the given size and copies its pixels out.
template <class Draw>
Pixels Render(int width, int height, Draw draw) {
  const lumora::Rect bounds{0, 0, std::int16_t(height), std::int16_t(width)};
  lumora::GWorldPtr world = nullptr;
  EXPECT_EQ(host::NewOffscreenImage(&world, 32, &bounds, nullptr, nullptr, 0), 0);
  Pixels p;
  if (!world) return p;
  lumora::GWorldPtr oldPort = nullptr;
  lumora::GDHandle oldDevice = nullptr;
  host::GetCurrentGWorld(&oldPort, &oldDevice);
  host::SetCurrentGWorld(world, nullptr);
  host::EraseRectangle(&bounds);
  draw(bounds);
  lumora::PixMapHandle map = host::GetOffscreenPixelMap(world);
  host::LockOffscreenPixels(map);
  p.width = width;
  p.height = height;
  p.rowBytes = lumora::RowBytesOf(**map);
  const auto* base = reinterpret_cast<const std::uint8_t*>(host::GetPixelMapBase(map));
  p.bytes.assign(base, base + std::size_t(p.rowBytes) * std::size_t(height));
  host::UnlockOffscreenPixels(map);
  host::SetCurrentGWorld(oldPort, oldDevice);
  host::DisposeOffscreen(world);
  return p;
}

// Mean of one channel (1 red, 2 green, 3 blue) over a rectangle.
double Mean(const Pixels& p, int channel, int top, int left, int bottom, int right) {
  double sum = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) sum += p.At(x, y)[channel];
  return sum / double((bottom - top) * (right - left));
}

std::uint32_t BigEndian32(const std::uint8_t* at) {
  return (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) | (std::uint32_t(at[2]) << 8) |
         at[3];
}

// The picture of the last 'lrpc' entry of the file's panorama sample.
Bytes PreviewPicture(const std::string& path) {
  flatobj_test::OpenedMovie opened(path);
  vrx::model::MovieObject movie(opened.movie);
  movie.BuildTrackList();
  vrx::model::TrackObject* node = movie.FindTrackOfType(FourCharCode("STpn"), 1);
  if (!node) return {};
  node->BuildSampleList(false);
  vrx::model::SampleRecord* record = node->GetSample(1);
  record->Load();
  const auto* data = reinterpret_cast<const std::uint8_t*>(*record->data);
  const auto size = std::size_t(host::GetHandleBlockSize(record->data));
  Bytes picture;
  for (std::size_t at = 0; at + 8 <= size;) {
    const std::uint32_t entry = BigEndian32(data + at);
    if (entry < 8 || at + entry > size) break;
    if (BigEndian32(data + at + 4) == FourCharCode("lrpc"))
      picture.assign(data + at + 8, data + at + entry);
    at += entry;
  }
  return picture;
}

Pixels DrawPicture(const Bytes& picture, int width, int height) {
  lumora::Handle h = host::NewHandleBlock(lumora::BlockSize(picture.size()));
  std::memcpy(*h, picture.data(), picture.size());
  Pixels p = Render(width, height, [&](const lumora::Rect& bounds) {
    EXPECT_EQ(host::DrawPictureIn(reinterpret_cast<lumora::PicHandle>(h), &bounds), 0);
  });
  host::DisposeHandleBlock(h);
  return p;
}

class FirstGenerationPreview : public ::testing::Test {
 protected:
  // A 768 x 256 panorama of four numbered tiles along the pan, stored
  // turned: a scene 256 wide and 768 high, one tile per 192 rows.
  void SetUp() override {
    source_ = dir_ / "pano1.mov";
    ASSERT_TRUE(flatobj_test::MakeMovie({"pano1", source_, "--size", "768x256", "--tiles", "4x1"}));
  }

  Pixels Flattened(bool blur, const std::string& name) {
    vrx::flattener::PreviewSettings settings{};
    settings.divisor = 4;
    settings.compression = {FourCharCode("raw "), 0, 0, 0x400};  // lossless
    settings.blur = blur ? 1 : 0;
    flatobj_test::OpenedMovie movie(source_);
    const lumora::FileSpec out = flatobj_test::SpecFor(dir_ / name);
    EXPECT_EQ(vrx::flattener::FlattenPanoramaV1(movie.movie, &out, &settings, nullptr, 0), 0);
    const Bytes picture = PreviewPicture(dir_ / name);
    EXPECT_FALSE(picture.empty());
    return DrawPicture(picture, 64, 192);
  }

  testing_support::TempDir dir_;
  std::string source_;
};

TEST_F(FirstGenerationPreview, DrawsTheSceneAtAQuarterAndBlursWithTheFilter) {
  const Pixels sharp = Flattened(false, "sharp.mov");
  const Pixels blurred = Flattened(true, "blurred.mov");
  ASSERT_EQ(sharp.bytes.size(), blurred.bytes.size());
  ASSERT_FALSE(sharp.bytes.empty());

  // Each quarter of the preview's height shows one scene tile, in track order.
  flatobj_test::OpenedMovie movie(source_);
  lumora::Track scene = host::GetIndexedMovieTrack(movie.movie, 1);
  for (int k = 0; k < 4; ++k) {
    const Pixels tile = Render(256, 192, [&](const lumora::Rect& bounds) {
      lumora::PicHandle picture = host::GetTrackPicture(scene, 60 * k);
      ASSERT_TRUE(picture);
      host::DrawPictureIn(picture, &bounds);
      host::DisposePictureData(picture);
    });
    for (int channel = 1; channel <= 3; ++channel)
      EXPECT_NEAR(Mean(sharp, channel, 48 * k, 0, 48 * k + 48, 64),
                  Mean(tile, channel, 0, 0, 192, 256), 8.0)
          << "tile " << k << " channel " << channel;
  }

  // The blurred preview is the sharp one through the 3 x 3 filter.
  Pixels expected = sharp;
  lumora::PixMap map{};
  map.rowBytes = std::uint16_t(lumora::kPixMapRowBytesFlag | sharp.rowBytes);
  map.bounds = {0, 0, 192, 64};
  map.pixelSize = 32;
  vrx::model::BlurPixels(map, reinterpret_cast<lumora::Ptr>(expected.bytes.data()));
  ASSERT_NE(expected.bytes, sharp.bytes);
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 64; ++x)
      for (int channel = 1; channel <= 3; ++channel)
        ASSERT_EQ(blurred.At(x, y)[channel], expected.At(x, y)[channel])
            << x << "," << y << " channel " << channel;
}

// Sample data made of entries {size, type, data}; the preview entry removal.
struct EntryCase {
  const char* name;
  std::vector<std::pair<std::uint32_t, std::string>> entries;  // stored size, type
  Bytes tail;                                                  // bytes after the entries
  int removed;  // index of the entry that goes, -1 none
};

Bytes Build(const EntryCase& c, std::vector<Bytes>* pieces) {
  Bytes all;
  for (std::size_t i = 0; i < c.entries.size(); ++i) {
    const auto& [size, type] = c.entries[i];
    Bytes e = {std::uint8_t(size >> 24), std::uint8_t(size >> 16), std::uint8_t(size >> 8),
               std::uint8_t(size)};
    e.insert(e.end(), type.begin(), type.end());
    // Real entries hold size - 8 data bytes; damaged sizes get 4.
    const std::size_t body = size >= 8 && size < 64 ? size - 8 : 4;
    for (std::size_t b = 0; b < body; ++b) e.push_back(std::uint8_t(16 * i + b));
    pieces->push_back(e);
    all.insert(all.end(), e.begin(), e.end());
  }
  all.insert(all.end(), c.tail.begin(), c.tail.end());
  return all;
}

class PreviewEntryRemoval : public ::testing::TestWithParam<EntryCase> {};

TEST_P(PreviewEntryRemoval, RemovesTheFirstPreviewEntryOnly) {
  const EntryCase& c = GetParam();
  std::vector<Bytes> pieces;
  const Bytes data = Build(c, &pieces);
  Bytes expected;
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (int(i) != c.removed) expected.insert(expected.end(), pieces[i].begin(), pieces[i].end());
  expected.insert(expected.end(), c.tail.begin(), c.tail.end());

  lumora::Handle h = host::NewHandleBlock(lumora::BlockSize(data.size()));
  std::memcpy(*h, data.data(), data.size());
  vrx::flattener::RemovePreviewEntry(h);
  const auto* left = reinterpret_cast<const std::uint8_t*>(*h);
  EXPECT_EQ(Bytes(left, left + host::GetHandleBlockSize(h)), expected);
  host::DisposeHandleBlock(h);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PreviewEntryRemoval,
    ::testing::Values(
        EntryCase{"NoPreview", {{16, "pHdr"}, {12, "pHot"}}, {}, -1},
        EntryCase{"PreviewLast", {{16, "pHdr"}, {12, "pHot"}, {20, "lrpc"}}, {}, 2},
        EntryCase{"PreviewInTheMiddle", {{16, "pHdr"}, {20, "lrpc"}, {12, "pHot"}}, {}, 1},
        EntryCase{"OnlyTheFirstOfTwo", {{16, "pHdr"}, {20, "lrpc"}, {12, "lrpc"}}, {}, 1},
        // A size of 0 cannot be stepped over (the walk would never end), nor
        // one running past the data; what follows is left alone.
        EntryCase{"ZeroSizeStopsTheWalk", {{16, "pHdr"}, {0, "pHot"}, {20, "lrpc"}}, {}, -1},
        EntryCase{"PreviewPastTheEndIsKept", {{16, "pHdr"}, {0x1000, "lrpc"}}, {}, -1},
        EntryCase{"ShortTailIgnored", {{16, "pHdr"}, {20, "lrpc"}}, {1, 2, 3}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
