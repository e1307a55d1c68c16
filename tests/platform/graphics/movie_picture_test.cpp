#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "files/file_table.h"
#include "graphics/picture_format.h"
#include "graphics_fixture.h"
#include "imaging/draw_ahead.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace lumora::platform::test {
namespace {

using graphics::ParsedPicture;

// A 64 x 48 movie at two frames a second, made by ffmpeg: four motion-JPEG
// frames by default.
class MoviePicture : public ::testing::Test {
 protected:
  void SetUp() override {
    Make("testsrc=size=64x48:rate=2", {"-frames:v", "4", "-c:v", "mjpeg", "-q:v", "3"});
  }
  void Make(const std::string& source, const std::vector<std::string>& encoding) {
    CloseMovie(ref_, movie_);
    movie_ = nullptr;
    ref_ = 0;
    path_ = dir_ / "pictures.mov";
    std::vector<std::string> args = {"ffmpeg", "-v",    "error", "-y",
                                     "-f",     "lavfi", "-i",    "testsrc=size=64x48:rate=2"};
    args.insert(args.end(), encoding.begin(), encoding.end());
    MakeAndOpenMovie(args, path_, &ref_, &movie_, &track_);
  }
  void TearDown() override { CloseMovie(ref_, movie_); }
  struct Packet {
    long long position;
    int size;
  };
  // Where ffprobe finds each video packet in the file.
  std::vector<Packet> Packets() {
    auto r = testing_support::Run({"ffprobe", "-v", "error", "-select_streams", "v",
                                   "-show_entries", "packet=pos,size", "-of", "csv=p=0", path_});
    std::vector<Packet> packets;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
      Packet p{};
      if (std::sscanf(line.c_str(), "%d,%lld", &p.size, &p.position) == 2) packets.push_back(p);
    }
    return packets;
  }
  static ParsedPicture Parse(PicHandle picture) {
    ParsedPicture parsed;
    EXPECT_EQ(
        graphics::ParsePicture(reinterpret_cast<const std::uint8_t*>(*picture),
                               static_cast<std::size_t>(ops::GetHandleBlockSize(picture)), &parsed),
        kNoErr);
    return parsed;
  }

  // Draws the track's picture of frame n and compares it with ffmpeg's decode
  // of that frame: the mean difference per colour byte.
  double DifferenceFromFfmpeg(int n, OSType* pictureCodec) {
    const TimeValue second = ops::GetMovieTimeScaleValue(movie_);
    PicHandle picture = ops::GetTrackPicture(track_, n * second / 2 + second / 4);
    EXPECT_NE(picture, nullptr) << ops::LastMovieError();
    if (!picture) return 255;
    const ParsedPicture parsed = Parse(picture);
    if (!parsed.images.empty())
      std::memcpy(pictureCodec, parsed.images[0].description.data() + 4, 4);
    CurrentOffscreen image(32, {0, 0, 48, 64});
    const Rect all{0, 0, 48, 64};
    EXPECT_EQ(ops::DrawPictureIn(picture, &all), kNoErr);
    ops::DisposePictureData(picture);
    const std::string raw = dir_ / "frame.argb";
    auto r = testing_support::Run({"ffmpeg", "-v", "error", "-y", "-i", path_, "-vf",
                                   "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1",
                                   "-pix_fmt", "argb", "-f", "rawvideo", raw});
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> reference{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
    EXPECT_EQ(reference.size(), 64u * 48u * 4u);
    if (reference.size() != 64u * 48u * 4u) return 255;
    double total = 0;
    for (int v = 0; v < 48; ++v)
      for (int h = 0; h < 64; ++h) {
        const Argb p = image.Pixel(h, v);
        const std::uint8_t ours[3] = {p.r, p.g, p.b};
        for (int k = 0; k < 3; ++k)
          total +=
              std::abs(ours[k] - static_cast<std::uint8_t>(reference[(v * 64 + h) * 4 + 1 + k]));
      }
    return total / (64 * 48 * 3);
  }

  testing_support::TempDir dir_;
  std::string path_;
  std::int16_t ref_ = 0;
  Movie movie_ = nullptr;
  Track track_ = nullptr;
};

TEST_F(MoviePicture, TrackPictureRefersToTheSampleShownAtThatTime) {
  const std::vector<Packet> packets = Packets();
  ASSERT_EQ(packets.size(), 4u);
  const TimeValue second = ops::GetMovieTimeScaleValue(movie_);
  for (int frame : {0, 2, 3}) {
    SCOPED_TRACE(frame);
    // Halfway into the frame's half second.
    PicHandle picture = ops::GetTrackPicture(track_, frame * second / 2 + second / 4);
    ASSERT_NE(picture, nullptr) << ops::LastMovieError();
    const ParsedPicture parsed = Parse(picture);
    EXPECT_EQ(parsed.frame.bottom, 48);
    EXPECT_EQ(parsed.frame.right, 64);
    ASSERT_EQ(parsed.images.size(), 1u);
    const auto& image = parsed.images[0];
    OSType type = 0;
    std::memcpy(&type, image.description.data() + 4, 4);
    EXPECT_EQ(type, FourCharCode("jpeg"));
    // The sample's bytes are not copied in: the picture names the file and
    // where the packet lies in it.
    EXPECT_EQ(image.data, nullptr);
    ASSERT_TRUE(image.sample.has_value());
    EXPECT_EQ(image.dataSize, static_cast<std::size_t>(packets[frame].size));
    EXPECT_EQ(image.sample->size, std::uint32_t(packets[frame].size));
    EXPECT_EQ(image.sample->offset, packets[frame].position);
    EXPECT_EQ(image.sample->path, path_);
    std::ifstream in(path_, std::ios::binary);
    in.seekg(image.sample->offset);
    char soi[2] = {};
    in.read(soi, 2);
    EXPECT_EQ(std::uint8_t(soi[0]), 0xFF);  // a JPEG image starts with its SOI marker
    EXPECT_EQ(std::uint8_t(soi[1]), 0xD8);
    ops::DisposePictureData(picture);
  }
}

TEST_F(MoviePicture, TrackPictureDrawsTheFrameFfmpegDecodes) {
  OSType codec = 0;
  EXPECT_LE(DifferenceFromFfmpeg(2, &codec), 1.0);
  EXPECT_EQ(codec, FourCharCode("jpeg"));  // the sample itself
}

TEST_F(MoviePicture, DifferenceFramesAreDecodedFromTheirKeyFrame) {
  // A pattern that changes wholly from frame to frame, one key frame, then
  // difference frames only; asked for out of order.
  Make("life=s=64x48:r=2:ratio=0.3", {"-frames:v", "6", "-c:v", "mpeg4", "-g", "6", "-bf", "0",
                                      "-q:v", "2", "-sc_threshold", "1000000000"});
  OSType codec = 0;
  EXPECT_LE(DifferenceFromFfmpeg(0, &codec), 1.0);
  EXPECT_EQ(codec, FourCharCode("mp4v"));
  for (int n : {4, 2, 5}) {
    SCOPED_TRACE(n);
    EXPECT_LE(DifferenceFromFfmpeg(n, &codec), 1.0);
    EXPECT_EQ(codec, FourCharCode("raw "));  // the image as shown, whole
  }
}

TEST_F(MoviePicture, MoviePictureAndTimesWithNothingShown) {
  PicHandle picture = ops::GetMoviePicture(movie_, 0);
  ASSERT_NE(picture, nullptr);
  const ParsedPicture parsed = Parse(picture);
  ASSERT_EQ(parsed.images.size(), 1u);
  EXPECT_EQ(parsed.images[0].destination.right, 64);
  ops::DisposePictureData(picture);
  // Past the end nothing is shown: no picture, and no error either.
  const TimeValue end = ops::GetMovieDurationValue(movie_) + 10;
  EXPECT_EQ(ops::GetTrackPicture(track_, end), nullptr);
  EXPECT_EQ(ops::LastMovieError(), kNoErr);
  EXPECT_EQ(ops::GetMoviePicture(movie_, end), nullptr);
  EXPECT_EQ(ops::LastMovieError(), kNoErr);
  // A disabled track is not part of the movie's picture.
  ops::SetTrackEnabledState(track_, false);
  EXPECT_EQ(ops::GetMoviePicture(movie_, 0), nullptr);
  ops::SetTrackEnabledState(track_, true);
}

// The pixels a picture draws into a 64 x 48 image, or its error.
OSErr DrawInto(PicHandle picture, std::vector<Argb>* pixels) {
  CurrentOffscreen image(32, {0, 0, 48, 64});
  const Rect all{0, 0, 48, 64};
  const OSErr err = ops::DrawPictureIn(picture, &all);
  pixels->clear();
  for (int v = 0; v < 48; ++v)
    for (int h = 0; h < 64; ++h) pixels->push_back(image.Pixel(h, v));
  return err;
}

TEST_F(MoviePicture, APictureOutlivesItsMovieButNotItsFile) {
  // What becomes of the file after the picture was made, and what drawing
  // it then gives, with drawing ahead on and off.
  struct Fate {
    const char* name;
    std::function<void(const std::string& path)> happen;
    OSErr result;
  };
  const Fate fates[] = {
      {"untouched", [](const std::string&) {}, kNoErr},
      {"removed", [](const std::string& path) { std::remove(path.c_str()); }, kFileNotFoundErr},
      {"truncated",
       [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::trunc); },
       kPictureSourceGoneErr},
      {"replaced",
       [this](const std::string& path) {
         const std::string other = dir_ / "other.mov";
         std::ifstream in(path, std::ios::binary);
         std::ofstream(other, std::ios::binary) << in.rdbuf();
         std::rename(other.c_str(), path.c_str());
       },
       kPictureSourceGoneErr},
  };
  std::vector<Argb> expected;
  {
    PicHandle picture = ops::GetTrackPicture(track_, 0);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(DrawInto(picture, &expected), kNoErr);
    ops::DisposePictureData(picture);
  }
  for (bool ahead : {false, true})
    for (const Fate& fate : fates) {
      SCOPED_TRACE(std::string(fate.name) + (ahead ? " ahead" : ""));
      imaging::SetDrawAhead(ahead, true);
      Make("testsrc=size=64x48:rate=2", {"-frames:v", "4", "-c:v", "mjpeg", "-q:v", "3"});
      PicHandle picture = ops::GetTrackPicture(track_, 0);
      ASSERT_NE(picture, nullptr);
      ops::DisposeMovieObject(movie_);
      movie_ = nullptr;
      ops::CloseMovieFileRef(ref_);
      ref_ = 0;
      fate.happen(path_);
      std::vector<Argb> drawn;
      EXPECT_EQ(DrawInto(picture, &drawn), fate.result);
      if (fate.result == kNoErr) {
        EXPECT_EQ(drawn, expected);
      }
      ops::DisposePictureData(picture);
    }
  imaging::SetDrawAhead(true);
}

TEST_F(MoviePicture, APictureIsOfTheFileTheMovieReads) {
  // A copy put in place of the movie's file once the movie reads its
  // samples is another file: a picture made then refers to the file the
  // movie reads them from, which is no longer at the path, and is not drawn
  // from the copy.
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "ahead" : "not ahead");
    imaging::SetDrawAhead(ahead, true);
    Make("testsrc=size=64x48:rate=2", {"-frames:v", "4", "-c:v", "mjpeg", "-q:v", "3"});
    Handle sample = ops::NewHandleBlock(0);
    ASSERT_EQ(ops::ReadMediaSample(ops::GetTrackMediaOf(track_), sample, 0, nullptr, 0, nullptr,
                                   nullptr, nullptr, nullptr, 1, nullptr, nullptr),
              kNoErr);
    ops::DisposeHandleBlock(sample);
    const std::string other = dir_ / "other.mov";
    {
      std::ifstream in(path_, std::ios::binary);
      std::ofstream(other, std::ios::binary) << in.rdbuf();
    }
    ASSERT_EQ(std::rename(other.c_str(), path_.c_str()), 0);
    PicHandle picture = ops::GetTrackPicture(track_, 0);
    ASSERT_NE(picture, nullptr);
    std::vector<Argb> drawn;
    EXPECT_EQ(DrawInto(picture, &drawn), kPictureSourceGoneErr);
    ops::DisposePictureData(picture);
  }
  imaging::SetDrawAhead(true);
}

TEST_F(MoviePicture, BadTracksAndMoviesGiveAnError) {
  EXPECT_EQ(ops::GetTrackPicture(nullptr, 0), nullptr);
  EXPECT_NE(ops::LastMovieError(), kNoErr);
  EXPECT_EQ(ops::GetMoviePicture(reinterpret_cast<Movie>(&ref_), 0), nullptr);
  EXPECT_NE(ops::LastMovieError(), kNoErr);
}

}  // namespace
}  // namespace lumora::platform::test
