/*
 * Feeds fixed texts through WrapText and a few sizes through GlyphScale. WrapText reports start
 * and length pairs, and Lines cuts them back out of the text, so the expected lists also show
 * which blanks and returns belong to no line.
 */
#include "graphics/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora::platform::graphics {
namespace {

std::vector<std::string> Lines(const std::string& text, int width) {
  std::vector<std::string> out;
  for (const TextLine& line : WrapText(text, width))
    out.push_back(text.substr(line.start, line.length));
  return out;
}

TEST(TextLayout, WrapsAtBlanksBreaksAtReturnsAndSplitsLongWords) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  };
  // The second return in "a\r\rb" ends an empty line, while "\r\n" counts as one break. A width of
  // 0 still gives "x" a line.
  const Case cases[] = {
      {"", 10, {}},
      {"short", 10, {"short"}},
      {"two words", 5, {"two", "words"}},
      {"exactly fits", 12, {"exactly fits"}},
      {"aaa bbb ccc", 7, {"aaa bbb", "ccc"}},
      {"trailing   ", 8, {"trailing"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"one\rtwo\nthree\r\nfour", 20, {"one", "two", "three", "four"}},
      {"a\r\rb", 20, {"a", "", "b"}},
      {"JPEG, Normal quality, 250 KB/s", 12, {"JPEG, Normal", "quality, 250", "KB/s"}},
      {"x", 0, {"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Lines(c.text, c.width), c.lines);
  }
}

TEST(TextLayout, GlyphScaleGrowsInWholeSteps) {
  EXPECT_EQ(GlyphScale(0), 1);
  EXPECT_EQ(GlyphScale(9), 1);
  EXPECT_EQ(GlyphScale(12), 1);
  EXPECT_EQ(GlyphScale(18), 2);
  EXPECT_EQ(GlyphScale(36), 3);
  EXPECT_EQ(GlyphScale(-5), 1);
}

}  // namespace
}  // namespace lumora::platform::graphics
