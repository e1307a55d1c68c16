// Movies that ffmpeg wrote, read through the movie operations: our decoders
// take ffmpeg's own image descriptions (its 'avcC', 'esds', colour tables)
// and samples, and draw the same pixels that ffmpeg decodes.
#include <gtest/gtest.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>

#include <string>
#include <vector>

#include "codec_fixtures.h"
#include "core/ops.h"
#include "files/file_table.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
using namespace codec_tests;

namespace {

// Width and height must match the size=160x96 written out in the ffmpeg arguments below.
constexpr int kWidth = 160;
constexpr int kHeight = 96;
// More than one frame, so that types which code differences between frames have to carry state
// from sample to sample.
constexpr int kFrames = 4;

struct WrittenCase {
  const char* name;
  std::vector<std::string> encoder;  // ffmpeg output options
  const char* type;                  // the codec type the file's description holds
};

class FfmpegWritten : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(FfmpegWritten, DecodesToFfmpegsPixels) {
  const WrittenCase& c = GetParam();
  testing_support::TempDir dir;
  const std::string path = dir / "written.mov";
  std::vector<std::string> argv = {"ffmpeg",    "-v",
                                   "error",     "-nostdin",
                                   "-f",        "lavfi",
                                   "-i",        "testsrc2=size=160x96:rate=10",
                                   "-frames:v", std::to_string(kFrames)};
  // ffmpeg applies output options to the file named after them, so they go behind the input and
  // before the path.
  argv.insert(argv.end(), c.encoder.begin(), c.encoder.end());
  argv.push_back(path);
  const testing_support::RunResult made = testing_support::Run(argv);
  // An ffmpeg built without this encoder skips the case, and so does another failure to write the
  // file.
  if (made.status != 0) GTEST_SKIP() << "ffmpeg cannot write " << c.name << ": " << made.err;

  auto spec = lumora::platform::files::SpecForPath(path);
  ASSERT_TRUE(spec);
  std::int16_t ref = 0;
  ASSERT_EQ(ops::OpenMovieFileRef(&*spec, &ref, 1), 0);
  lumora::Movie movie = nullptr;
  ASSERT_EQ(ops::LoadMovieFromFile(&movie, ref, nullptr, nullptr, 0, nullptr), 0);
  // Tracks, sample descriptions and samples count from 1, hence the i + 1 in the loop.
  lumora::Media media = ops::GetTrackMediaOf(ops::GetIndexedMovieTrack(movie, 1));
  ASSERT_NE(media, nullptr);
  OwnedHandle desc(ops::NewHandleBlock(0));
  ops::GetMediaSampleDescriptionAt(media, 1, desc.h);
  const auto* head = reinterpret_cast<const lumora::ImageDescription*>(*desc.h);
  EXPECT_EQ(head->cType, lumora::FourCharCode(reinterpret_cast<const char(&)[5]>(*c.type)));

  lumora::GWorldPtr world = nullptr;
  // The order is top, left, bottom, right, so height comes before width.
  const lumora::Rect r{0, 0, kHeight, kWidth};
  ASSERT_EQ(ops::NewOffscreenImage(&world, 32, &r, nullptr, nullptr, 0), 0);
  lumora::PixMapHandle pm = ops::GetOffscreenPixelMap(world);
  lumora::Word seq = 0;
  // One sequence serves the whole movie, because a predicted frame needs those decoded before it;
  // starting anew per frame would lose them.
  ASSERT_EQ(ops::BeginDecompressionSequence(&seq, desc.h, world, nullptr, nullptr, 0, nullptr, 0,
                                            0x200, nullptr),
            0);
  const auto frames = FfmpegDecodeArgb(path, kWidth, kHeight);
  // The loop pairs sample i + 1 with frames[i], so the counts have to agree first.
  ASSERT_EQ(ops::CountMediaSamples(media), std::int32_t(frames.size()));
  OwnedHandle sample(ops::NewHandleBlock(0));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    lumora::TimeValue time = 0, duration = 0;
    // Samples are read by media time, not by number, so the number is turned into a time first.
    ops::MediaSampleNumberToTime(media, std::int32_t(i + 1), &time, &duration);
    std::int32_t size = 0;
    ASSERT_EQ(ops::ReadMediaSample(media, sample.h, 0, &size, time, nullptr, nullptr, nullptr,
                                   nullptr, 1, nullptr, nullptr),
              0);
    // The handle is dereferenced anew on each pass, as reading a sample may resize it and move its
    // block.
    ASSERT_EQ(ops::DecompressSequenceFrameData(seq, *sample.h, size, 0), 0) << "frame " << i;
    // ffmpeg's rows are packed at 160 x 4 = 640 bytes, but those of the off-screen image may be
    // longer, hence its own row bytes.
    EXPECT_EQ(MaxDifference(frames[i].data(), kWidth * 4,
                            reinterpret_cast<std::uint8_t*>((*pm)->baseAddr),
                            lumora::RowBytesOf(**pm), kWidth, kHeight),
              0)
        << c.name << " frame " << i;
  }
  // The sequence draws into world, so it ends before world goes; the movie goes before the file it
  // was read from is closed.
  ops::EndDecompressionSequence(seq);
  ops::DisposeOffscreen(world);
  ops::DisposeMovieObject(movie);
  ops::CloseMovieFileRef(ref);
}

// With -bf 0 there are no B-frames, so samples are stored in display order and line up with
// ffmpeg's frames. The pix_fmt variants reach other depths and chroma samplings of the same type,
// such as raw at 32, 24 and 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Encoders, FfmpegWritten,
    ::testing::Values(
        WrittenCase{"mjpeg", {"-c:v", "mjpeg", "-q:v", "4"}, "jpeg"},
        WrittenCase{"qtrle", {"-c:v", "qtrle"}, "rle "},
        WrittenCase{"png", {"-c:v", "png"}, "png "}, WrittenCase{"svq1", {"-c:v", "svq1"}, "SVQ1"},
        WrittenCase{"h264", {"-c:v", "libx264", "-bf", "0", "-pix_fmt", "yuv420p"}, "avc1"},
        WrittenCase{"mpeg4", {"-c:v", "mpeg4", "-bf", "0"}, "mp4v"},
        WrittenCase{"cinepak", {"-c:v", "cinepak"}, "cvid"},
        WrittenCase{"rpza", {"-c:v", "rpza"}, "rpza"},
        WrittenCase{"smc", {"-c:v", "smc", "-pix_fmt", "pal8"}, "smc "},
        WrittenCase{"raw", {"-c:v", "rawvideo", "-pix_fmt", "argb"}, "raw "},
        WrittenCase{"raw24", {"-c:v", "rawvideo", "-pix_fmt", "rgb24"}, "raw "},
        WrittenCase{"raw16", {"-c:v", "rawvideo", "-pix_fmt", "rgb555be"}, "raw "},
        WrittenCase{"qtrle32", {"-c:v", "qtrle", "-pix_fmt", "argb"}, "rle "},
        WrittenCase{"qtrle16", {"-c:v", "qtrle", "-pix_fmt", "rgb555be"}, "rle "},
        WrittenCase{"mjpeg444", {"-c:v", "mjpeg", "-pix_fmt", "yuvj444p"}, "jpeg"},
        WrittenCase{"mjpeg422", {"-c:v", "mjpeg", "-pix_fmt", "yuvj422p"}, "jpeg"},
        WrittenCase{"h264high", {"-c:v", "libx264", "-bf", "0", "-pix_fmt", "yuv444p"}, "avc1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
