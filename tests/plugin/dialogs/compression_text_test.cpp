// The text of the Flattener dialog's compression item: the compression
// component's own description when it gives one, else the text built from
// the codec list and the dialog's quality names.
#include <gtest/gtest.h>
#include <lumora/component_call.h>
#include <lumora/image_compression.h>
#include <lumora/words.h>

#include <string>

#include "dialog_fixtures.h"
#include "flattener/settings_dialog_compression.h"
#include "host/host_ops.h"

namespace dialog_test {
namespace {

namespace host = vrx::host;
using vrx::flattener::SpatialCompressionSettings;

// The first byte is the length and the characters follow without a terminator: 3, 'p', 'n', 'g'
// gives "png".
std::string Text(const std::uint8_t* pascal) {
  return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
}

// The codec list's name of a codec type, looked up here on its own.
std::string ListedName(lumora::OSType type) {
  lumora::Ptr block = nullptr;
  EXPECT_EQ(host::ListInstalledCodecs(&block, 1), 0);
  std::string name;
  const auto* list = reinterpret_cast<const lumora::CodecNameList*>(block);
  // Stops at the first entry of this type that has a name. A null list or an unlisted type leaves
  // `name` empty, which the caller has to check.
  for (std::int32_t i = 0; list && i < list->count && name.empty(); ++i)
    if (list->list[i].cType == type)
      name.assign(reinterpret_cast<const char*>(list->list[i].typeName + 1),
                  list->list[i].typeName[0]);
  host::DisposeInstalledCodecList(block);
  return name;
}

struct TextCase {
  const char* name;
  const char* codec;
  std::uint32_t quality;
  const char* tail;  // quality name and percentage
};
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class BuiltCompressionText : public ::testing::TestWithParam<TextCase> {
 protected:
  // Opened anew for each case, since every test gets its own fixture object, and closed again when
  // that object goes away.
  ComponentResources resources_{kFlattener};  // the quality names
};

TEST_P(BuiltCompressionText, NamesTheCodecTheQualityAndItsPercentage) {
  const TextCase& c = GetParam();
  const lumora::OSType type = Code(c.codec);
  // Taking the name from the host's list keeps the expected text independent of how the installed
  // codecs are called.
  const std::string listed = ListedName(type);
  ASSERT_FALSE(listed.empty()) << c.codec << " is not in the codec list";
  std::uint8_t text[256] = {0};
  vrx::flattener::BuildCompressionText(SpatialCompressionSettings{type, 0, 0, c.quality}, text);
  EXPECT_EQ(Text(text), listed + " " + c.tail);
}

// The percentages of the jpeg and png cases are quality * 100 / 1024, rounded to the nearest whole
// number: 0x2FF is 767, which gives 74.9 and so 75, while 1 gives 0.1 and so 0. The name goes by
// range instead, so 0x2FF is still Normal and 1 is already Low. For raw the percentage is 100 at
// either quality.
INSTANTIATE_TEST_SUITE_P(Qualities, BuiltCompressionText,
                         ::testing::Values(TextCase{"Low", "jpeg", 0x100, "Low (25)"},
                                           TextCase{"Normal", "jpeg", 0x200, "Normal (50)"},
                                           TextCase{"High", "jpeg", 0x300, "High (75)"},
                                           TextCase{"Maximum", "jpeg", 0x3FF, "Maximum (100)"},
                                           TextCase{"Lossless", "jpeg", 0x400, "Lossless (100)"},
                                           TextCase{"Minimum", "jpeg", 0, "Minimum (0)"},
                                           TextCase{"JustAboveMinimum", "jpeg", 1, "Low (0)"},
                                           TextCase{"HalfPercentRoundsUp", "png ", 0x2FF,
                                                    "Normal (75)"},
                                           TextCase{"RawIsAlwaysWhole", "raw ", 0, "Minimum (100)"},
                                           TextCase{"RawAtNormal", "raw ", 0x200, "Normal (100)"}),
                         [](const auto& info) { return info.param.name; });

// With no list entry to name the codec, its four characters stand in, and the quality part is
// built as usual.
TEST(BuiltCompressionTextUnknown, AnUnlistedCodecShowsItsCodeInQuotes) {
  ComponentResources resources(kFlattener);
  std::uint8_t text[256] = {0};
  vrx::flattener::BuildCompressionText(
      SpatialCompressionSettings{lumora::FourCharCode("zq9x"), 0, 0, 0x200}, text);
  EXPECT_EQ(Text(text), "'zq9x' Normal (50)");
}

// Asks a separate instance of the component for its text, using the same codec and quality, and
// expects DescribeCompression to return exactly that.
TEST(DescribeCompression, GivesTheCompressionComponentsOwnText) {
  const lumora::SpatialSettings spatial{lumora::FourCharCode("png "), 0, 0, 0x300};
  lumora::ComponentInstance scdi = host::OpenDefaultComponentOf(
      lumora::kStandardCompressionType, lumora::kStandardCompressionSubType);
  ASSERT_NE(scdi, nullptr);
  lumora::ComponentRequest<2> set{};
  set.head.what = lumora::kSetCompressionInfoSelect;
  set.head.paramSize = 2 * sizeof(lumora::Word);
  set.params[0] = lumora::ToWord(lumora::kSpatialSettingsInfo);
  set.params[1] = lumora::ToWord(&spatial);
  ASSERT_EQ(host::CallComponent(scdi, &set.head), 0);
  lumora::Handle own = nullptr;
  lumora::ComponentRequest<1> get{};
  get.head.what = lumora::kGetCompressionSettingsTextSelect;
  get.head.paramSize = sizeof(lumora::Word);
  get.params[0] = lumora::ToWord(&own);
  ASSERT_EQ(host::CallComponent(scdi, &get.head), 0);
  // The handle holds bare characters, so the block size is the text's length. They are copied out
  // before the handle is disposed.
  const std::string expected(*own, std::size_t(host::GetHandleBlockSize(own)));
  host::DisposeHandleBlock(own);
  host::CloseComponentInstance(scdi);

  std::uint8_t text[256] = {0};
  vrx::flattener::DescribeCompression(
      SpatialCompressionSettings{spatial.codecType, 0, 0, spatial.spatialQuality}, text);
  // An empty text on both sides would compare equal and prove nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Text(text), expected);
}

TEST(TextHandleToPascal, KeepsWholeTextsAndCutsLongOnesAt255Bytes) {
  // 255 is the most a length byte can hold. Cutting the size to its low byte instead of limiting
  // it would give 0 for 256 and 44 for 300, but 255 for 511, so the middle sizes matter.
  for (std::size_t size : {0, 1, 10, 255, 256, 300, 511}) {
    lumora::Handle h = host::NewHandleBlock(lumora::BlockSize(size));
    ASSERT_NE(h, nullptr);
    for (std::size_t i = 0; i < size; ++i) (*h)[i] = char('a' + i % 26);
    std::uint8_t text[256];
    // Leaves 0xEE as the length byte, which matches none of the sizes, so a call that writes
    // nothing is noticed.
    std::memset(text, 0xEE, sizeof text);
    vrx::flattener::TextHandleToPascal(h, text);
    const std::size_t expected = std::min<std::size_t>(size, 255);
    EXPECT_EQ(text[0], expected) << size;
    EXPECT_EQ(Text(text), std::string(*h, expected)) << size;
    host::DisposeHandleBlock(h);
  }
  // Starts with a length of 7 to show that a null handle resets it to an empty text.
  std::uint8_t text[256] = {7};
  vrx::flattener::TextHandleToPascal(nullptr, text);
  EXPECT_EQ(text[0], 0);
}

}  // namespace
}  // namespace dialog_test
