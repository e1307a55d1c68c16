// The flatten's clean-up and its reserve retry: a movie resource that needs
// more than the first reserve is written again into a larger one with no
// stale headers left; cancelling through the progress procedure, a movie
// that is refused and a failing write leave no output file and the source
// as it was.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "flatten_check.h"
#include "flattener/flatten_routines.h"
#include "flattener/panorama_v2_flatten.h"
#include "host/host_ops.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace flatten_test {
namespace {

namespace host = vrx::host;
using lumora::FourCharCode;

std::int64_t SerialisedSize(lumora::Movie movie) {
  lumora::Handle h = host::NewHandleBlock(0);
  EXPECT_EQ(host::WriteMovieToHandle(movie, h), 0);
  const std::int64_t size = host::GetHandleBlockSize(h);
  host::DisposeHandleBlock(h);
  return size;
}

bool Contains(const Bytes& bytes, std::size_t from, std::size_t to, const Bytes& pattern) {
  for (std::size_t at = from; at + pattern.size() <= to && at + pattern.size() <= bytes.size();
       ++at)
    if (std::equal(pattern.begin(), pattern.end(), bytes.begin() + long(at))) return true;
  return false;
}

struct ReserveCase {
  const char* name;
  int tilesX, tilesY, tileSize;
  bool preview;
  bool retries;
  // A text track of that many bytes, copied after the VR samples (more
  // than the reserve grows by, so that the first try's copy would outlast
  // the larger sample area).
  std::size_t textBytes = 0;
};

void PrintTo(const ReserveCase& c, std::ostream* out) {
  *out << c.name;
}

// Tiles out of time order each need a chunk entry of their own, so a movie
// of many small tiles outgrows one and a half times its source's resource.
const ReserveCase kReserveCases[] = {
    {"FewTilesFit", 4, 2, 64, false, false},
    {"FewTilesWithPreviewFit", 4, 2, 64, true, false},
    {"ManySmallTilesRetry", 24, 12, 16, false, true},
    {"ManySmallTilesWithPreviewRetry", 24, 12, 16, true, true},
    {"ManySmallTilesWithTextRetry", 24, 12, 16, false, true, 30000},
};

class FlattenReserve : public testing::TestWithParam<ReserveCase> {};

TEST_P(FlattenReserve, GrowsByHalfWhenTheMovieResourceDoesNotFitAndLeavesNoStaleHeaders) {
  const ReserveCase& c = GetParam();
  testing_support::TempDir dir;
  PanoramaOptions o;
  o.tilesX = c.tilesX;
  o.tilesY = c.tilesY;
  o.tileWidth = o.tileHeight = c.tileSize;
  o.tilesInOneRun = true;
  o.text = c.textBytes > 0;
  o.longLine = c.textBytes;
  const PanoramaFixture fixture = MakePanorama(dir.path().string(), o);
  ASSERT_FALSE(fixture.path.empty());
  const std::string out = dir / "flat.mov";
  const vrx::flattener::PreviewSettings preview = DefaultPreview();
  std::int64_t first = 0;
  std::int32_t reserve = 0, retries = 0;
  {
    OpenedMovie movie(fixture.path);
    const std::int64_t source = SerialisedSize(movie.movie);
    first = source + source / 2;
    vrx::flattener::PanoramaV2Flatten flatten(movie.movie, SpecFor(out),
                                              c.preview ? &preview : nullptr, nullptr, 0);
    ASSERT_EQ(flatten.Run(), 0);
    reserve = flatten.Reserve();
    retries = flatten.RetryCount();
  }
  const Flattened f = ReadFlattened(out);
  ASSERT_TRUE(f.layout.ok) << f.layout.error;
  ASSERT_TRUE(f.reserve.ok) << "exactly moov, free and an open mdat";
  EXPECT_EQ(f.reserve.reserve, std::uint64_t(reserve));
  EXPECT_EQ(ProbeStatus(out), 0);
  // The 'free' atom holds one word repeated; the 0 to 3 bytes short of a
  // whole word before the 'mdat' header are not written.
  const std::size_t fillStart = std::size_t(f.reserve.movieEnd) + 8;
  const std::size_t fillEnd = fillStart + 4 * ((std::size_t(reserve) - fillStart - 8) / 4);
  for (std::size_t at = fillStart; at < fillEnd; at += 4)
    ASSERT_EQ(BigEndian32(&f.bytes[at]), BigEndian32(&f.bytes[fillStart])) << at;
  for (std::size_t at = fillEnd; at < std::size_t(reserve) - 8; ++at) EXPECT_EQ(f.bytes[at], 0);
  if (!c.retries) {
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(reserve, first);
    EXPECT_LE(f.reserve.movieEnd + 16, std::uint64_t(first));
    return;
  }
  // Needed more than the first reserve; one growth by half was enough.
  EXPECT_GT(f.reserve.movieEnd + 16, std::uint64_t(first));
  EXPECT_EQ(retries, 1);
  EXPECT_EQ(reserve, first + first / 2);
  const Bytes mdatHeader{0, 0, 0, 0, 'm', 'd', 'a', 't'};
  EXPECT_FALSE(Contains(f.bytes, 0, std::size_t(reserve - 8), mdatHeader));
  EXPECT_FALSE(Contains(f.bytes, std::size_t(f.reserve.movieEnd) + 8, std::size_t(reserve),
                        {'f', 'r', 'e', 'e'}));
  // What the first try appended for the copied tracks is gone: the file
  // ends with the last sample of any track.
  std::uint64_t end = 0;
  for (const TrackLayout& t : f.layout.tracks)
    for (const SampleSpan& s : t.samples) end = std::max(end, s.offset + s.size);
  EXPECT_EQ(f.bytes.size(), end);
  ASSERT_TRUE(f.image);
  for (std::size_t i = 0; i < fixture.tiles.size(); ++i) {
    const SampleSpan s = f.image->samples.at(i);
    EXPECT_TRUE(std::equal(fixture.tiles[i].begin(), fixture.tiles[i].end(),
                           f.bytes.begin() + long(s.offset)));
  }
}

INSTANTIATE_TEST_SUITE_P(Reserves, FlattenReserve, testing::ValuesIn(kReserveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Progress: records every call and answers as told.
struct Progress {
  std::vector<std::pair<std::int16_t, lumora::Fixed>> calls;
  int cancelAt = -1;  // index of the call that answers -128
  lumora::OSErr closeAnswer = 0;
  static lumora::OSErr Proc(lumora::Movie, std::int16_t message, std::int16_t operation,
                            lumora::Fixed fraction, lumora::Word refCon) {
    auto* self = reinterpret_cast<Progress*>(refCon);
    EXPECT_EQ(operation, 1);
    self->calls.emplace_back(message, fraction);
    if (message == 2) return self->closeAnswer;
    return int(self->calls.size()) - 1 == self->cancelAt ? lumora::OSErr(-128) : lumora::OSErr(0);
  }
};

lumora::OSErr Flatten(const std::string& in, const std::string& out,
                      const vrx::flattener::PreviewSettings* preview, Progress* progress) {
  OpenedMovie movie(in);
  const lumora::FileSpec spec = SpecFor(out);
  return vrx::flattener::FlattenPanoramaV2(
      movie.movie, &spec, preview,
      progress ? reinterpret_cast<lumora::ProcAddress>(&Progress::Proc) : nullptr,
      reinterpret_cast<lumora::Word>(progress));
}

TEST(FlattenProgress, StagesOfTwelveThenOneStepPerSampleFromHalfway) {
  testing_support::TempDir dir;
  const PanoramaFixture fixture = MakePanorama(dir.path().string(), {});
  Progress progress;
  progress.closeAnswer = -128;  // ignored: the file stays and the result is 0
  const std::string out = dir / "flat.mov";
  ASSERT_EQ(Flatten(fixture.path, out, nullptr, &progress), 0);
  EXPECT_TRUE(std::filesystem::exists(out));
  // open, 6 stages, world + node + 8 tiles, close
  const int samples = 2 + fixture.tileCount();
  ASSERT_EQ(progress.calls.size(), std::size_t(1 + 6 + samples + 1));
  EXPECT_EQ(progress.calls.front(), std::make_pair(std::int16_t(0), lumora::Fixed(0)));
  for (int k = 1; k <= 6; ++k)
    EXPECT_EQ(progress.calls[std::size_t(k)],
              std::make_pair(std::int16_t(1), host::MakeFixedRatio(k, 12)));
  for (int i = 0; i < samples; ++i)
    EXPECT_EQ(progress.calls[std::size_t(7 + i)],
              std::make_pair(std::int16_t(1), host::MakeFixedRatio(samples / 2 + i + 1, samples)));
  EXPECT_EQ(progress.calls.back(), std::make_pair(std::int16_t(2), lumora::Fixed(0x10000)));
}

TEST(FlattenProgress, ACancelAtAnyPointLeavesNoOutputAndTheSourceAsItWas) {
  testing_support::TempDir dir;
  PanoramaOptions o;
  o.text = true;
  const PanoramaFixture fixture = MakePanorama(dir.path().string(), o);
  const Bytes before = ReadAll(fixture.path);
  const vrx::flattener::PreviewSettings preview = DefaultPreview();
  // open, the first stage, the last stage, the first and the last sample
  for (int at : {0, 1, 6, 7, 7 + 2 + 8 + 1 - 1}) {
    SCOPED_TRACE(at);
    Progress progress;
    progress.cancelAt = at;
    const std::string out = dir / "flat.mov";
    EXPECT_EQ(Flatten(fixture.path, out, &preview, &progress), -128);
    EXPECT_EQ(int(progress.calls.size()), at + 1) << "nothing is reported after the cancel";
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  EXPECT_EQ(ReadAll(fixture.path), before);
}

struct RefusalCase {
  const char* name;
  void (*damage)(PanoramaOptions&);
  lumora::OSErr expected;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

const RefusalCase kRefusals[] = {
    {"NoPanoramaTrack", [](PanoramaOptions& o) { o.nodeTrack = false; }, -2010},
    {"NoPanoramaRecord", [](PanoramaOptions& o) { o.panoramaRecord = false; },
     lumora::kAtomNotFoundErr},
    {"ImageReferenceToNothing", [](PanoramaOptions& o) { o.imageTrackRef = 5; }, -2010},
    {"NoTileGridForThePreview", [](PanoramaOptions& o) { o.zeroTileGrid = true; },
     lumora::kMalformedMovieErr},
};

class FlattenRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(FlattenRefusal, AnswersTheCodeAndWritesNothing) {
  testing_support::TempDir dir;
  PanoramaOptions o;
  GetParam().damage(o);
  const PanoramaFixture fixture = MakePanorama(dir.path().string(), o);
  const Bytes before = ReadAll(fixture.path);
  const vrx::flattener::PreviewSettings preview = DefaultPreview();
  const std::string out = dir / "flat.mov";
  EXPECT_EQ(Flatten(fixture.path, out, &preview, nullptr), GetParam().expected);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(ReadAll(fixture.path), before);
}

INSTANTIATE_TEST_SUITE_P(Movies, FlattenRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlattenRefusalOfTheOutput, TheSourceMovieFileItselfIsRefusedAndKept) {
  testing_support::TempDir dir;
  const PanoramaFixture fixture = MakePanorama(dir.path().string(), {});
  const Bytes before = ReadAll(fixture.path);
  EXPECT_EQ(Flatten(fixture.path, fixture.path, nullptr, nullptr), lumora::kParamErr);
  EXPECT_EQ(ReadAll(fixture.path), before);
}

TEST(FlattenRefusalOfTheOutput, AZeroTileGridWithoutPreviewKeepsTheTilesInTimeOrder) {
  testing_support::TempDir dir;
  PanoramaOptions o;
  o.zeroTileGrid = true;
  const PanoramaFixture fixture = MakePanorama(dir.path().string(), o);
  const std::string out = dir / "flat.mov";
  ASSERT_EQ(Flatten(fixture.path, out, nullptr, nullptr), 0);
  const Flattened f = ReadFlattened(out);
  ASSERT_TRUE(f.image);
  for (std::size_t i = 1; i < f.image->samples.size(); ++i)
    EXPECT_EQ(f.image->samples[i].offset,
              f.image->samples[i - 1].offset + f.image->samples[i - 1].size);
}

// A failing write: the child runs the flatten under the platform's fault
// hook, the parent looks at what it left.
TEST(FlattenFaultChild, FlattenUnderTheFaultHook) {
  const char* in = std::getenv("FLATTEN_CHILD_IN");
  const char* out = std::getenv("FLATTEN_CHILD_OUT");
  if (!in || !out) GTEST_SKIP() << "run by FlattenFault only";
  const vrx::flattener::PreviewSettings preview = DefaultPreview();
  std::printf("result=%d\n", Flatten(in, out, &preview, nullptr));
}

std::string SelfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

TEST(FlattenFault, AFailingWriteLeavesNoOutputAndTheSourceAsItWas) {
  testing_support::TempDir dir;
  PanoramaOptions o;
  o.text = true;
  o.hotspots = true;
  const PanoramaFixture fixture = MakePanorama(dir.path().string(), o);
  const Bytes before = ReadAll(fixture.path);
  const std::string out = dir / "flat.mov";
  // The platform's writes of the movie resource, of the headers, of the
  // first and of later samples and of the copied text.
  for (int n : {1, 2, 3, 4, 8, 12, 20}) {
    SCOPED_TRACE(n);
    auto r = testing_support::Run({SelfPath(), "--gtest_filter=FlattenFaultChild.*"},
                                  {"LUMORA_FAULT=write:" + std::to_string(n),
                                   "FLATTEN_CHILD_IN=" + fixture.path, "FLATTEN_CHILD_OUT=" + out});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto at = r.out.find("result=");
    ASSERT_NE(at, std::string::npos) << r.out;
    const int result = std::atoi(r.out.c_str() + at + 7);
    EXPECT_NE(result, 0);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  EXPECT_EQ(ReadAll(fixture.path), before);
  // Without the fault the same flatten succeeds.
  auto r = testing_support::Run({SelfPath(), "--gtest_filter=FlattenFaultChild.*"},
                                {"FLATTEN_CHILD_IN=" + fixture.path, "FLATTEN_CHILD_OUT=" + out});
  EXPECT_NE(r.out.find("result=0"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(out));
}

// Failures to create or open the output, and to open the source: whatever
// fails, no output file remains (an output that was created but could not be
// opened used to stay behind, empty).
TEST(FlattenFault, AFailingOpenOrCreateLeavesNoOutput) {
  testing_support::TempDir dir;
  const PanoramaFixture fixture = MakePanorama(dir.path().string(), PanoramaOptions{});
  const std::string out = dir / "flat.mov";
  int failures = 0;
  for (const char* fault : {"open:1", "open:2", "open:3", "open:4", "create:1", "create:2"}) {
    SCOPED_TRACE(fault);
    auto r = testing_support::Run({SelfPath(), "--gtest_filter=FlattenFaultChild.*"},
                                  {std::string("LUMORA_FAULT=") + fault,
                                   "FLATTEN_CHILD_IN=" + fixture.path, "FLATTEN_CHILD_OUT=" + out});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto at = r.out.find("result=");
    ASSERT_NE(at, std::string::npos) << r.out;
    if (std::atoi(r.out.c_str() + at + 7) == 0) {
      std::filesystem::remove(out);
      continue;
    }
    ++failures;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace flatten_test
