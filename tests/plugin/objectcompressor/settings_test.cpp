// The Object Compressor's instance storage, settings container and
// questions, through component calls as the host makes them.
#include <gtest/gtest.h>
#include <lumora/component_call.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <cstring>

#include "compressor_fixtures.h"
#include "host/host_ops.h"
#include "objectcompressor/object_compressor_settings.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace compressor_test {
namespace {

namespace host = vrx::host;
namespace oc = vrx::objectcompressor;
using lumora::FourCharCode;
using lumora::ToWord;

// Checks the state right after opening, before a call has changed it. The default edge and index
// belong together: 2 * 3 - 1 = 5.
TEST(ObjectCompressorInstance, OpensWithDefaultsAndTheHostExporter) {
  CompressorInstance c;
  ASSERT_NE(c.instance, nullptr);
  const oc::ObjectCompressorGlobals& g = c.Storage();
  EXPECT_EQ(g.self, c.instance);
  EXPECT_NE(g.sourceExporter, nullptr);
  EXPECT_EQ(g.blockEdge, 5);
  EXPECT_EQ(g.blockIndex, 3);
  EXPECT_EQ(g.targetSize, 0.0f);
  EXPECT_EQ(g.compressionState, nullptr);
  EXPECT_EQ(g.movieInfo.analysed, 0);
  EXPECT_EQ(c.Call(lumora::kComponentVersionSelect, {}), 0x00010001);
}

// Reads the container in two ways: its root atoms directly, and its compression atom through a
// separate standard compression component, which shows that the settings are usable outside this
// exporter. The test owns the container that GetSettings hands out.
TEST(ObjectCompressorSettings, FreshInstanceGivesTheDefaultCompression) {
  CompressorInstance c;
  lumora::AtomContainer settings = nullptr;
  ASSERT_EQ(c.GetSettings(&settings), 0);
  ASSERT_NE(settings, nullptr);
  EXPECT_NE(host::FindChildAtom(settings, 0, lumora::kCompressionSettingsAtom, 1, 0), 0);
  EXPECT_EQ(RootAtomValue(settings, oc::kBlockSizeAtom), 3);

  // These four bytes hold an encoded float, so they go through DecodeTargetSize; RootAtomValue
  // would read them as an integer.
  const lumora::AtomRef tsiz = host::FindChildAtom(settings, 0, oc::kTargetSizeAtom, 1, 0);
  std::uint8_t bytes[4] = {};
  ASSERT_EQ(host::CopyAtomDataOut(settings, tsiz, 0, 4, bytes, nullptr), 0);
  EXPECT_EQ(oc::DecodeTargetSize(bytes), 0.0f);

  // What the standard compression component reads back from the container.
  lumora::ComponentInstance scdi = nullptr;
  // An instance of its own, so the values read back can come only from the container and not from
  // state inside the exporter.
  ASSERT_EQ(host::OpenDefaultComponentInstance(lumora::kStandardCompressionType,
                                               lumora::kStandardCompressionSubType, &scdi),
            0);
  // Does for this component what CompressorInstance::Call does for the exporter, with room for two
  // words, the most the calls below pass.
  auto call = [&](std::int16_t selector, std::initializer_list<lumora::Word> params) {
    lumora::ComponentRequest<2> r{};
    r.head.what = selector;
    r.head.paramSize = std::uint8_t(params.size() * sizeof(lumora::Word));
    int i = 0;
    for (lumora::Word w : params) r.params[i++] = w;
    return host::CallComponent(scdi, &r.head);
  };
  // Must come before the questions below, which would otherwise report the component's own
  // settings.
  ASSERT_EQ(call(lumora::kSetCompressionSettingsFromContainerSelect, {ToWord(settings)}), 0);
  lumora::SpatialSettings spatial{};
  lumora::TemporalSettings temporal{};
  lumora::DataRateSettings rate{};
  // The results of these calls are not looked at. The records start zeroed and the expected values
  // are all non-zero, so a call that fills nothing in still fails the comparison.
  call(lumora::kGetCompressionInfoSelect, {ToWord(lumora::kSpatialSettingsInfo), ToWord(&spatial)});
  call(lumora::kGetCompressionInfoSelect,
       {ToWord(lumora::kTemporalSettingsInfo), ToWord(&temporal)});
  call(lumora::kGetCompressionInfoSelect, {ToWord(lumora::kDataRateSettingsInfo), ToWord(&rate)});
  host::CloseComponentInstance(scdi);
  host::DisposeAtomContainer(settings);

  // The records are packed: compare copies of their fields.
  const std::uint32_t fields[] = {
      spatial.codecType,        std::uint32_t(spatial.depth),         spatial.spatialQuality,
      temporal.temporalQuality, std::uint32_t(temporal.keyFrameRate), rate.dataRate,
      rate.frameDuration};
  // Same order as fields; the index printed on a failure picks the entry in both lists.
  const std::uint32_t expected[] = {FourCharCode("SVQ1"), 16, 0x200, 0x200, 100, 92160, 83};
  for (std::size_t i = 0; i < std::size(fields); ++i) EXPECT_EQ(fields[i], expected[i]) << i;
}

TEST(ObjectCompressorSettings, BlockSizeAloneChangesOnlyTheBlocks) {
  CompressorInstance c;
  // A value other than the default 0, so that resetting the target size would be noticed as well
  // as changing it.
  c.Storage().targetSize = 321.0f;
  lumora::AtomContainer settings = ContainerWith({{oc::kBlockSizeAtom, 4}});
  EXPECT_EQ(c.SetSettings(settings), 0);
  host::DisposeAtomContainer(settings);
  // Index 4 gives an edge of 2 * 4 - 1 = 7. The container has no compression atom, so no
  // compression state is made.
  EXPECT_EQ(c.Storage().blockEdge, 7);
  EXPECT_EQ(c.Storage().blockIndex, 4);
  EXPECT_EQ(c.Storage().compressionState, nullptr);
  EXPECT_EQ(c.Storage().targetSize, 321.0f);
}

// The three values differ from the defaults of 5, 3 and 0, so the second instance can have them
// only from the container.
TEST(ObjectCompressorSettings, SettingsRoundTripThroughAnotherInstance) {
  CompressorInstance first;
  // Written straight into storage, so edge and index must be kept in step by hand: 2 * 2 - 1 = 3.
  first.Storage().blockEdge = 3;
  first.Storage().blockIndex = 2;
  first.Storage().targetSize = 2345.678f;
  lumora::AtomContainer settings = nullptr;
  ASSERT_EQ(first.GetSettings(&settings), 0);
  CompressorInstance second;
  EXPECT_EQ(second.SetSettings(settings), 0);
  // Disposed of before the checks, so what the second instance holds must outlive the container.
  host::DisposeAtomContainer(settings);
  EXPECT_EQ(second.Storage().blockEdge, 3);
  EXPECT_EQ(second.Storage().blockIndex, 2);
  EXPECT_EQ(second.Storage().targetSize, 2345.0f);  // whole KBytes
  // GetSettings also writes the compression settings, so taking them in leaves a state behind,
  // unlike the container with a block size alone.
  EXPECT_NE(second.Storage().compressionState, nullptr);
}

TEST(ObjectCompressorSettings, TargetSizeBytesReadBackAsWholeKBytes) {
  // Fractions are cut, not rounded: 1000.9 reads back as 1000. The larger sizes need three bytes,
  // and 16777215 is 2 to the power 24 minus 1, within the range where a float holds whole numbers
  // exactly.
  const struct {
    float size;
    float whole;
  } cases[] = {{0, 0},         {0.5f, 0},          {1, 1},
               {255, 255},     {256, 256},         {1000.9f, 1000},
               {65536, 65536}, {2345678, 2345678}, {16777215, 16777215}};
  for (const auto& c : cases) {
    std::uint8_t bytes[4];
    oc::EncodeTargetSize(c.size, bytes);
    EXPECT_EQ(oc::DecodeTargetSize(bytes), c.whole) << c.size;
  }
  // Bytes whose float is no 32-bit integer read as 0 instead of overflowing.
  for (float odd : {1e30f, -1e30f, __builtin_nanf(""), __builtin_inff()}) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &odd, 4);
    EXPECT_EQ(oc::DecodeTargetSize(bytes), 0.0f) << odd;
  }
}

TEST(ObjectCompressorSettings, NullArgumentsAreRefused) {
  CompressorInstance c;
  EXPECT_EQ(c.GetSettings(nullptr), lumora::kParamErr);
  EXPECT_EQ(c.SetSettings(nullptr), lumora::kParamErr);
  EXPECT_EQ(c.Call(lumora::kMovieExportGetSourceMediaTypeSelect, {lumora::Word(0)}),
            lumora::kParamErr);
  // Starts at 1 because the expected answer is 0; a call that wrote nothing would otherwise pass.
  lumora::OSType type = 1;
  EXPECT_EQ(c.Call(lumora::kMovieExportGetSourceMediaTypeSelect, {ToWord(&type)}), 0);
  EXPECT_EQ(type, 0u);
  lumora::OSType extension = 0;
  EXPECT_EQ(c.Call(lumora::kMovieExportGetFileExtensionSelect, {ToWord(&extension)}), 0);
  // The extension is a four-character code, so its three letters are filled up with a space.
  EXPECT_EQ(extension, FourCharCode("mov "));
}

TEST(ObjectCompressorQuestions, ShortTypeStringComesFromTheHostList) {
  CompressorInstance c;
  // Zeroed first, so a non-zero first byte shows that text was written.
  std::uint8_t text[256] = {};
  ASSERT_EQ(c.Call(lumora::kMovieExportGetShortTypeStringSelect, {ToWord(text)}), 0);
  EXPECT_GT(text[0], 0);
}

TEST(ObjectCompressorQuestions, ValidateMovieWantsAnObjectAndAVideoTrack) {
  testing_support::TempDir dir;
  MakeObjectMovie(dir / "object.mov", {"--columns", "4"});
  OpenMovie object(dir / "object.mov");
  const testing_support::RunResult pano =
      testing_support::RunVrexport({"make", "pano", dir / "pano.mov"});
  ASSERT_EQ(pano.status, 0) << pano.err;
  OpenMovie panorama(dir / "pano.mov");
  lumora::Movie empty = host::NewEmptyMovie(0);

  // The second row uses the same movie as the first and differs in the track alone: naming the
  // video track asks about that track, which is no object movie by itself.
  const struct {
    const char* name;
    lumora::Movie movie;
    lumora::Track track;
    lumora::Boolean valid;
  } cases[] = {
      {"object movie", object.movie, nullptr, 1},
      {"object movie, its video track given", object.movie, ImageTrack(object.movie), 0},
      {"panorama", panorama.movie, nullptr, 0},
      {"movie without tracks", empty, nullptr, 0},
  };
  CompressorInstance c;
  for (const auto& k : cases) {
    // 7 is neither answer, so a call that leaves the flag alone fails in the valid and the invalid
    // rows alike.
    lumora::Boolean valid = 7;
    // An unsuitable movie is not an error: the call returns 0 and the verdict is in the flag.
    EXPECT_EQ(c.Call(lumora::kMovieExportValidateSelect,
                     {ToWord(k.movie), ToWord(k.track), ToWord(&valid)}),
              0)
        << k.name;
    EXPECT_EQ(valid, k.valid) << k.name;
  }
  // The other movies belong to OpenMovie objects; this one was made by hand and has to be disposed
  // of here.
  host::DisposeMovieObject(empty);
}

}  // namespace
}  // namespace compressor_test
