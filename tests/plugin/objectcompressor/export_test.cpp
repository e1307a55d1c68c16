// The Object Compressor's export: sources, the stored frames and the runs of
// samples that show each view, decoded back through the platform, and the
// refusals and cancels that must leave no file.
#include <gtest/gtest.h>
#include <lumora/component_call.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <cstring>
#include <string>

#include "compressor_fixtures.h"
#include "host/host_ops.h"
#include "objectcompressor/block_plan.h"
#include "objectcompressor/object_compressor_settings.h"
#include "support/temp_dir.h"

namespace compressor_test {
namespace {

namespace host = vrx::host;
namespace oc = vrx::objectcompressor;
using lumora::FourCharCode;
using lumora::ToWord;

// Lowest PSNR (dB) of a view decoded from its first sample against the
// source view, at the default quality 0x200: SVQ1 on the synthetic views
// gives 28 to 36 dB; a wrong or drifting frame falls below 15.
constexpr double kPsnrFloor = 26.0;

// Gives the source cases a procedure address that is not null; its result plays no part in what
// they check.
lumora::OSErr DummyProc(lumora::Word, std::int32_t, lumora::OSType, void*) {
  return 0;
}

TEST(ObjectCompressorSources, AddSourceTakesOnlyCompleteVideoSources) {
  CompressorInstance c;
  const auto proc = reinterpret_cast<lumora::ProcAddress>(&DummyProc);
  // The refused rows each spoil one argument of the accepted video call, so a failure points at
  // the check for that argument.
  const struct {
    const char* name;
    lumora::OSType type;
    lumora::TimeScale scale;
    lumora::ProcAddress property, data;
    lumora::ComponentResult result;
  } cases[] = {
      {"sound track", FourCharCode("soun"), 600, proc, proc, lumora::kParamErr},
      {"no type", 0, 600, proc, proc, lumora::kParamErr},
      {"no time scale", FourCharCode("vide"), 0, proc, proc, lumora::kParamErr},
      {"no property procedure", FourCharCode("vide"), 600, nullptr, proc, lumora::kParamErr},
      {"no data procedure", FourCharCode("vide"), 600, proc, nullptr, lumora::kParamErr},
      {"video", FourCharCode("vide"), 600, proc, proc, 0},
      {"more video", FourCharCode("vide"), 600, proc, proc, 0},
  };
  // Ids count accepted sources from 1. The increment sits inside the check for accepted rows, so
  // the five refusals use up no number and the two video rows expect 1 and 2.
  std::int32_t expectedId = 1;
  for (const auto& k : cases) {
    std::int32_t id = -1;
    EXPECT_EQ(c.Call(lumora::kMovieExportAddDataSourceSelect,
                     {ToWord(k.type), ToWord(k.scale), ToWord(&id), ToWord(k.property),
                      ToWord(k.data), lumora::Word(0)}),
              k.result)
        << k.name;
    if (k.result == 0) {
      EXPECT_EQ(id, expectedId++) << k.name;
    }
  }
  EXPECT_EQ(c.Storage().sourceCount, 2);
}

TEST(ObjectCompressorSources, ExportFromSourcesNeedsAReferenceAndASource) {
  testing_support::TempDir dir;
  const lumora::FileSpec out = SpecFor(dir / "out.mov");
  lumora::Handle ref = nullptr;
  // The reference names a file that does not exist yet, so the check at the end can tell whether
  // the export created it.
  ASSERT_EQ(host::MakeAliasDataReference(&out, &ref, 1), 0);
  CompressorInstance c;
  EXPECT_EQ(c.Call(lumora::kMovieExportFromProceduresSelect,
                   {lumora::Word(0), ToWord(FourCharCode("alis"))}),
            lumora::kParamErr);
  EXPECT_EQ(c.Call(lumora::kMovieExportFromProceduresSelect, {ToWord(ref), lumora::Word(0)}),
            lumora::kParamErr);
  // With both arguments given but no source added, the call answers 0 and still writes no file. A
  // refusal is therefore told by the result, and an export with nothing to do by the missing file.
  EXPECT_EQ(
      c.Call(lumora::kMovieExportFromProceduresSelect, {ToWord(ref), ToWord(FourCharCode("alis"))}),
      0);
  EXPECT_FALSE(Exists(dir / "out.mov"));
  host::DisposeHandleBlock(ref);
}

struct Grid {
  const char* name;
  int columns, rows, states;
};

// The second parameter is the block edge in views, not the index that is stored in the settings.
class ViewsDecode : public ::testing::TestWithParam<std::tuple<Grid, int>> {};

// Every view, decoded from its run's first sample on a fresh sequence, is
// within the floor of the source view, after at most blockIndex samples.
TEST_P(ViewsDecode, EachViewFromItsFirstSample) {
  const auto [grid, edge] = GetParam();
  testing_support::TempDir dir;
  MakeObjectMovie(dir / "in.mov",
                  {"--columns", std::to_string(grid.columns), "--rows", std::to_string(grid.rows),
                   "--states", std::to_string(grid.states)});
  OpenMovie source(dir / "in.mov");
  CompressorInstance c;
  // The setting holds an index from which the edge follows as 2 * index - 1, so edges 1, 3, 5 and
  // 7 become 1, 2, 3 and 4. The index is also the longest chain of samples a view may need,
  // counting from the block's centre outwards.
  const std::int32_t blockIndex = (edge + 1) / 2;
  lumora::AtomContainer settings = ContainerWith({{oc::kBlockSizeAtom, std::uint32_t(blockIndex)}});
  ASSERT_EQ(c.SetSettings(settings), 0);
  host::DisposeAtomContainer(settings);
  ASSERT_EQ(c.ExportToFile(SpecFor(dir / "out.mov"), source.movie), 0);
  EXPECT_EQ(c.Storage().plan.dataOffset[0], 16) << "the first frame follows the 16-byte header";
  // The image track of these movies is disabled, so the movie has no step
  // track whose frame rate could be measured: views are asked for at their
  // view duration instead of at a division by a frame rate of 0.
  EXPECT_EQ(c.Storage().frameRate, 0);

  OpenMovie output(dir / "out.mov");
  lumora::Track in = ImageTrack(source.movie), out = ImageTrack(output.movie);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  const int views = grid.columns * grid.rows * grid.states;
  // The views share the source media's duration equally, so view v covers v * viewDuration up to,
  // but not including, the start of view v + 1.
  const lumora::TimeValue viewDuration =
      host::GetMediaDurationValue(host::GetTrackMediaOf(in)) / views;
  // In the output a view's run is split into blockIndex samples of whole units, and the integer
  // division drops what does not fit. A view of 60 units keeps 60 for indexes 1 to 4, while 50
  // units at index 4 would become 4 samples of 12, a run of 48. Using viewDuration for the output
  // would then drift further with each view.
  const lumora::TimeValue run = viewDuration / blockIndex * blockIndex;
  for (int v = 0; v < views; ++v) {
    // Both sides go through the same decoder, so the comparison measures the export and not a
    // difference between two decoding paths.
    const Frame want = DecodeMediaRange(in, v * viewDuration, (v + 1) * viewDuration);
    const Frame got = DecodeMediaRange(out, v * run, (v + 1) * run);
    EXPECT_LE(got.samples, blockIndex) << "view " << v;
    // The floor of 26 dB allows a mean squared error of about 163 per colour byte, since 65025 /
    // 163 is about 10 to the power 2.6.
    EXPECT_GE(Psnr(want, got), kPsnrFloor) << "view " << v;
  }
}

// Four grids times four edges make 16 tests. The grids include a single row, sides that are no
// multiple of the edge, and a movie with two states.
INSTANTIATE_TEST_SUITE_P(
    Grids, ViewsDecode,
    ::testing::Combine(::testing::Values(Grid{"36x1", 36, 1, 1}, Grid{"12x5", 12, 5, 1},
                                         Grid{"10x10", 10, 10, 1}, Grid{"12x3x2", 12, 3, 2}),
                       ::testing::Values(1, 3, 5, 7)),
    [](const auto& info) {
      // Parameter names may hold only letters, digits and underscores, hence results such as
      // 12x5_block3.
      return std::string(std::get<0>(info.param).name) + "_block" +
             std::to_string(std::get<1>(info.param));
    });

// With an edge of 1 a view has no neighbour in its block to be predicted from. The 6 x 2 movie
// must give exactly 12 samples, one per view.
TEST(ObjectCompressorExport, OneByOneBlocksAreAllKeyFrames) {
  testing_support::TempDir dir;
  MakeObjectMovie(dir / "in.mov", {"--columns", "6", "--rows", "2"});
  OpenMovie source(dir / "in.mov");
  CompressorInstance c;
  lumora::AtomContainer settings = ContainerWith({{oc::kBlockSizeAtom, 1}});
  ASSERT_EQ(c.SetSettings(settings), 0);
  host::DisposeAtomContainer(settings);
  ASSERT_EQ(c.ExportToFile(SpecFor(dir / "out.mov"), source.movie), 0);
  OpenMovie output(dir / "out.mov");
  lumora::Media media = host::GetTrackMediaOf(ImageTrack(output.movie));
  ASSERT_EQ(host::CountMediaSamples(media), 12);
  for (std::int32_t n = 1; n <= 12; ++n) {
    lumora::TimeValue time = 0, duration = 0;
    host::MediaSampleNumberToTime(media, n, &time, &duration);
    // Starts with bit 0 set, so a read that left flags untouched would fail the key frame check
    // below.
    std::int16_t flags = -1;
    std::int32_t count = 0;
    // Asks for the flags and count without the sample's data, which is why the data handle is
    // null.
    ASSERT_EQ(host::ReadMediaSample(media, nullptr, 0, nullptr, time, nullptr, nullptr, nullptr,
                                    nullptr, 1, &count, &flags),
              0);
    // Bit 0 marks a sample that is not a key frame, so it must be clear.
    EXPECT_EQ(flags & 1, 0) << "sample " << n;
    EXPECT_EQ(duration, 60) << "sample " << n;
  }
}

// Shared between a test and its progress procedure, which gets its address as refCon. It must stay
// alive until the export has returned.
struct Cancel {
  int updates = 0;
  int cancelAt = 0;
  int opened = 0, closed = 0;
};

lumora::OSErr CancellingProgress(lumora::Movie, std::int16_t message, std::int16_t operation,
                                 lumora::Fixed, lumora::Word refCon) {
  auto* c = reinterpret_cast<Cancel*>(refCon);
  EXPECT_EQ(operation, 12);
  if (message == 0) ++c->opened;
  if (message == 2) ++c->closed;
  // The counter moves for update messages alone, because the left side is tested first. The cancel
  // is answered once, at update number cancelAt; with cancelAt 0 it is never answered, as the
  // count is at least 1 when compared.
  if (message == 1 && ++c->updates == c->cancelAt) return lumora::kUserCanceledErr;
  return 0;
}

// The order of the parts matters: the last one takes the 'imgt' references out of the open source
// movie, and the earlier exports need them to reach the reason for failure they are meant to show.
TEST(ObjectCompressorExport, RefusalsAndCancelsLeaveNoFile) {
  testing_support::TempDir dir;
  MakeObjectMovie(dir / "in.mov", {"--columns", "8", "--rows", "3"});
  OpenMovie source(dir / "in.mov");
  const std::string out = dir / "out.mov";

  // 0 and 5 lie on either side of the indexes 1 to 4 that other tests export with. 0x80000003 has
  // the valid 3 in its low bytes, so a check that ignored the top bit would let it through.
  for (std::uint32_t blockIndex : {0u, 5u, 0x80000003u}) {
    CompressorInstance c;
    lumora::AtomContainer settings = ContainerWith({{oc::kBlockSizeAtom, blockIndex}});
    EXPECT_EQ(c.SetSettings(settings), 0) << "bsiz is not checked when it is set";
    host::DisposeAtomContainer(settings);
    EXPECT_EQ(c.ExportToFile(SpecFor(out), source.movie), lumora::kParamErr) << blockIndex;
    EXPECT_FALSE(Exists(out)) << blockIndex;
  }

  // Stops at the first update and again at the fifth, when more of the work has been done.
  for (int cancelAt : {1, 5}) {
    CompressorInstance c;
    Cancel cancel{0, cancelAt};
    ASSERT_EQ(c.Call(lumora::kMovieExportSetProgressProcSelect,
                     {ToWord(&CancellingProgress), ToWord(&cancel)}),
              0);
    EXPECT_EQ(c.ExportToFile(SpecFor(out), source.movie), lumora::kUserCanceledErr);
    EXPECT_FALSE(Exists(out)) << "cancelled at update " << cancelAt;
    // A cancelled export still closes the progress it opened, once each, so the host's progress
    // display is not left open.
    EXPECT_EQ(cancel.opened, 1);
    EXPECT_EQ(cancel.closed, 1);
  }

  // An object track without its 'imgt' reference.
  lumora::Track image = ImageTrack(source.movie);
  // The reference must be there to begin with, or the refusal below would prove nothing about its
  // removal.
  ASSERT_NE(image, nullptr);
  for (std::int32_t i = 1; i <= host::CountMovieTracks(source.movie); ++i) {
    lumora::Track t = host::GetIndexedMovieTrack(source.movie, i);
    if (host::CountTrackReferences(t, FourCharCode("imgt")) > 0) {
      ASSERT_EQ(host::DeleteTrackReferenceAt(t, FourCharCode("imgt"), 1), 0);
    }
  }
  CompressorInstance c;
  EXPECT_EQ(c.ExportToFile(SpecFor(out), source.movie), lumora::kParamErr);
  EXPECT_FALSE(Exists(out));
}

TEST(ObjectCompressorExport, AnExistingFileIsNotReplacedNorRemoved) {
  testing_support::TempDir dir;
  MakeObjectMovie(dir / "in.mov", {"--columns", "4"});
  OpenMovie source(dir / "in.mov");
  const std::string out = dir / "in.mov";  // the source itself
  // Takes at most 1048576 bytes, so the comparison after the export covers the file up to that
  // length.
  const std::string before = ReadBytes(out, 1 << 20);
  CompressorInstance c;
  EXPECT_EQ(c.ExportToFile(SpecFor(out), source.movie), lumora::kDuplicateNameErr);
  EXPECT_EQ(ReadBytes(out, 1 << 20), before);
}

}  // namespace
}  // namespace compressor_test

namespace compressor_test {
namespace {

// Returns the bytes of the first item of the type, or an empty string when it cannot be read, so
// callers cannot tell a missing item from an empty one.
std::string UserDataItem(lumora::Movie movie, lumora::OSType type) {
  lumora::Handle item = host::NewHandleBlock(0);
  std::string bytes;
  if (host::GetUserDataItemInto(host::GetMovieUserDataList(movie), item, type, 1) == 0)
    bytes.assign(*item, std::size_t(host::GetHandleBlockSize(item)));
  host::DisposeHandleBlock(item);
  return bytes;
}

TEST(ObjectCompressorExport, TheNavigationAndControllerUserDataComeAlong) {
  testing_support::TempDir dir;
  MakeObjectMovie(dir / "in.mov", {"--columns", "6", "--hotspots", "2"});
  OpenMovie source(dir / "in.mov");
  const std::string navigation = "navigation record";
  // Sized to the text without a terminating zero, so the exported item must match the string byte
  // for byte.
  lumora::Handle item = host::NewHandleBlock(lumora::BlockSize(navigation.size()));
  std::memcpy(*item, navigation.data(), navigation.size());
  // Added to the open movie and not to its file, so the item can reach the output only through the
  // movie handed to the export.
  ASSERT_EQ(host::AddUserDataItemFrom(host::GetMovieUserDataList(source.movie), item,
                                      FourCharCode("NAVG")),
            0);
  host::DisposeHandleBlock(item);
  CompressorInstance c;
  ASSERT_EQ(c.ExportToFile(SpecFor(dir / "out.mov"), source.movie), 0);

  OpenMovie output(dir / "out.mov");
  EXPECT_EQ(UserDataItem(output.movie, FourCharCode("NAVG")), navigation);
  EXPECT_EQ(UserDataItem(output.movie, FourCharCode("ctyp")),
            UserDataItem(source.movie, FourCharCode("ctyp")));
  // Two missing items would compare equal as empty strings, so the check above needs this one to
  // mean anything.
  EXPECT_FALSE(UserDataItem(output.movie, FourCharCode("ctyp")).empty());
}

}  // namespace
}  // namespace compressor_test
