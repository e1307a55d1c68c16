// The host's own movie exporter: found by its flags, its frame source
// procedures over ffmpeg-written movies (frames that decode alone, as ffmpeg
// decodes them), the settings its property procedure answers, what
// DisposeSourceProcs releases, and the host's short type names.
#include "exporter/movie_exporter.h"

#include <gtest/gtest.h>
#include <lumora/image_compression.h>
#include <lumora/movie_export.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "components/registry.h"
#include "compression/standard_compression.h"
#include "core/ops.h"
#include "files/file_table.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
using lumora::FourCharCode;
using lumora::ToWord;
using lumora::Word;

namespace {

// These four constants repeat what FfmpegMovie::Make spells out in its lavfi source string,
// size=160x96 and rate=10, so a change here has to be made there too.
constexpr int kWidth = 160;
constexpr int kHeight = 96;
constexpr int kFrames = 6;
constexpr int kFps = 10;

// Every argument travels as one Word, pointers included, so callers wrap each in ToWord; the
// number of words is what the component checks against the request.
lumora::ComponentResult Call(lumora::ComponentInstance ci, std::int16_t selector,
                             std::initializer_list<Word> params) {
  return lumora::platform::components::CallInstance(ci, selector, params);
}

// Gives the reference pictures that the delivered frames are compared with. A failed run is only
// recorded with EXPECT, since ASSERT cannot be used in a function that returns a value; callers
// have to check the number of frames.
std::vector<std::vector<std::uint8_t>> FfmpegDecodeArgb(const std::string& path) {
  const auto r = testing_support::Run(
      {"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "rawvideo", "-pix_fmt", "argb", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  // 160 x 96 x 4 = 61440 bytes, rows packed without padding, so six frames make 368640 bytes of
  // output.
  const std::size_t frameSize = std::size_t(kWidth) * kHeight * 4;
  std::vector<std::vector<std::uint8_t>> frames;
  // The bound is checked on the end of the frame, so an incomplete frame at the end of the output
  // is dropped instead of being read past.
  for (std::size_t pos = 0; pos + frameSize <= r.out.size(); pos += frameSize)
    frames.emplace_back(r.out.begin() + std::ptrdiff_t(pos),
                        r.out.begin() + std::ptrdiff_t(pos + frameSize));
  return frames;
}

// A movie that ffmpeg wrote, loaded through the movie operations.
class FfmpegMovie {
 public:
  // False (with a reason) when ffmpeg cannot write it.
  bool Make(const std::string& path, const std::vector<std::string>& encoder, std::string* why) {
    std::vector<std::string> argv = {"ffmpeg",    "-v",
                                     "error",     "-nostdin",
                                     "-f",        "lavfi",
                                     "-i",        "testsrc2=size=160x96:rate=10",
                                     "-frames:v", std::to_string(kFrames)};
    // ffmpeg applies options to the next file named, so the encoder options have to stand after
    // the input and before the output path.
    argv.insert(argv.end(), encoder.begin(), encoder.end());
    argv.push_back(path);
    const auto made = testing_support::Run(argv);
    if (made.status != 0) {
      *why = made.err;
      return false;
    }
    auto spec = lumora::platform::files::SpecForPath(path);
    // ref_ is filled before the movie is loaded, so when loading fails the destructor still closes
    // the file.
    if (!spec || ops::OpenMovieFileRef(&*spec, &ref_, 1) != 0) return false;
    return ops::LoadMovieFromFile(&movie_, ref_, nullptr, nullptr, 0, nullptr) == 0;
  }
  ~FfmpegMovie() {
    // The movie goes before the file it was loaded from. Null and zero mean not opened, which lets
    // the destructor run after a Make that stopped halfway.
    if (movie_) ops::DisposeMovieObject(movie_);
    if (ref_) ops::CloseMovieFileRef(ref_);
  }
  lumora::Movie movie() const { return movie_; }

 private:
  lumora::Movie movie_ = nullptr;
  std::int16_t ref_ = 0;
};

// Frame source procedures of an exporter instance, disposed at the end.
struct SourceProcs {
  // Make fills the fields below through their addresses. A refCon other than zero marks a source
  // that is still open and that the destructor has to dispose.
  lumora::ComponentInstance exporter = nullptr;
  lumora::TimeScale scale = 0;
  lumora::ProcAddress property = nullptr;
  lumora::ProcAddress data = nullptr;
  Word refCon = 0;

  lumora::ComponentResult Make(lumora::ComponentInstance ci, lumora::Movie movie,
                               lumora::TimeValue start, lumora::TimeValue duration,
                               lumora::Track track = nullptr, lumora::OSType type = 0) {
    // Remembered even if the request fails, because Dispose has to reach the same instance that
    // made the procedures.
    exporter = ci;
    return Call(
        ci, lumora::kMovieExportNewSourceProcsSelect,
        {ToWord(type ? type : FourCharCode("vide")), ToWord(&scale), ToWord(movie), ToWord(track),
         ToWord(start), ToWord(duration), ToWord(&property), ToWord(&data), ToWord(&refCon)});
  }
  lumora::ComponentResult Dispose() {
    const auto r = Call(exporter, lumora::kMovieExportDisposeSourceProcsSelect,
                        {ToWord(property), ToWord(data), refCon});
    // Cleared whatever the result was, so the destructor does not dispose the same source twice. A
    // test that wants to use a stale refCon has to save it first.
    refCon = 0;
    return r;
  }
  ~SourceProcs() {
    // Locals of a test body are destroyed before TearDown closes the exporter, so the instance is
    // still open here unless the test closed it itself.
    if (refCon) Dispose();
  }

  lumora::OSErr Get(lumora::TimeValue time, lumora::MovieExportGetDataParams* p) const {
    *p = {};
    // The data procedure refuses a record whose size is not the one it expects, so this must be
    // set again each time the record is cleared.
    p->recordSize = sizeof *p;
    p->sourceTimeScale = scale;
    p->requestedTime = time;
    p->durationPerSample = 1;
    return lumora::CallSourceDataProc(data, refCon, p);
  }
  template <class T>
  lumora::OSErr Ask(lumora::OSType type, T* value) const {
    // The property type alone decides what is written through value, so T has to fit it: Fixed for
    // width and height, Handle for the codec settings, and the matching settings record for the
    // others.
    return lumora::CallSourcePropertyProc(property, refCon, 1, type, value);
  }
};

class MovieExporter : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT here keeps the test body from running, but TearDown still runs, which is why
    // it checks ci_ for null.
    ASSERT_TRUE(lumora::platform::exporter::MovieExporterRegistered());
    ASSERT_TRUE(lumora::platform::compression::StandardCompressionRegistered());
    // The last two numbers are the flags wanted and the mask of flags that count, so a component
    // matches only if both bits of 0x88000 are set.
    const lumora::ComponentDescription want{FourCharCode("spit"), FourCharCode("MooV"),
                                            FourCharCode("crvt"), 0x88000, 0x88000};
    component_ = ops::FindComponentMatching(nullptr, &want);
    ASSERT_NE(component_, nullptr);
    ASSERT_EQ(ops::OpenComponentInstance(component_, &ci_), 0);
  }
  void TearDown() override {
    if (ci_) ops::CloseComponentInstance(ci_);
  }

  // Settings as the standard image compression component writes them.
  void GiveSettings(const lumora::SpatialSettings& spatial,
                    const lumora::TemporalSettings& temporal, const lumora::DataRateSettings& rate,
                    const std::vector<std::uint8_t>& codecSettings) {
    // The settings take the same way as in a real export: four separate infos go into a standard
    // compression instance, one container comes out, and the exporter gets that container.
    lumora::ComponentInstance scdi = ops::OpenDefaultComponentOf(
        lumora::kStandardCompressionType, lumora::kStandardCompressionSubType);
    ASSERT_NE(scdi, nullptr);
    lumora::Handle cdec = ops::NewHandleBlock(lumora::BlockSize(codecSettings.size()));
    std::memcpy(*cdec, codecSettings.data(), codecSettings.size());
    // The first three entries point at the records themselves, while the last points at the
    // Handle, not at the bytes it holds.
    const std::pair<lumora::OSType, const void*> infos[] = {
        {lumora::kSpatialSettingsInfo, &spatial},
        {lumora::kTemporalSettingsInfo, &temporal},
        {lumora::kDataRateSettingsInfo, &rate},
        {lumora::kCodecSettingsInfo, &cdec}};
    for (const auto& [type, value] : infos)
      ASSERT_EQ(Call(scdi, lumora::kSetCompressionInfoSelect, {ToWord(type), ToWord(value)}), 0);
    // Disposed before the container is asked for, so the component has to keep its own copy of the
    // codec settings.
    ops::DisposeHandleBlock(cdec);
    lumora::AtomContainer settings = nullptr;
    ASSERT_EQ(Call(scdi, lumora::kGetCompressionSettingsContainerSelect, {ToWord(&settings)}), 0);
    ops::CloseComponentInstance(scdi);
    EXPECT_EQ(Call(ci_, lumora::kMovieExportSetSettingsSelect, {ToWord(settings)}), 0);
    // The container belongs to the caller. The exporter's later answers therefore cannot rest on
    // it, which the property tests depend on.
    ops::DisposeAtomContainer(settings);
  }

  lumora::Component component_ = nullptr;
  lumora::ComponentInstance ci_ = nullptr;
};

// Checks the search by flags from SetUp against the component's own description, then asks the
// instance which requests it can do.
TEST_F(MovieExporter, IsFoundByItsFlagsAndMaskAndAnswersItsRequests) {
  lumora::ComponentDescription d{};
  ASSERT_EQ(ops::GetComponentDescriptionOf(component_, &d, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(d.componentFlags & 0x88000u, 0x88000u);
  for (std::int16_t selector :
       {lumora::kMovieExportNewSourceProcsSelect, lumora::kMovieExportDisposeSourceProcsSelect,
        lumora::kMovieExportSetSettingsSelect, lumora::kMovieExportGetSettingsSelect})
    EXPECT_EQ(Call(ci_, lumora::kComponentCanDoSelect, {ToWord(selector)}), 1) << selector;
  // Exporting straight to a file is not among the requests the component claims, so the answer is
  // 0 and not an error.
  EXPECT_EQ(Call(ci_, lumora::kComponentCanDoSelect, {ToWord(lumora::kMovieExportToFileSelect)}),
            0);
  // A request with the wrong number of parameters is refused, not read past.
  EXPECT_EQ(Call(ci_, lumora::kMovieExportNewSourceProcsSelect, {0, 0, 0}),
            lumora::kBadComponentSelector);
  // Here the number of parameters is right and the value is null, so the answer is a parameter
  // error instead of a bad selector.
  EXPECT_EQ(Call(ci_, lumora::kMovieExportSetSettingsSelect, {0}), lumora::kParamErr);
}

struct DeliveryCase {
  const char* name;
  // Options placed between ffmpeg's input and the output path; they choose the codec and how often
  // key frames come.
  std::vector<std::string> encoder;
  const char* keyType;  // codec type of the key frames as stored
  // True when the stored movie has frames that need earlier ones. The test then expects at least
  // one frame rebuilt as 'raw ', and otherwise expects none.
  bool differenceFrames;
};

class FrameDelivery : public MovieExporter, public ::testing::WithParamInterface<DeliveryCase> {};

// Each frame is fetched through the data procedure, decompressed with nothing but its own data and
// description, and compared byte for byte with ffmpeg's decoding of the same file.
TEST_P(FrameDelivery, EveryFrameAtItsTimeDecodesAloneAsFfmpegDecodesIt) {
  const DeliveryCase& c = GetParam();
  testing_support::TempDir dir;
  const std::string path = dir / "source.mov";
  FfmpegMovie movie;
  std::string why;
  if (!movie.Make(path, c.encoder, &why)) GTEST_SKIP() << "ffmpeg cannot write " << c.name << why;
  const auto expected = FfmpegDecodeArgb(path);
  // The loop below indexes expected by frame number, so a short decode has to stop the test here.
  ASSERT_EQ(expected.size(), std::size_t(kFrames));

  SourceProcs procs;
  ASSERT_EQ(procs.Make(ci_, movie.movie(), 0, ops::GetMovieDurationValue(movie.movie())), 0);
  ASSERT_GT(procs.scale, 0);
  // Length of one frame in the source's own time scale. With a scale of 600, for example, step is
  // 60, frame 2 is asked for at 150 and must report 120 as its start.
  const lumora::TimeValue step = procs.scale / kFps;

  lumora::GWorldPtr world = nullptr;
  const lumora::Rect bounds{0, 0, kHeight, kWidth};
  // At 32 bits a pixel takes four bytes, which are compared directly with ffmpeg's argb output.
  ASSERT_EQ(ops::NewOffscreenImage(&world, 32, &bounds, nullptr, nullptr, 0), 0);
  lumora::PixMapHandle pm = ops::GetOffscreenPixelMap(world);
  int rebuilt = 0;
  // Zero stands for no key frame seen yet. This works because a delivered descSeed is required to
  // be nonzero.
  std::int32_t keySeed = 0;
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    lumora::MovieExportGetDataParams p{};
    // Asked in the middle of the frame: the frame is delivered from its start.
    ASSERT_EQ(procs.Get(i * step + step / 2, &p), 0);
    EXPECT_EQ(p.actualTime, i * step);
    EXPECT_EQ(p.durationPerSample, step);
    EXPECT_EQ(p.actualSampleCount, 1);
    EXPECT_EQ(p.descType, FourCharCode("vide"));
    EXPECT_EQ(p.sampleFlags, 0);  // every delivered frame decodes alone
    EXPECT_NE(p.descSeed, 0);
    ASSERT_NE(p.desc, nullptr);
    ASSERT_NE(p.dataPtr, nullptr);
    // desc is a handle, so one dereference gives the start of the image description.
    const auto* head = reinterpret_cast<const lumora::ImageDescription*>(*p.desc);
    EXPECT_EQ(head->width, kWidth);
    EXPECT_EQ(head->height, kHeight);
    EXPECT_EQ(head->dataSize, p.dataSize);
    // FourCharCode takes an array of five characters, and keyType is only a pointer. The cast
    // restores the array type and holds only while each keyType is a literal of four characters,
    // as in \"png \" with its space.
    const char(&key)[5] = reinterpret_cast<const char(&)[5]>(*c.keyType);
    if (head->cType == FourCharCode(key)) {
      if (keySeed == 0) keySeed = p.descSeed;
      // Frames passed through in the stored codec share one description, so the seed must not
      // change between them, even with rebuilt frames in between.
      EXPECT_EQ(p.descSeed, keySeed) << "same description, same seed";
    } else {
      EXPECT_EQ(head->cType, FourCharCode("raw "));
      // A rebuilt frame has another description than the key frames, and a caller that watches
      // only the seed has to notice the change.
      EXPECT_NE(p.descSeed, keySeed);
      ++rebuilt;
    }
    // Clears the picture of the frame before, so that a decompression that draws nothing or only a
    // part cannot pass on old pixels.
    std::memset(ops::GetPixelMapBase(pm), 0, std::size_t(lumora::RowBytesOf(**pm)) * kHeight);
    ASSERT_EQ(ops::DecompressImageInto(p.dataPtr, p.desc, pm, nullptr, &bounds, 0, nullptr), 0);
    const auto* ours = reinterpret_cast<const std::uint8_t*>(ops::GetPixelMapBase(pm));
    int worst = 0;
    // The two pictures have different row strides: the pixel map's rows may be padded, so its own
    // row bytes are used, while ffmpeg's rows are packed at 640 bytes.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth * 4; ++x)
        worst = std::max(worst, std::abs(int(ours[y * lumora::RowBytesOf(**pm) + x]) -
                                         int(expected[std::size_t(i)][y * kWidth * 4 + x])));
    // A difference of 1 in a byte is allowed for rounding between two decoding paths; the largest
    // difference over the whole frame is what counts.
    EXPECT_LE(worst, 1) << c.name;
  }
  // Checked in both directions: the mpeg4 case must rebuild something, and the jpeg and png cases
  // must pass every frame through untouched.
  EXPECT_EQ(rebuilt > 0, c.differenceFrames);
  lumora::MovieExportGetDataParams p{};
  // The end is exclusive. Frame 5 is the last, so 6 x step is already past it, and a time far
  // beyond gets the same answer.
  EXPECT_EQ(procs.Get(kFrames * step, &p), lumora::kEOFErr);
  EXPECT_EQ(procs.Get(100 * kFrames * step, &p), lumora::kEOFErr);
  ops::DisposeOffscreen(world);
}

// With -g 3 a key frame comes at least every third frame, and -bf 0 leaves out B-frames, so the
// frames between keys depend only on earlier ones. The lambda's result becomes part of the test
// name, so case names have to stay alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Codecs, FrameDelivery,
    ::testing::Values(DeliveryCase{"mjpeg", {"-c:v", "mjpeg", "-q:v", "4"}, "jpeg", false},
                      DeliveryCase{"png", {"-c:v", "png"}, "png ", false},
                      DeliveryCase{
                          "mpeg4", {"-c:v", "mpeg4", "-bf", "0", "-g", "3"}, "mp4v", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares a source over part of a movie with one over the whole of it.
TEST_F(MovieExporter, TimesCountFromTheStartGivenAndEndWithItsDuration) {
  testing_support::TempDir dir;
  FfmpegMovie movie;
  std::string why;
  if (!movie.Make(dir / "m.mov", {"-c:v", "png"}, &why)) GTEST_SKIP() << why;
  // The start and duration handed to Make count in the movie's time scale, while the times asked
  // of the data procedure count in procs.scale. With a movie scale of 600, both start and duration
  // come to 120.
  const lumora::TimeScale movieScale = ops::GetMovieTimeScaleValue(movie.movie());
  SourceProcs procs;
  // Frames 2 and 3 only.
  ASSERT_EQ(procs.Make(ci_, movie.movie(), 2 * movieScale / kFps, 2 * movieScale / kFps), 0);
  const lumora::TimeValue step = procs.scale / kFps;
  lumora::MovieExportGetDataParams first{}, whole{};
  ASSERT_EQ(procs.Get(0, &first), 0);
  // Copied at once, so the comparison does not depend on how long the source keeps its buffer.
  const std::vector<std::uint8_t> bytes(first.dataPtr, first.dataPtr + first.dataSize);
  SourceProcs all;
  ASSERT_EQ(all.Make(ci_, movie.movie(), 0, ops::GetMovieDurationValue(movie.movie())), 0);
  // Time 0 of the shorter source is the movie's frame 2, so the whole source has to be asked at 2
  // x step for the same bytes.
  ASSERT_EQ(all.Get(2 * step, &whole), 0);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(whole.dataPtr, whole.dataPtr + whole.dataSize));
  lumora::MovieExportGetDataParams p{};
  EXPECT_EQ(procs.Get(step, &p), 0);
  // The movie does have a frame 4, but this source covers only two frames, so its own duration
  // ends it.
  EXPECT_EQ(procs.Get(2 * step, &p), lumora::kEOFErr);
}

// The procedures are made before any settings exist and are asked again after GiveSettings, so the
// property procedure has to look up the exporter's current settings at each request, not a copy
// taken in Make.
TEST_F(MovieExporter, PropertiesAnswerTheSettingsGivenAlsoAfterTheProceduresWereMade) {
  testing_support::TempDir dir;
  FfmpegMovie movie;
  std::string why;
  if (!movie.Make(dir / "m.mov", {"-c:v", "png"}, &why)) GTEST_SKIP() << why;
  SourceProcs procs;
  ASSERT_EQ(procs.Make(ci_, movie.movie(), 0, ops::GetMovieDurationValue(movie.movie())), 0);

  lumora::Fixed width = 0, height = 0;
  EXPECT_EQ(procs.Ask(lumora::kSourceWidthProperty, &width), 0);
  EXPECT_EQ(procs.Ask(lumora::kSourceHeightProperty, &height), 0);
  // Sizes are answered as 16.16 fixed point numbers, so a width of 160 is 160 x 65536 = 10485760.
  EXPECT_EQ(width, kWidth << 16);
  EXPECT_EQ(height, kHeight << 16);
  // Without settings the compression properties are refused, which tells the
  // caller to pass the frames through.
  lumora::SpatialSettings spatial{};
  lumora::TemporalSettings temporal{};
  lumora::DataRateSettings rate{};
  lumora::Handle cdec = nullptr;
  EXPECT_EQ(procs.Ask(lumora::kSourceSpatialProperty, &spatial),
            lumora::kSourcePropertyUnavailableErr);
  EXPECT_EQ(procs.Ask(lumora::kSourceTemporalProperty, &temporal),
            lumora::kSourcePropertyUnavailableErr);
  EXPECT_EQ(procs.Ask(lumora::kSourceDataRateProperty, &rate),
            lumora::kSourcePropertyUnavailableErr);
  EXPECT_EQ(procs.Ask(lumora::kSourceCodecSettingsProperty, &cdec),
            lumora::kSourcePropertyUnavailableErr);

  // The values differ between neighbouring fields, so a field that is swapped or written at the
  // wrong offset shows up below.
  const lumora::SpatialSettings wantSpatial{FourCharCode("jpeg"), 0, 24, 0x300};
  const lumora::TemporalSettings wantTemporal{0x200, 15 << 16, 5};
  const lumora::DataRateSettings wantRate{50000, 66, 0x100, 0x80};
  const std::vector<std::uint8_t> wantCdec{1, 2, 3, 4, 5};
  GiveSettings(wantSpatial, wantTemporal, wantRate, wantCdec);
  ASSERT_EQ(procs.Ask(lumora::kSourceSpatialProperty, &spatial), 0);
  // EXPECT_EQ takes its arguments by reference. The unary plus hands it a temporary value in place
  // of the field itself, which is needed wherever a record is packed.
  EXPECT_EQ(+spatial.codecType, +wantSpatial.codecType);
  EXPECT_EQ(+spatial.depth, +wantSpatial.depth);
  EXPECT_EQ(+spatial.spatialQuality, +wantSpatial.spatialQuality);
  ASSERT_EQ(procs.Ask(lumora::kSourceTemporalProperty, &temporal), 0);
  EXPECT_EQ(+temporal.temporalQuality, +wantTemporal.temporalQuality);
  EXPECT_EQ(+temporal.frameRate, +wantTemporal.frameRate);
  EXPECT_EQ(+temporal.keyFrameRate, +wantTemporal.keyFrameRate);
  ASSERT_EQ(procs.Ask(lumora::kSourceDataRateProperty, &rate), 0);
  EXPECT_EQ(+rate.dataRate, +wantRate.dataRate);
  EXPECT_EQ(+rate.frameDuration, +wantRate.frameDuration);
  EXPECT_EQ(+rate.minSpatialQuality, +wantRate.minSpatialQuality);
  EXPECT_EQ(+rate.minTemporalQuality, +wantRate.minTemporalQuality);
  ASSERT_EQ(procs.Ask(lumora::kSourceCodecSettingsProperty, &cdec), 0);
  ASSERT_NE(cdec, nullptr);
  // The codec settings come back as a handle that the caller owns; its size has to be exactly the
  // five bytes given, and it is disposed on the next line.
  EXPECT_EQ(std::vector<std::uint8_t>(*cdec, *cdec + ops::GetHandleBlockSize(cdec)), wantCdec);
  ops::DisposeHandleBlock(cdec);
  // An unknown property gets the same answer as a known one that has no value yet, so callers need
  // to handle only one case.
  EXPECT_EQ(procs.Ask(FourCharCode("zzzz"), &width), lumora::kSourcePropertyUnavailableErr);
  EXPECT_EQ(procs.Ask(lumora::kSourceWidthProperty, static_cast<lumora::Fixed*>(nullptr)),
            lumora::kParamErr);

  // GetSettings gives back what was set.
  lumora::AtomContainer back = nullptr;
  ASSERT_EQ(Call(ci_, lumora::kMovieExportGetSettingsSelect, {ToWord(&back)}), 0);
  // FindChildAtom gives 0 when there is no such atom, so this asks only that the video settings
  // sit at the top level of the container.
  EXPECT_NE(ops::FindChildAtom(back, lumora::kParentIsContainer, FourCharCode("vide"), 1, 0), 0);
  ops::DisposeAtomContainer(back);
}

// Counts live memory blocks around the life of a source, then uses its procedures after the source
// is gone.
TEST_F(MovieExporter, DisposeSourceProcsReleasesEverythingAndStaleProceduresAreRefused) {
  testing_support::TempDir dir;
  FfmpegMovie movie;
  std::string why;
  if (!movie.Make(dir / "m.mov", {"-c:v", "mpeg4", "-bf", "0", "-g", "3"}, &why))
    GTEST_SKIP() << why;
  // Given before the count is taken, so whatever the settings occupy is already in the baseline.
  GiveSettings({FourCharCode("SVQ1"), 0, 0, 0x200}, {0x200, 0, 100}, {0, 0, 0, 0}, {9});
  const lumora::BlockSize before = ops::CountLiveBlocks();
  SourceProcs procs;
  ASSERT_EQ(procs.Make(ci_, movie.movie(), 0, ops::GetMovieDurationValue(movie.movie())), 0);
  lumora::MovieExportGetDataParams p{};
  // Asks for every frame of a movie with difference frames, so that the buffers used for
  // rebuilding exist by the time the source is disposed.
  for (int i = 0; i < kFrames; ++i) ASSERT_EQ(procs.Get(i * procs.scale / kFps, &p), 0);
  lumora::Handle cdec = nullptr;
  ASSERT_EQ(procs.Ask(lumora::kSourceCodecSettingsProperty, &cdec), 0);
  // The answered handle is the caller's own. Left alive, it would raise the block count checked
  // below.
  ops::DisposeHandleBlock(cdec);
  const Word stale = procs.refCon;
  ASSERT_EQ(procs.Dispose(), 0);
  EXPECT_EQ(ops::CountLiveBlocks(), before);
  // Dispose cleared the field, so the old value is put back to reach the procedures with a refCon
  // that no longer names a source.
  procs.refCon = stale;
  EXPECT_EQ(procs.Get(0, &p), lumora::kParamErr);
  lumora::Fixed width = 0;
  EXPECT_EQ(procs.Ask(lumora::kSourceWidthProperty, &width), lumora::kParamErr);
  // A second disposal is an error, not a second release. It also clears refCon, so the destructor
  // does nothing more.
  EXPECT_EQ(procs.Dispose(), lumora::kParamErr);

  // Sources still open when the exporter closes go with it.
  SourceProcs left;
  ASSERT_EQ(left.Make(ci_, movie.movie(), 0, ops::GetMovieDurationValue(movie.movie())), 0);
  ASSERT_EQ(left.Get(procs.scale / kFps, &p), 0);
  ASSERT_EQ(ops::CloseComponentInstance(ci_), 0);
  // Keeps TearDown from closing the same instance again.
  ci_ = nullptr;
  // The baseline was taken while the exporter held its settings, so an equal count after closing
  // also relies on those settings not being counted as live blocks.
  EXPECT_EQ(ops::CountLiveBlocks(), before);
  EXPECT_EQ(left.Get(0, &p), lumora::kParamErr);
  // The exporter is closed, so the destructor must not send it a dispose request.
  left.refCon = 0;
}

// Each request is wrong in one way, so the error code can be traced to that one argument.
TEST_F(MovieExporter, RefusesBadSourcesAndRecords) {
  testing_support::TempDir dir;
  FfmpegMovie movie, other;
  std::string why;
  if (!movie.Make(dir / "m.mov", {"-c:v", "png"}, &why) ||
      !other.Make(dir / "o.mov", {"-c:v", "png"}, &why))
    GTEST_SKIP() << why;
  const lumora::TimeValue duration = ops::GetMovieDurationValue(movie.movie());
  {
    SourceProcs p;
    EXPECT_EQ(p.Make(ci_, movie.movie(), 0, duration, nullptr, FourCharCode("soun")),
              lumora::kParamErr);
    EXPECT_EQ(p.Make(ci_, movie.movie(), -1, duration), lumora::kParamErr);
    EXPECT_EQ(p.Make(ci_, nullptr, 0, duration), lumora::kParamErr);
    // A real track, but of another movie: the exporter has to check that the track belongs to the
    // movie given.
    lumora::Track foreign = ops::GetIndexedMovieTrack(other.movie(), 1);
    EXPECT_EQ(p.Make(ci_, movie.movie(), 0, duration, foreign), lumora::kParamErr);
    // None of the failed calls may leave a refCon behind, which also means that the destructor has
    // nothing to dispose.
    EXPECT_EQ(p.refCon, 0u);
  }
  {
    lumora::Movie empty = ops::NewEmptyMovie(0);
    SourceProcs p;
    // The arguments themselves are valid here and the movie simply has no video track, so the
    // error is a different one.
    EXPECT_EQ(p.Make(ci_, empty, 0, 0), lumora::kInvalidTrackErr);
    ops::DisposeMovieObject(empty);
  }
  SourceProcs procs;
  ASSERT_EQ(procs.Make(ci_, movie.movie(), 0, duration), 0);
  lumora::MovieExportGetDataParams p{};
  p.recordSize = 56;  // the 32-bit record's size: not this record
  EXPECT_EQ(lumora::CallSourceDataProc(procs.data, procs.refCon, &p), lumora::kParamErr);
  EXPECT_EQ(lumora::CallSourceDataProc(procs.data, procs.refCon, nullptr), lumora::kParamErr);
  // Get clears the record and sets the proper size again, so only the negative time is wrong.
  EXPECT_EQ(procs.Get(-5, &p), lumora::kParamErr);
  // A number that no Make handed out is refused in the same way as a stale refCon.
  EXPECT_EQ(lumora::CallSourceDataProc(procs.data, 12345, &p), lumora::kParamErr);
}

// Answers 0 to every request, which is enough for the plug-in to be opened; it offers no strings
// of its own.
lumora::ComponentResult StubEntry(lumora::ComponentParameters*, Word) {
  return 0;
}

// Asks for the same list and item on two exporters that differ in their manufacturer code, and
// gets a different name for each.
TEST(HostStringLists, ShortTypeNamesOfExportersComeFromTheHost) {
  ASSERT_TRUE(lumora::platform::exporter::MovieExporterRegistered());
  // A plug-in exporter registered without string lists of its own.
  lumora::platform::components::ComponentRecord r;
  r.description = {FourCharCode("spit"), FourCharCode("MooV"), FourCharCode("vrob"), 0, 0};
  r.entry = &StubEntry;
  lumora::Component plugin = lumora::platform::components::RegisterComponent(r);
  lumora::ComponentInstance ci = nullptr;
  ASSERT_EQ(ops::OpenComponentInstance(plugin, &ci), 0);
  // The string comes back with its length in the first byte and the characters after it, so 256
  // bytes hold the longest possible one of 255.
  std::uint8_t text[256] = {};
  ASSERT_EQ(ops::GetComponentStringItem(ci, text, -19174, 11), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "VR Object Movie");
  // The neighbouring item and the neighbouring list are not found, so the host fills in only what
  // it has a name for and does not answer every request.
  EXPECT_EQ(ops::GetComponentStringItem(ci, text, -19174, 10), lumora::kResNotFoundErr);
  EXPECT_EQ(ops::GetComponentStringItem(ci, text, -19175, 11), lumora::kResNotFoundErr);
  ops::CloseComponentInstance(ci);

  // With a flags mask of 0 the flags play no part, and the search goes by the three codes alone.
  const lumora::ComponentDescription host{FourCharCode("spit"), FourCharCode("MooV"),
                                          FourCharCode("crvt"), 0, 0};
  lumora::Component exporter = ops::FindComponentMatching(nullptr, &host);
  ASSERT_EQ(ops::OpenComponentInstance(exporter, &ci), 0);
  ASSERT_EQ(ops::GetComponentStringItem(ci, text, -19174, 11), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Lumora Movie");
  ops::CloseComponentInstance(ci);
}

}  // namespace
