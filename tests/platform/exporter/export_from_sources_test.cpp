// The way a component that compresses frames itself writes its movie: the
// exporter's data procedure supplies the frames, a data handler writes them
// behind a 'wide' and 'mdat' header, the samples are added as references,
// another track is copied in beside them, and StoreMovieWithHandler finishes
// the file. ffprobe and ffmpeg's framemd5 then see both tracks as they were.
#include <gtest/gtest.h>
#include <lumora/data_handler.h>
#include <lumora/image_compression.h>
#include <lumora/movie_export.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <fstream>
#include <iterator>
#include <sstream>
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

// The length of both source tracks, 0.6 seconds at their 10 frames per second.
constexpr int kFrames = 6;

// Hashes the decoded pictures of one video stream, counted from 0 among the video streams. Of each
// framemd5 line only the part after the last comma is kept, so timestamps and durations play no
// part when two files are compared. Lines starting with '#' are headers.
std::string FrameMd5(const std::string& path, int videoIndex) {
  const auto r = testing_support::Run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map",
                                       "0:v:" + std::to_string(videoIndex), "-f", "framemd5", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string hashes;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] != '#') hashes += line.substr(line.rfind(',') + 1) + "\n";
  return hashes;
}

// Returns one count per video stream, in file order. With -count_frames ffprobe reads the frames
// and counts them, so the result does not rest on what the file's header says.
std::vector<int> FrameCounts(const std::string& path) {
  const auto r =
      testing_support::Run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                            "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<int> counts;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) counts.push_back(std::stoi(line));
  return counts;
}

lumora::ComponentResult Call(lumora::ComponentInstance ci, std::int16_t selector,
                             std::initializer_list<Word> params) {
  return lumora::platform::components::CallInstance(ci, selector, params);
}

TEST(ExportFromSources, FramesWrittenByADataHandlerAndACopiedTrackMakeAMovieFfmpegReads) {
  ASSERT_TRUE(lumora::platform::exporter::MovieExporterRegistered());
  testing_support::TempDir dir;
  const std::string source = dir / "source.mov";
  // The two tracks differ in size, pattern and codec, so mixing them up in the output would change
  // the hashes.
  const auto made = testing_support::Run({"ffmpeg",    "-v",
                                          "error",     "-nostdin",
                                          "-f",        "lavfi",
                                          "-i",        "testsrc2=size=160x96:rate=10",
                                          "-f",        "lavfi",
                                          "-i",        "testsrc=size=96x64:rate=10",
                                          "-map",      "0:v",
                                          "-map",      "1:v",
                                          "-c:v:0",    "png",
                                          "-c:v:1",    "mjpeg",
                                          "-frames:v", std::to_string(kFrames),
                                          source});
  // An ffmpeg that cannot make the source file says nothing about the exporter, so the test is
  // skipped and not failed.
  if (made.status != 0) GTEST_SKIP() << made.err;
  auto sourceSpec = lumora::platform::files::SpecForPath(source);
  ASSERT_TRUE(sourceSpec);
  std::int16_t ref = 0;
  ASSERT_EQ(ops::OpenMovieFileRef(&*sourceSpec, &ref, 1), 0);
  lumora::Movie in = nullptr;
  ASSERT_EQ(ops::LoadMovieFromFile(&in, ref, nullptr, nullptr, 0, nullptr), 0);
  ASSERT_EQ(ops::CountMovieTracks(in), 2);

  // Frame source procedures over the first video track; no settings, so the
  // frames pass through as stored.
  const lumora::ComponentDescription want{FourCharCode("spit"), FourCharCode("MooV"),
                                          FourCharCode("crvt"), 0x88000, 0x88000};
  lumora::ComponentInstance exporter =
      ops::OpenComponentOf(ops::FindComponentMatching(nullptr, &want));
  ASSERT_NE(exporter, nullptr);
  lumora::TimeScale scale = 0;
  lumora::ProcAddress propertyProc = nullptr, dataProc = nullptr;
  Word refCon = 0;
  // The exporter hands back the time scale, two procedures and a refCon. That refCon goes into
  // every call of the procedures, and all three are returned to the exporter at the end.
  ASSERT_EQ(Call(exporter, lumora::kMovieExportNewSourceProcsSelect,
                 {ToWord(FourCharCode("vide")), ToWord(&scale), ToWord(in), 0, 0,
                  ToWord(ops::GetMovieDurationValue(in)), ToWord(&propertyProc), ToWord(&dataProc),
                  ToWord(&refCon)}),
            0);
  lumora::SpatialSettings spatial{};
  // Unavailable is the right answer here: no compression settings were made, so there are none to
  // report.
  EXPECT_EQ(lumora::CallSourcePropertyProc(propertyProc, refCon, 1, lumora::kSourceSpatialProperty,
                                           &spatial),
            lumora::kSourcePropertyUnavailableErr);
  lumora::Fixed width = 0, height = 0;
  ASSERT_EQ(
      lumora::CallSourcePropertyProc(propertyProc, refCon, 1, lumora::kSourceWidthProperty, &width),
      0);
  ASSERT_EQ(lumora::CallSourcePropertyProc(propertyProc, refCon, 1, lumora::kSourceHeightProperty,
                                           &height),
            0);

  // The output movie and its data handler.
  const std::string output = dir / "out.mov";
  auto outSpec = lumora::platform::files::SpecForPath(output);
  ASSERT_TRUE(outSpec);
  lumora::Handle dataRef = nullptr;
  ASSERT_EQ(ops::MakeAliasDataReference(&*outSpec, &dataRef, 1), 0);
  lumora::Movie out = ops::NewEmptyMovie(0);
  ASSERT_NE(out, nullptr);
  ops::SetNewMovieOption(out, 0x100);
  // The movie's default data reference is the one the handler is given below, so the offsets
  // recorded for the samples point into the file the handler writes.
  ASSERT_EQ(ops::SetMovieDefaultDataReference(out, dataRef, lumora::kAliasDataReferenceType), 0);
  ops::SetMovieTimeScaleTo(out, scale);
  lumora::DataHandler handler =
      ops::OpenComponentOf(ops::FindDataHandlerFor(dataRef, lumora::kAliasDataReferenceType, 8));
  ASSERT_NE(handler, nullptr);
  Call(handler, lumora::kDataHandlerSetDataReferenceSelect, {ToWord(dataRef)});
  ASSERT_EQ(Call(handler, lumora::kDataHandlerCreateDataFileSelect,
                 {ToWord(FourCharCode("TVOD")), ToWord<lumora::Boolean>(0)}),
            0);
  Call(handler, lumora::kDataHandlerSetDataFileTypeSelect, {ToWord(FourCharCode("MooV"))});
  ASSERT_EQ(Call(handler, lumora::kDataHandlerOpenDataForWritingSelect, {}), 0);
  std::int64_t position = -1;
  // The -1 set beforehand shows that the call really stores the size, which is 0 for a file just
  // created.
  ASSERT_EQ(Call(handler, lumora::kDataHandlerGetDataSize64Select, {ToWord(&position)}), 0);
  EXPECT_EQ(position, 0);
  // Writes n bytes at an absolute file offset. It does not move `position`; the caller does that
  // after each write.
  auto write = [&](const void* p, std::int64_t at, std::int32_t n) {
    return Call(handler, lumora::kDataHandlerWriteData64Select,
                {ToWord(p), ToWord(at), ToWord(n), ToWord<lumora::Boolean>(1)});
  };
  // Two atom headers: a complete, empty 'wide' of 8 bytes, then 'mdat' with its size still 0.
  // Frame data starts right behind them, at offset 16.
  const std::uint8_t header[16] = {0, 0, 0, 8, 'w', 'i', 'd', 'e', 0, 0, 0, 0, 'm', 'd', 'a', 't'};
  ASSERT_EQ(write(header, position, 16), 0);
  position += 16;

  // Pass 1 and 2 in one: each frame written once and added as a reference.
  lumora::Track track = ops::NewTrackInMovie(out, width, height, 0);
  // The media uses the exporter's time scale, as the movie does, so sample durations go in without
  // conversion.
  lumora::Media media = ops::NewMediaForTrack(track, FourCharCode("vide"), scale, nullptr, 0);
  ASSERT_NE(media, nullptr);
  ASSERT_EQ(ops::BeginMediaEditing(media), 0);
  int frames = 0;
  // The source ends the loop with kEOFErr; the frame count is checked afterwards and does not
  // steer it.
  for (;; ++frames) {
    lumora::MovieExportGetDataParams p{};
    p.recordSize = sizeof p;
    p.sourceTimeScale = scale;
    // One step is a tenth of a second: with a scale of 600 the requests would be 0, 60, 120 and so
    // on. The division is exact only for scales that are multiples of 10.
    p.requestedTime = frames * (scale / 10);
    p.durationPerSample = 1;
    const lumora::OSErr err = lumora::CallSourceDataProc(dataProc, refCon, &p);
    if (err == lumora::kEOFErr) break;
    ASSERT_EQ(err, 0);
    ASSERT_EQ(write(p.dataPtr, position, p.dataSize), 0);
    // The record needs the offset where this frame was just written, so `position` moves on only
    // after the record is added. If the first frame had 5000 bytes, its record would say 16 and
    // the next 5016. Duration and flags are taken as they stand after the data procedure has run.
    const lumora::SampleReferenceRecord record{position, std::uint32_t(p.dataSize),
                                               p.durationPerSample, 1, std::int16_t(p.sampleFlags)};
    ASSERT_EQ(ops::AddSampleReferenceRecords(media, p.desc, 1, &record, nullptr), 0);
    position += p.dataSize;
  }
  EXPECT_EQ(frames, kFrames);
  ASSERT_EQ(ops::EndMediaEditing(media), 0);
  // Adding samples fills the media but does not place them in the track. This puts the whole media
  // at track time 0, at rate 0x10000, which is 1.0 in 16.16 fixed point.
  ASSERT_EQ(ops::InsertMediaRange(track, 0, 0, ops::GetMediaDurationValue(media), 0x10000), 0);

  // The rest of the source movie: the second track, copied into the same file.
  lumora::Track second = ops::GetIndexedMovieTrack(in, 2);
  lumora::Track copy = nullptr;
  ASSERT_EQ(ops::AddEmptyTrackLike(second, out, nullptr, 0, &copy), 0);
  lumora::Media copyMedia = ops::GetTrackMediaOf(copy);
  // The copy is made within an editing session on its own media, as the references were added to
  // the first track.
  ASSERT_EQ(ops::BeginMediaEditing(copyMedia), 0);
  ASSERT_EQ(ops::CopyTrackSegment(second, copy, 0, ops::GetTrackDurationValue(second), 0), 0);
  ASSERT_EQ(ops::EndMediaEditing(copyMedia), 0);
  // The movie is finished through the same handler that wrote the frames, so the handler must stay
  // open until this is done.
  ASSERT_EQ(ops::StoreMovieWithHandler(handler, out, 0), 0);
  ops::CloseComponentInstance(handler);
  // The procedures go back to the exporter that made them, before that instance is closed.
  EXPECT_EQ(Call(exporter, lumora::kMovieExportDisposeSourceProcsSelect,
                 {ToWord(propertyProc), ToWord(dataProc), refCon}),
            0);
  ops::CloseComponentInstance(exporter);

  std::ifstream file(output, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), {}};
  ASSERT_GE(bytes.size(), 16u);
  // The length is given because the literal contains zero bytes, at which it would otherwise end.
  // Bytes 8 to 11, the size of 'mdat', are not compared.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\0\0\0\x08wide", 8));
  EXPECT_EQ(bytes.substr(12, 4), "mdat");
  const std::vector<int> counts = FrameCounts(source);
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0], kFrames);
  // Comparing the whole lists checks the number of tracks, their order and their lengths at once.
  EXPECT_EQ(FrameCounts(output), counts);
  // Equal hashes mean that the pictures decode alike: the first track went through the data
  // procedure and the handler, the second through the track copy.
  EXPECT_EQ(FrameMd5(output, 0), FrameMd5(source, 0));
  EXPECT_EQ(FrameMd5(output, 1), FrameMd5(source, 1));

  ops::DisposeMovieObject(out);
  ops::DisposeHandleBlock(dataRef);
  // The source movie is disposed of before the file reference it was loaded from is closed.
  ops::DisposeMovieObject(in);
  ops::CloseMovieFileRef(ref);
}

}  // namespace
