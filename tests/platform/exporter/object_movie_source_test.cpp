// Frame sources over an object movie that vrexport made: without a track
// named, the source is the image track (the first video track; the hotspot
// track after it is video too, and both are disabled), and asking for view j
// at j x time scale / frames per second gives view j's own frame.
#include <gtest/gtest.h>
#include <lumora/image_compression.h>
#include <lumora/movie_export.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <filesystem>
#include <string>
#include <vector>

#include "components/registry.h"
#include "core/ops.h"
#include "exporter/movie_exporter.h"
#include "files/file_table.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
using lumora::FourCharCode;
using lumora::ToWord;
using lumora::Word;

namespace {

// Six columns in two rows give 12 views, numbered 0 to 11 in the loop below.
constexpr int kColumns = 6;
constexpr int kRows = 2;

// Finds the image track through the movie's own track reference, without the exporter's help, and
// then compares each frame the exporter delivers with the sample read directly from that track's
// media.
TEST(ObjectMovieSource, ViewJAtItsTimeIsTheImageTracksSampleJ) {
  ASSERT_TRUE(lumora::platform::exporter::MovieExporterRegistered());
  if (!std::filesystem::exists(VREXPORT_BIN)) GTEST_SKIP() << "vrexport is not built";
  testing_support::TempDir dir;
  const std::string path = dir / "object.mov";
  // The hotspots add the second video track, without which the choice of the image track would not
  // be tested.
  const auto made = testing_support::RunVrexport(
      {"make", "object", path, "--columns", std::to_string(kColumns), "--rows",
       std::to_string(kRows), "--size", "96x64", "--hotspots", "2"});
  ASSERT_EQ(made.status, 0) << made.err;
  auto spec = lumora::platform::files::SpecForPath(path);
  ASSERT_TRUE(spec);
  std::int16_t ref = 0;
  ASSERT_EQ(ops::OpenMovieFileRef(&*spec, &ref, 1), 0);
  lumora::Movie movie = nullptr;
  ASSERT_EQ(ops::LoadMovieFromFile(&movie, ref, nullptr, nullptr, 0, nullptr), 0);

  // The image track: the one the object track refers to with 'imgt'.
  lumora::Track object = ops::FindIndexedTrack(movie, 1, FourCharCode("obje"), 1);
  ASSERT_NE(object, nullptr);
  // This is the expected answer only. It is not passed to the exporter, which has to arrive at the
  // same track by itself.
  lumora::Track image = ops::GetTrackReferenceAt(object, FourCharCode("imgt"), 1);
  ASSERT_NE(image, nullptr);
  lumora::Media imageMedia = ops::GetTrackMediaOf(image);
  // One sample per view is what lets view j stand for sample j + 1 below.
  ASSERT_EQ(ops::CountMediaSamples(imageMedia), kColumns * kRows);

  // Views last 60 units of the movie's time scale (vrexport's default).
  const double framesPerSecond = ops::GetMovieTimeScaleValue(movie) / 60.0;

  const lumora::ComponentDescription want{FourCharCode("spit"), FourCharCode("MooV"),
                                          FourCharCode("crvt"), 0x88000, 0x88000};
  lumora::ComponentInstance exporter =
      ops::OpenComponentOf(ops::FindComponentMatching(nullptr, &want));
  ASSERT_NE(exporter, nullptr);
  lumora::TimeScale scale = 0;
  lumora::ProcAddress propertyProc = nullptr, dataProc = nullptr;
  Word refCon = 0;
  ASSERT_EQ(lumora::platform::components::CallInstance(
                exporter, lumora::kMovieExportNewSourceProcsSelect,
                {ToWord(FourCharCode("vide")), ToWord(&scale), ToWord(movie), 0, 0,
                 ToWord(ops::GetMovieDurationValue(movie)), ToWord(&propertyProc),
                 ToWord(&dataProc), ToWord(&refCon)}),
            0);
  // The source counts in the time scale of the image track's media, not in that of the movie.
  EXPECT_EQ(scale, ops::GetMediaTimeScaleValue(imageMedia));
  lumora::Fixed width = 0, height = 0;
  EXPECT_EQ(
      lumora::CallSourcePropertyProc(propertyProc, refCon, 1, lumora::kSourceWidthProperty, &width),
      0);
  EXPECT_EQ(lumora::CallSourcePropertyProc(propertyProc, refCon, 1, lumora::kSourceHeightProperty,
                                           &height),
            0);
  EXPECT_EQ(width, 96 << 16);
  EXPECT_EQ(height, 64 << 16);

  // Starts empty and is reused for all views; ReadMediaSample fills it, and size tells how many of
  // its bytes belong to the current sample.
  lumora::Handle sample = ops::NewHandleBlock(0);
  for (int view = 0; view < kColumns * kRows; ++view) {
    SCOPED_TRACE("view " + std::to_string(view));
    lumora::MovieExportGetDataParams p{};
    p.recordSize = sizeof p;
    p.sourceTimeScale = scale;
    // With a source scale of 600 and 10 frames per second, view 3 is asked for at 180. The cast
    // cuts off any fraction.
    p.requestedTime = lumora::TimeValue(view * scale / framesPerSecond);
    p.durationPerSample = 1;
    ASSERT_EQ(lumora::CallSourceDataProc(dataProc, refCon, &p), 0);
    lumora::TimeValue time = 0, duration = 0;
    // Media samples are numbered from 1, so view 0 is sample 1. The time found here is the one the
    // direct read uses.
    ops::MediaSampleNumberToTime(imageMedia, view + 1, &time, &duration);
    std::int32_t size = 0;
    ASSERT_EQ(ops::ReadMediaSample(imageMedia, sample, 0, &size, time, nullptr, nullptr, nullptr,
                                   nullptr, 1, nullptr, nullptr),
              0);
    // Equal byte for byte, so the stored frame is passed through without being decoded and
    // compressed again.
    EXPECT_EQ(std::vector<char>(p.dataPtr, p.dataPtr + p.dataSize),
              std::vector<char>(*sample, *sample + size));
    EXPECT_EQ(reinterpret_cast<const lumora::ImageDescription*>(*p.desc)->cType,
              FourCharCode("jpeg"));
  }
  lumora::MovieExportGetDataParams past{};
  past.recordSize = sizeof past;
  // One view past the last, 12 x 60 = 720 at a scale of 600, is the first time that has no frame.
  past.requestedTime = lumora::TimeValue(kColumns * kRows * scale / framesPerSecond);
  EXPECT_EQ(lumora::CallSourceDataProc(dataProc, refCon, &past), lumora::kEOFErr);
  ops::DisposeHandleBlock(sample);
  // The source was not disposed separately; it goes when its exporter closes. That happens before
  // the movie it reads from is disposed, and the file is closed last.
  ops::CloseComponentInstance(exporter);
  ops::DisposeMovieObject(movie);
  ops::CloseMovieFileRef(ref);
}

}  // namespace
