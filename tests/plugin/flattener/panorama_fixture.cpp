/*
 * Produces the panorama movies that the flatten tests read, together with the exact bytes that
 * went into them. MakePanorama first has ffmpeg make the pictures, then creates the movie file and
 * adds the tracks one after another through TrackMaker, and finally stores the movie and closes
 * the file. The node's sample comes from NodeContainer and names other tracks by reference number,
 * so the references must be added in the order it expects. Checks are non-fatal expectations: a
 * failed step marks the test as failed, but the code runs on.
 */
#include "panorama_fixture.h"

#include <gtest/gtest.h>
#include <lumora/image_compression.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/host_ops.h"
#include "support/run.h"

namespace flatten_test {
namespace {

namespace host = vrx::host;
using lumora::FourCharCode;
constexpr lumora::Fixed kOne = 0x00010000;
constexpr lumora::TimeScale kScale = 600;

void PutU16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}
// Copies the float's bit pattern and stores it high byte first, so 1.0f becomes 3F 80 00 00 on a
// host of either byte order.
void PutF32(Bytes& b, std::size_t at, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutU32(b, at, bits);
}

// The caller owns the handle and disposes of it. Empty input gives a block of size 0 without a
// copy, and a failed allocation gives null.
lumora::Handle HandleWith(const Bytes& bytes) {
  lumora::Handle h = host::NewHandleBlock(lumora::BlockSize(bytes.size()));
  if (h && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

Bytes BytesOf(lumora::Handle h) {
  const auto n = std::size_t(host::GetHandleBlockSize(h));
  return n ? Bytes(*h, *h + n) : Bytes{};
}

// A description of the 16-byte header only, plus a few bytes.
lumora::Handle NewPlainDescription(lumora::OSType format, std::size_t size) {
  // The size must be at least 16, because the last field written covers bytes 14 and 15. The
  // fields are copied in the host's own byte order, unlike the big-endian records built with
  // PutU32.
  Bytes d(size, 0);
  const auto total = std::uint32_t(size);
  const std::uint16_t dataRefIndex = 1;
  std::memcpy(&d[0], &total, 4);
  std::memcpy(&d[4], &format, 4);
  std::memcpy(&d[14], &dataRefIndex, 2);
  return HandleWith(d);
}

lumora::Handle NewJpegDescription(int width, int height, std::uint32_t dataSize) {
  lumora::ImageDescription d{};
  d.idSize = std::int32_t(sizeof d);
  d.cType = FourCharCode("jpeg");
  d.dataRefIndex = 1;
  d.spatialQuality = 0x200;
  d.width = std::int16_t(width);
  d.height = std::int16_t(height);
  // The resolution is 16.16 fixed point, so the shift by 16 makes 72.0.
  d.hRes = d.vRes = 72 << 16;
  d.dataSize = std::int32_t(dataSize);
  d.frameCount = 1;
  d.depth = 24;
  d.clutID = -1;
  lumora::Handle h = host::NewHandleBlock(sizeof d);
  std::memcpy(*h, &d, sizeof d);
  return h;
}

// count JPEG pictures of w x h, each different (ffmpeg's counting test source).
std::vector<Bytes> MakeJpegs(const std::string& dir, const std::string& stem, int count, int w,
                             int h, const char* source = "testsrc") {
  const std::string pattern = dir + "/" + stem + "%04d.jpg";
  // ffmpeg numbers its output files from 1, which is why the loop below starts there. The stem
  // keeps the sets apart, since tiles, hotspots and preview share one directory.
  auto r = testing_support::Run(
      {"ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
       std::string(source) + "=size=" + std::to_string(w) + "x" + std::to_string(h) + ":rate=25",
       // A different hue for each picture, so that no two look alike.
       "-vf", "hue=h=n*47", "-frames:v", std::to_string(count), "-q:v", "6", pattern});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<Bytes> out;
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d.jpg", i);
    // ReadAll gives empty bytes for a file that ffmpeg did not write, so the list still gets count
    // entries and callers can index it after a failure.
    out.push_back(ReadAll(dir + "/" + stem + name));
    EXPECT_FALSE(out.back().empty());
  }
  return out;
}

struct TrackMaker {
  lumora::Movie movie;
  lumora::Track Make(lumora::OSType type, int width, int height, lumora::TimeScale scale) {
    // Track sizes are 16.16 fixed point, so a width of 320 is passed as 320 * 65536 = 20971520.
    lumora::Track track = host::NewTrackInMovie(movie, width * kOne, height * kOne, 0);
    EXPECT_NE(track, nullptr);
    lumora::Media media = host::NewMediaForTrack(track, type, scale, nullptr, 0);
    EXPECT_NE(media, nullptr) << host::LastMovieError();
    return track;
  }
  // Appends one sample to the track's media. That alone does not put it on the track's timeline,
  // which is the work of Insert. The data handle is made and disposed of here, while the
  // description stays the caller's.
  void Add(lumora::Track track, const Bytes& bytes, lumora::TimeValue duration,
           lumora::Handle description) {
    lumora::Handle data = HandleWith(bytes);
    EXPECT_EQ(
        host::AddMediaSampleData(host::GetTrackMediaOf(track), data, 0, std::uint32_t(bytes.size()),
                                 duration, description, 1, 0, nullptr),
        0);
    host::DisposeHandleBlock(data);
  }
  // Places the whole media at the start of the track at normal rate. It takes the media's duration
  // as it is now, so it must come after the last Add.
  void Insert(lumora::Track track) {
    lumora::Media media = host::GetTrackMediaOf(track);
    EXPECT_EQ(host::InsertMediaRange(track, 0, 0, host::GetMediaDurationValue(media), kOne), 0);
  }
  void AddTiles(lumora::Track track, const std::vector<Bytes>& tiles, int w, int h,
                lumora::TimeValue duration) {
    for (const Bytes& tile : tiles) {
      // Each tile gets its own description, because the description carries the compressed size
      // and that differs from tile to tile.
      lumora::Handle d = NewJpegDescription(w, h, std::uint32_t(tile.size()));
      Add(track, tile, duration, d);
      host::DisposeHandleBlock(d);
    }
    Insert(track);
  }
};

// The node's atom container: 'pdat', and the optional 'tref' and 'cufa'.
Bytes NodeContainer(const PanoramaOptions& o, int tilesX, int tilesY, std::uint32_t imageWidth,
                    std::uint32_t imageHeight, const std::vector<float>& faceTable) {
  // The record is big-endian with fixed offsets, and bytes that are not set below stay 0.
  Bytes pdat(84, 0);
  PutU16(pdat, 0, 2);
  PutU32(pdat, 4, o.imageTrackRef);
  PutU32(pdat, 8, o.hotspots ? 1u : 0u);  // 'hott' reference 1
  PutF32(pdat, 12, o.minPan);
  PutF32(pdat, 16, o.maxPan);
  PutF32(pdat, 20, o.minTilt);
  PutF32(pdat, 24, o.maxTilt);
  PutF32(pdat, 28, 5);
  PutF32(pdat, 32, 90);
  PutF32(pdat, 36, o.defaultPan);
  PutF32(pdat, 40, o.defaultTilt);
  PutF32(pdat, 44, o.defaultFieldOfView);
  PutU32(pdat, 48, imageWidth);
  PutU32(pdat, 52, imageHeight);
  // With zeroTileGrid only the record loses its grid. The image size above and the tiles in the
  // image track stay as they are.
  PutU16(pdat, 56, o.zeroTileGrid ? 0 : std::uint32_t(tilesX));
  PutU16(pdat, 58, o.zeroTileGrid ? 0 : std::uint32_t(tilesY));
  PutU32(pdat, 60, o.hotspots ? imageWidth : 0);
  PutU32(pdat, 64, o.hotspots ? imageHeight : 0);
  PutU16(pdat, 68, o.hotspots ? std::uint32_t(tilesX) : 0);
  PutU16(pdat, 70, o.hotspots ? std::uint32_t(tilesY) : 0);
  PutU32(pdat, 72, o.flags);
  PutU32(pdat, 76, o.type);

  lumora::AtomContainer c = nullptr;
  EXPECT_EQ(host::NewAtomContainer(&c), 0);
  if (o.panoramaRecord) {
    EXPECT_EQ(host::InsertChildAtom(c, 0, FourCharCode("pdat"), 1, 0, 84, pdat.data(), nullptr), 0);
  }
  if (o.oldPreview) {
    // A stray entry first, then the preview's: 'imgt' at 0x8000, reference 2.
    Bytes tref(20, 0);
    PutU32(tref, 0, FourCharCode("hott"));
    PutU16(tref, 4, 0x8000);
    PutU32(tref, 6, 1);
    // An entry takes 10 bytes: a type, a 16-bit field and a 32-bit reference number, so the second
    // one starts at 10. Number 2 fits because MakePanorama adds the image track as the first
    // 'imgt' reference and the old preview as the second.
    PutU32(tref, 10, FourCharCode("imgt"));
    PutU16(tref, 14, 0x8000);
    PutU32(tref, 16, 2);
    EXPECT_EQ(host::InsertChildAtom(c, 0, FourCharCode("tref"), 1, 0, 20, tref.data(), nullptr), 0);
  }
  // An empty table writes no 'cufa' at all. A full one has 6 faces of 8 floats, which makes 192
  // bytes, and the table that is too short has 47 floats and makes 188.
  if (!faceTable.empty()) {
    Bytes cufa(faceTable.size() * 4);
    for (std::size_t i = 0; i < faceTable.size(); ++i) PutF32(cufa, 4 * i, faceTable[i]);
    EXPECT_EQ(host::InsertChildAtom(c, 0, FourCharCode("cufa"), 1, 0, std::int32_t(cufa.size()),
                                    cufa.data(), nullptr),
              0);
  }
  // The bytes are copied out before the container is disposed of, so the result does not depend on
  // it.
  Bytes bytes = BytesOf(c);
  host::DisposeAtomContainer(c);
  return bytes;
}

// One tile per face, the six standard faces turned by one place, so that
// the face table orders the tiles differently from the standard faces.
std::vector<float> RotatedFaceTable() {
  // Each row is a rotation axis x, y, z and an angle in degrees.
  const float faces[6][4] = {{0, 1, 0, 0},    {0, 1, 0, -90}, {0, 1, 0, -180},
                             {0, 1, 0, -270}, {1, 0, 0, 90},  {1, 0, 0, -90}};
  std::vector<float> table;
  for (int f = 0; f < 6; ++f) {
    const float* face = faces[(f + 1) % 6];
    // A quaternion uses half the angle, and degrees * pi / 360 is that half in radians. The first
    // entry comes from row 1, -90 degrees about y, and starts with about 0.707, 0, -0.707, 0. The
    // last one wraps round to row 0 and starts with 1, 0, 0, 0.
    const double half = face[3] * M_PI / 360.0;
    table.insert(table.end(), {float(std::cos(half)), float(face[0] * std::sin(half)),
                               float(face[1] * std::sin(half)), float(face[2] * std::sin(half)),
                               0.0f, 0.0f, 1.0f, 0.0f});
  }
  return table;
}

}  // namespace

lumora::FileSpec SpecFor(const std::string& path) {
  lumora::FileSpec spec{};
  const lumora::OSErr result = host::MakeFileSpecFromPath(path.c_str(), &spec);
  // A result of -43 is accepted too, since MakePanorama asks for the spec of a movie that it has
  // yet to create.
  EXPECT_TRUE(result == 0 || result == -43) << path << ": " << result;
  return spec;
}

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

OpenedMovie::OpenedMovie(const std::string& path) {
  lumora::FileSpec spec = SpecFor(path);
  EXPECT_EQ(host::OpenMovieFileRef(&spec, &ref_, 1), 0);
  EXPECT_EQ(host::LoadMovieFromFile(&movie, ref_, nullptr, nullptr, 0, nullptr), 0);
}

// The movie goes first and the file it was loaded from is closed after it. Members still null or 0
// after a failed open are skipped.
OpenedMovie::~OpenedMovie() {
  if (movie) host::DisposeMovieObject(movie);
  if (ref_) host::CloseMovieFileRef(ref_);
}

PanoramaFixture MakePanorama(const std::string& dir, const PanoramaOptions& o) {
  PanoramaFixture fixture;
  const bool cube = o.type == FourCharCode("cube");
  // A cube needs the grid once for each of its 6 faces, so 1 by 1 makes 6 tiles, while the default
  // 4 by 2 cylinder makes 8. A type of 0 is counted as a cylinder, whatever the flags say.
  const int tileCount = cube ? 6 * o.tilesX * o.tilesY : o.tilesX * o.tilesY;
  fixture.tiles = MakeJpegs(dir, "tile", tileCount, o.tileWidth, o.tileHeight);
  if (o.hotspots)
    fixture.hotspots =
        MakeJpegs(dir, "hot", tileCount, o.tileWidth / 2, o.tileHeight / 2, "rgbtestsrc");
  if (o.oldPreview) fixture.oldPreview = MakeJpegs(dir, "old", 1, 48, 32, "smptebars")[0];
  if (o.faceTable == FaceTable::kRotated) fixture.faceTable = RotatedFaceTable();
  if (o.faceTable == FaceTable::kTooShort) fixture.faceTable.assign(6 * 8 - 1, 0.5f);

  fixture.path = dir + "/panorama.mov";
  lumora::FileSpec spec = SpecFor(fixture.path);
  std::int16_t fileRef = 0;
  lumora::Movie movie = nullptr;
  EXPECT_EQ(host::CreateMovieFileWithMovie(&spec, FourCharCode("TVOD"), 0,
                                           std::int32_t(0x90000000u), &fileRef, &movie),
            0);
  host::SetMovieTimeScaleTo(movie, kScale);
  TrackMaker make{movie};
  // The world, node and old preview tracks each hold a single sample of this length, so they last
  // as long as all the tiles together: 8 tiles of 60 units make 480, or 0.8 seconds.
  const lumora::TimeValue total = lumora::TimeValue(tileCount) * o.tileDuration;

  lumora::Track world = make.Make(FourCharCode("orvi"), o.viewWidth, o.viewHeight, kScale);
  Bytes worldSample(40, 0);
  PutU32(worldSample, 0, 0x0002'0000);
  // Byte i holds i * 7 modulo 256, from 28 at byte 4 to 17 at byte 39. No two of these bytes are
  // equal, so a shifted or swapped copy would show.
  for (std::size_t i = 4; i < worldSample.size(); ++i) worldSample[i] = std::uint8_t(i * 7);
  lumora::Handle worldDescription = NewPlainDescription(FourCharCode("orvi"), 24);
  make.Add(world, worldSample, total, worldDescription);
  host::DisposeHandleBlock(worldDescription);
  make.Insert(world);

  const std::uint32_t imageWidth = std::uint32_t(o.tilesX * o.tileWidth);
  const std::uint32_t imageHeight = std::uint32_t(o.tilesY * o.tileHeight);
  lumora::Track node =
      make.Make(o.nodeTrack ? FourCharCode("pano") : FourCharCode("pana"), 0, 0, kScale);
  lumora::Handle nodeDescription = NewPlainDescription(FourCharCode("pano"), 20);
  make.Add(node, NodeContainer(o, o.tilesX, o.tilesY, imageWidth, imageHeight, fixture.faceTable),
           total, nodeDescription);
  host::DisposeHandleBlock(nodeDescription);
  make.Insert(node);

  lumora::Track image = make.Make(FourCharCode("vide"), o.tileWidth, o.tileHeight, kScale);
  if (o.tilesInOneRun) {
    std::size_t largest = 0;
    for (const Bytes& tile : fixture.tiles) largest = std::max(largest, tile.size());
    Bytes run;
    for (Bytes& tile : fixture.tiles) {
      // Samples added in one call share one size, so shorter tiles are filled up with zeros: 900
      // and 1000 bytes become a run of 2000. This changes fixture.tiles itself, which therefore
      // matches what the movie stores.
      tile.resize(largest, 0);  // decoders stop at the picture's end marker
      run.insert(run.end(), tile.begin(), tile.end());
    }
    lumora::Handle d = NewJpegDescription(o.tileWidth, o.tileHeight, std::uint32_t(largest));
    lumora::Handle data = HandleWith(run);
    EXPECT_EQ(
        host::AddMediaSampleData(host::GetTrackMediaOf(image), data, 0, std::uint32_t(run.size()),
                                 o.tileDuration, d, std::int32_t(fixture.tiles.size()), 0, nullptr),
        0);
    host::DisposeHandleBlock(data);
    host::DisposeHandleBlock(d);
    make.Insert(image);
  } else {
    make.AddTiles(image, fixture.tiles, o.tileWidth, o.tileHeight, o.tileDuration);
  }
  host::SetTrackEnabledState(image, 0);
  // This must stay ahead of the old preview's 'imgt' reference below, because the node's record
  // finds the tiles by number, 1 by default.
  EXPECT_EQ(host::AddTrackReferenceTo(node, image, FourCharCode("imgt"), nullptr), 0);

  if (o.hotspots) {
    lumora::Track hot = make.Make(FourCharCode("vide"), o.tileWidth / 2, o.tileHeight / 2, kScale);
    make.AddTiles(hot, fixture.hotspots, o.tileWidth / 2, o.tileHeight / 2, o.tileDuration);
    host::SetTrackEnabledState(hot, 0);
    EXPECT_EQ(host::AddTrackReferenceTo(node, hot, FourCharCode("hott"), nullptr), 0);
  }
  if (o.oldPreview) {
    lumora::Track old = make.Make(FourCharCode("vide"), 48, 32, kScale);
    make.AddTiles(old, {fixture.oldPreview}, 48, 32, total);
    host::SetTrackEnabledState(old, 0);
    EXPECT_EQ(host::AddTrackReferenceTo(node, old, FourCharCode("imgt"), nullptr), 0);
  }
  if (o.text) {
    lumora::Track text = make.Make(FourCharCode("text"), 200, 40, kScale);
    lumora::Handle d = NewPlainDescription(FourCharCode("text"), 60);
    const std::string second = o.longLine ? std::string(o.longLine, 'x') : "second line";
    for (const std::string& line : {std::string("first line"), second}) {
      // A text sample is a 16-bit length followed by the characters, so longLine can be at most
      // 65535.
      Bytes sample(2 + line.size());
      PutU16(sample, 0, std::uint32_t(line.size()));
      std::memcpy(&sample[2], line.data(), line.size());
      make.Add(text, sample, total / 2, d);
    }
    host::DisposeHandleBlock(d);
    make.Insert(text);
    host::SetTrackLayerValue(text, -2);
  }
  // The movie must be stored while its file is still open and before the movie object is disposed
  // of.
  EXPECT_EQ(host::StoreMovieInFile(movie, fileRef, nullptr, nullptr), 0);
  EXPECT_EQ(host::CloseMovieFileRef(fileRef), 0);
  host::DisposeMovieObject(movie);
  return fixture;
}

}  // namespace flatten_test
