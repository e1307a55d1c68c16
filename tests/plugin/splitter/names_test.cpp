// The names a split derives from the output name, the link URL texts and
// the attribute text of the embed-tag file.
#include <gtest/gtest.h>

#include <string>

#include "splitter/embed_file.h"
#include "splitter/link_hotspots.h"
#include "splitter/split_names.h"

namespace {

using vrx::splitter::AttributeText;
using vrx::splitter::DeriveStems;
using vrx::splitter::LinkUrl;
using vrx::splitter::NodeFileName;

// Checks the pure text functions of a split, with no movie or file involved. The output name,
// passed as a Pascal string, is reduced to a stem; the stem and a node's ID give that node's file
// name, and that name goes into the link URLs. The last test covers the escaping of text for an
// HTML attribute.
std::string Stem(const std::string& name, std::string* leaf = nullptr) {
  std::uint8_t pascal[256] = {std::uint8_t(name.size())};
  name.copy(reinterpret_cast<char*>(pascal + 1), name.size());
  const auto stems = DeriveStems(pascal);
  if (leaf) *leaf = stems.leafStem;
  return stems.outputStem;
}

// The ending is dropped in either case, but just once and only as ".mov", so "mov" and "a.mpg"
// stay whole. Spaces become underscores. Other characters vanish: "caf\xc3\xa9 2.mov" loses both
// bytes of the accented letter and gives "caf_2".
TEST(SplitNames, StemsFromTheOutputName) {
  const struct {
    const char* name;
    const char* stem;
  } cases[] = {{"tour.mov", "tour"},
               {"My Tour.MOV", "My_Tour"},
               {"caf\xc3\xa9 2.mov", "caf_2"},
               {"Tour Final!.Mov", "Tour_Final"},
               {".mov", ""},
               {"a.mpg", "a.mpg"},
               {"mov", "mov"},
               {"x.mov.mov", "x.mov"}};
  for (const auto& c : cases) EXPECT_EQ(Stem(c.name), c.stem) << c.name;
}

TEST(SplitNames, BackslashesKeepTheFolderPartAndGiveTheLeaf) {
  std::string leaf;
  // The cleaning starts after the backslash: the space in "a b" survives, the one in "c d"
  // doesn't.
  EXPECT_EQ(Stem("a b\\c d.mov", &leaf), "a b\\c_d");
  EXPECT_EQ(leaf, "c_d");
  EXPECT_EQ(Stem("plain.mov", &leaf), "plain");
  EXPECT_EQ(leaf, "plain");
}

// 247 characters and an ending such as "_001.mov", 8 more, make 255, the most a Pascal string can
// hold.
TEST(SplitNames, StemsAreCutTo247Characters) {
  EXPECT_EQ(Stem(std::string(255, 'a')).size(), 247u);
}

TEST(SplitNames, NodeFilesCarryTheIdWithAtLeastThreeDigits) {
  EXPECT_EQ(NodeFileName("tour", 1), "tour_001.mov");
  EXPECT_EQ(NodeFileName("tour", 12), "tour_012.mov");
  EXPECT_EQ(NodeFileName("tour", 1234), "tour_1234.mov");
  EXPECT_EQ(NodeFileName("", 5), "_005.mov");
}

// Bits 1, 2 and 4 stand for pan, tilt and field of view. Without the pan bit there is no view
// part, as the case with flags 2 | 4 shows. When `myself` is false the URL is the bare file name
// and the view is lost. 3.125 is an exact half and prints as 3.12, rounded to even.
TEST(LinkUrls, TextsOfTheTargetAndView) {
  const struct {
    std::uint32_t flags;
    float pan, tilt, fov;
    bool myself;
    const char* url;
  } cases[] = {
      {1 | 4, 30.0f, 0, 45.5f, true, "A<tour_007.mov> T<myself> E<PAN=30.00 FOV=45.50>"},
      {1 | 4, 30.0f, 0, 45.5f, false, "tour_007.mov"},
      {2 | 4, 30.0f, 10, 45.5f, true, "A<tour_007.mov> T<myself>"},
      {1, -5.25f, 0, 0, true, "A<tour_007.mov> T<myself> E<PAN=-5.25>"},
      {7, 1.0f, -2.5f, 3.125f, true, "A<tour_007.mov> T<myself> E<PAN=1.00 TILT=-2.50 FOV=3.12>"},
      {0, 0, 0, 0, true, "A<tour_007.mov> T<myself>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LinkUrl("tour", 7, c.flags, c.pan, c.tilt, c.fov, c.myself), c.url) << c.url;
}

// Angle brackets pass unchanged, so the "A<...> T<...>" form of a link URL stays readable in the
// attribute.
TEST(EmbedText, AmpersandsAndQuotesBecomeEntities) {
  EXPECT_EQ(AttributeText("http://example.com/a?b=1&c=\"x\""),
            "http://example.com/a?b=1&amp;c=&quot;x&quot;");
  EXPECT_EQ(AttributeText("A<tour_007.mov> T<myself>"), "A<tour_007.mov> T<myself>");
}

}  // namespace
