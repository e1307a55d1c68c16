/*
 * Checks the drawing calls by running them on a small off-screen image and reading its pixels
 * back. The drawing calls take no target: they work on the current port, so a CurrentOffscreen
 * must be alive before the first of them. Pen, colours, clip and text settings are state that
 * later calls read, which is why the tests set them first and put some back at the end. Expected
 * values are worked out by hand from rectangles whose right and bottom edges are excluded. Region,
 * rectangle and device tests compare returned values and error codes instead of pixels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics_fixture.h"

namespace lumora::platform::test {
namespace {

// Channels are 16 bits wide here, while the pixels read back hold 8, so 0xFFFF is compared with
// 0xFF.
constexpr RGBColor kRed{0xFFFF, 0, 0};
constexpr RGBColor kBlueRgb{0, 0, 0xFFFF};

// Gives each test a white image 60 pixels wide and 40 high, with a reset pen and black on white as
// colours. Rect lists top, left, bottom, right, so {0, 0, 40, 60} is the whole image.
class Drawing : public ::testing::Test {
 protected:
  // The image is built before the body runs and is by then the current port, so these calls reach
  // it. The background must be set before the erase, which fills with it.
  Drawing() : image_(32, {0, 0, 40, 60}) {
    ops::ResetPen();
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
    ops::SetBackgroundColor(&white);
    ops::SetForegroundColor(&black);
    Rect all{0, 0, 40, 60};
    ops::EraseRectangle(&all);
  }
  // Counts exact matches, alpha included, over rows top to bottom - 1 and columns left to right -
  // 1. The rectangle must lie inside the image, because Pixel computes an address without checking
  // bounds.
  int CountOf(const Argb& color, Rect r) const {
    int n = 0;
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h) n += image_.Pixel(h, v) == color;
    return n;
  }
  // Its destructor makes the earlier port and device current again before disposing of the image.
  CurrentOffscreen image_;
};

TEST_F(Drawing, EraseFillsExactlyTheRectangleWithTheBackground) {
  ops::SetBackgroundColor(&kRed);
  Rect r{5, 10, 15, 30};
  ops::EraseRectangle(&r);
  const Argb red{0xFF, 0xFF, 0, 0};
  EXPECT_EQ(CountOf(red, {0, 0, 40, 60}), 10 * 20);
  EXPECT_EQ(image_.Pixel(10, 5), red);
  EXPECT_EQ(image_.Pixel(29, 14), red);
  // Column 30 and row 15 are the right and bottom of the rectangle, the first ones that must stay
  // untouched.
  EXPECT_EQ(image_.Pixel(30, 14), kWhite);
  EXPECT_EQ(image_.Pixel(29, 15), kWhite);
}

TEST_F(Drawing, FrameDrawsTheOutlineInsideTheRectangle) {
  ops::SetForegroundColor(&kBlueRgb);
  Rect r{10, 10, 20, 30};
  ops::FrameRectangle(&r);
  const Argb blue{0xFF, 0, 0, 0xFF};
  // Top and bottom rows give 20 pixels each; the two sides add the 8 rows between them, so the
  // corners count once: 56 in all.
  EXPECT_EQ(CountOf(blue, {0, 0, 40, 60}), 2 * 20 + 2 * 8);
  EXPECT_EQ(image_.Pixel(10, 10), blue);
  EXPECT_EQ(image_.Pixel(29, 19), blue);
  EXPECT_EQ(image_.Pixel(11, 11), kWhite);
  // A thicker pen thickens every side inwards.
  ops::SetPenSize(3, 2);
  Rect big{0, 0, 40, 60};
  ops::FrameRectangle(&big);
  // The pen is 3 wide and 2 high, so the left side covers columns 0 to 2 and the top covers rows 0
  // and 1.
  EXPECT_EQ(image_.Pixel(2, 20), blue);
  EXPECT_EQ(image_.Pixel(3, 20), kWhite);
  EXPECT_EQ(image_.Pixel(30, 1), blue);
  EXPECT_EQ(image_.Pixel(30, 2), kWhite);
}

TEST_F(Drawing, PatternedFrameAlternatesForegroundAndBackground) {
  const std::uint8_t checker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  ops::SetPenPattern(checker);
  Rect r{0, 0, 10, 10};
  ops::FrameRectangle(&r);
  // Bit 7 of row 0 is pixel (0, 0).
  EXPECT_EQ(image_.Pixel(0, 0), kBlack);
  // 0xAA is 10101010, so row 0 starts set and then clear; 0x55 in row 1 starts clear, and row 2
  // repeats row 0.
  EXPECT_EQ(image_.Pixel(1, 0), kWhite);
  EXPECT_EQ(image_.Pixel(0, 1), kWhite);
  EXPECT_EQ(image_.Pixel(0, 2), kBlack);
  ops::ResetPen();
  ops::FrameRectangle(&r);
  // This pixel was white under the checker, so black here shows that the reset brought back a
  // solid pen.
  EXPECT_EQ(image_.Pixel(1, 0), kBlack);
}

TEST_F(Drawing, PaintFillsWithThePenPattern) {
  const std::uint8_t stripes[8] = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};
  ops::SetPenPattern(stripes);
  // Rows 2 to 9 contain four even rows (2, 4, 6 and 8), each 10 pixels wide, which gives the 40
  // black pixels.
  Rect r{2, 2, 10, 12};
  ops::PaintRectangle(&r);
  // Even rows of the port take the foreground colour, odd ones the background.
  EXPECT_EQ(CountOf(kBlack, {0, 0, 40, 60}), 4 * 10);
  EXPECT_EQ(image_.Pixel(5, 2), kBlack);
  EXPECT_EQ(image_.Pixel(5, 3), kWhite);
  EXPECT_EQ(image_.Pixel(12, 2), kWhite);
}

TEST_F(Drawing, ClipRegionLimitsDrawing) {
  RgnHandle clip = ops::NewRegion();
  RgnHandle hole = ops::NewRegion();
  const Rect all{0, 0, 40, 60}, middle{10, 10, 30, 50};
  ops::SetRegionToRect(clip, &all);
  ops::SetRegionToRect(hole, &middle);
  // The result goes into one of its own operands, leaving the whole image minus the middle.
  ops::SubtractRegion(clip, hole, clip);
  ops::SetClipRegion(clip);
  ops::SetBackgroundColor(&kRed);
  ops::EraseRectangle(&all);
  const Argb red{0xFF, 0xFF, 0, 0};
  // The image has 2400 pixels and the hole, 20 rows by 40 columns, keeps 800 of them white, so
  // 1600 turn red.
  EXPECT_EQ(CountOf(red, all), 40 * 60 - 20 * 40);
  EXPECT_EQ(image_.Pixel(20, 20), kWhite);
  EXPECT_EQ(image_.Pixel(5, 20), red);
  // The clip reads back as it was set.
  RgnHandle read = ops::NewRegion();
  ops::GetClipRegion(read);
  EXPECT_FALSE(ops::PointInRegion(read, 20, 20));
  EXPECT_TRUE(ops::PointInRegion(read, 5, 5));
  // Replaces the clip with the hole in it, so the next erase must also reach the middle.
  ops::ClipToRect(&all);
  ops::EraseRectangle(&all);
  EXPECT_EQ(CountOf(red, all), 40 * 60);
  for (RgnHandle h : {clip, hole, read}) ops::DisposeRegion(h);
}

// The squares of 100 points overlap in the 5 by 5 square from (5, 5) to (10, 10), from which the
// three expected areas follow.
TEST(Regions, SetOperationsKeepAreasAndBounds) {
  RgnHandle a = ops::NewRegion(), b = ops::NewRegion(), out = ops::NewRegion();
  ASSERT_TRUE(a && b && out);
  EXPECT_TRUE(ops::IsRegionEmpty(a));
  const Rect ra{0, 0, 10, 10}, rb{5, 5, 15, 15};
  ops::SetRegionToRect(a, &ra);
  ops::SetRegionToRect(b, &rb);
  struct Case {
    const char* name;
    void (*op)(RgnHandle, RgnHandle, RgnHandle);
    int area;
    Rect bounds;
  };
  const Case cases[] = {
      {"subtract", ops::SubtractRegion, 100 - 25, {0, 0, 10, 10}},
      {"union", ops::UnionRegion, 100 + 100 - 25, {0, 0, 15, 15}},
      {"intersect", ops::IntersectRegion, 25, {5, 5, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.op(a, b, out);
    EXPECT_EQ(ops::LastDrawingError(), kNoErr);
    int area = 0;
    // Scans -1 to 15 both ways, one step beyond the largest expected bounds on each side, so a
    // region that is too big shows in the count.
    for (std::int16_t v = -1; v < 16; ++v)
      for (std::int16_t h = -1; h < 16; ++h) area += ops::PointInRegion(out, h, v);
    EXPECT_EQ(area, c.area);
    Rect bounds{};
    ops::GetRegionBounds(out, &bounds);
    EXPECT_EQ(std::memcmp(&bounds, &c.bounds, sizeof bounds), 0);
  }
  // Subtracting a region from itself empties it; an empty rectangle is empty.
  ops::SubtractRegion(a, a, a);
  EXPECT_TRUE(ops::IsRegionEmpty(a));
  // Top equals bottom, so the height is 0 and the region is empty although the rectangle is 5
  // wide.
  const Rect emptyRect{3, 3, 3, 8};
  ops::SetRegionToRect(b, &emptyRect);
  EXPECT_TRUE(ops::IsRegionEmpty(b));
  for (RgnHandle h : {a, b, out}) ops::DisposeRegion(h);
}

TEST(Regions, DamagedOrForeignHandlesAreRefused) {
  Handle junk = ops::NewHandleBlock(12);
  std::memset(*junk, 0xFF, 12);  // claims a huge rectangle count
  RgnHandle out = ops::NewRegion();
  ops::UnionRegion(junk, out, out);
  EXPECT_EQ(ops::LastDrawingError(), kParamErr);
  ops::SetClipRegion(junk);
  EXPECT_EQ(ops::LastDrawingError(), kParamErr);
  ops::DisposeHandleBlock(junk);
  ops::UnionRegion(junk, out, out);  // disposed
  EXPECT_EQ(ops::LastDrawingError(), kParamErr);
  ops::DisposeRegion(out);
}

TEST(Rectangles, MapOffsetAndInset) {
  Rect r{0, 0, 192, 256};
  const Rect image{0, 0, 768, 1024}, preview{0, 0, 192, 256};
  Rect tile{192, 256, 384, 512};
  // The preview is a quarter of the image each way, so 192 becomes 48, 256 becomes 64, 384 becomes
  // 96 and 512 becomes 128.
  ops::MapRectangle(&tile, &image, &preview);
  EXPECT_EQ(tile.top, 48);
  EXPECT_EQ(tile.left, 64);
  EXPECT_EQ(tile.bottom, 96);
  EXPECT_EQ(tile.right, 128);
  ops::OffsetRectangle(&r, 10, -5);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 266);
  EXPECT_EQ(r.top, -5);
  // The horizontal amount comes first: 3 off left and right, 2 off top and bottom. The bottom goes
  // from 192 to 187 by the offset, then to 185.
  ops::InsetRectangle(&r, 3, 2);
  EXPECT_EQ(r.left, 13);
  EXPECT_EQ(r.right, 263);
  EXPECT_EQ(r.top, -3);
  EXPECT_EQ(r.bottom, 185);
}

TEST(Colours, MidGrayDependsOnTheDevice) {
  RGBColor fore{0, 0, 0};
  const RGBColor back{0xFFFF, 0xFFFF, 0xFFFF};
  ASSERT_TRUE(ops::FindMidGray(ops::GetMainScreenDevice(), &back, &fore));
  // Halfway between 0 and 0xFFFF is about 0x7FFF; comparing the high byte leaves the rounding of
  // the low one open.
  EXPECT_EQ(fore.red >> 8, 0x7F);
  EXPECT_EQ(fore.red, fore.blue);
  // Two colours one step apart have no gray between them.
  RGBColor near{0xFE00, 0xFE00, 0xFE00};
  EXPECT_FALSE(ops::FindMidGray(ops::GetMainScreenDevice(), &back, &near));
  // An 8-bit device answers with an entry of its colour table.
  CurrentOffscreen indexed(8, {0, 0, 2, 2});
  RGBColor f8{0, 0, 0};
  ASSERT_TRUE(ops::FindMidGray(ops::GetOffscreenDevice(indexed.world()), &back, &f8));
  EXPECT_EQ(f8.red % 0x1111, 0);  // the standard table's grays are multiples of 0x11
  // Colour index 33 is black, 30 white.
  ops::SetForegroundColorIndex(30);
  RGBColor now{};
  ops::GetForegroundColor(&now);
  EXPECT_EQ(now.green, 0xFFFF);
  ops::SetForegroundColorIndex(33);
  ops::GetForegroundColor(&now);
  EXPECT_EQ(now.green, 0);
}

TEST(Ports, UpdateRegionShrinksAsRectanglesAreMarkedDrawn) {
  CurrentOffscreen image(32, {0, 0, 20, 20});
  const Rect all{0, 0, 20, 20}, left{0, 0, 20, 10};
  ops::MarkRectangleUndrawn(&all);
  // Takes the left half out of the undrawn area, so the bounds left over begin at column 10.
  ops::MarkRectangleDrawn(&left);
  RgnHandle update = ops::NewRegion();
  ops::GetPortUpdateRegion(image.world(), update);
  Rect bounds{};
  ops::GetRegionBounds(update, &bounds);
  EXPECT_EQ(bounds.left, 10);
  EXPECT_EQ(bounds.right, 20);
  ops::MarkRectangleDrawn(&all);
  ops::GetPortUpdateRegion(image.world(), update);
  EXPECT_TRUE(ops::IsRegionEmpty(update));
  ops::DisposeRegion(update);
}

// Callback for the device walk; userData carries the address of the caller's int counter, which
// must outlive the walk.
void CountDevice(std::int16_t depth, std::int16_t flags, GDHandle device, Word userData) {
  auto* calls = reinterpret_cast<int*>(userData);
  ++*calls;
  EXPECT_EQ(depth, 32);
  EXPECT_EQ(device, ops::GetMainScreenDevice());
}

TEST(Ports, ForEachScreenDeviceVisitsTheScreenForANonEmptyRegion) {
  int calls = 0;
  RgnHandle region = ops::NewRegion();
  auto proc = reinterpret_cast<ProcAddress>(&CountDevice);
  ops::ForEachScreenDevice(region, proc, reinterpret_cast<Word>(&calls), 0);
  EXPECT_EQ(calls, 0);
  const Rect r{0, 0, 5, 5};
  ops::SetRegionToRect(region, &r);
  ops::ForEachScreenDevice(region, proc, reinterpret_cast<Word>(&calls), 0);
  ops::ForEachScreenDevice(nullptr, proc, reinterpret_cast<Word>(&calls), 0);
  // The count runs on over the three walks: none for the empty region, one for the 5 by 5 region
  // and one for a null region.
  EXPECT_EQ(calls, 2);
  ops::DisposeRegion(region);
}

class Text : public Drawing {};

TEST_F(Text, DrawTextInBoxDrawsGlyphPixelsInsideTheBoxOnly) {
  ops::SetTextMode(1);
  const std::string text = "Hello";
  const Rect box{5, 5, 20, 40};
  ops::DrawTextInBox(text.data(), static_cast<std::int32_t>(text.size()), &box, 0);
  const int inside = CountOf(kBlack, box);
  EXPECT_GT(inside, 20);
  // An equal count over the whole image means that no black pixel fell outside the box.
  EXPECT_EQ(CountOf(kBlack, {0, 0, 40, 60}), inside);
  // 'H': its left column is solid for 7 rows, starting one pixel below the top.
  for (int v = 6; v < 13; ++v) EXPECT_EQ(image_.Pixel(5, v), kBlack) << v;
  EXPECT_EQ(image_.Pixel(6, 6), kWhite);
  EXPECT_EQ(image_.Pixel(7, 9), kBlack);  // the bar
}

TEST_F(Text, LongTextWrapsAtBlanksAndStopsAtTheBottom) {
  ops::SetTextMode(1);
  const std::string text = "aaa bbb ccc ddd eee fff ggg";
  // A character cell is 6 pixels wide, so 24 columns hold four, and the text has more words than
  // the lines that fit.
  const Rect box{0, 0, 25, 24};  // four characters a line, two and a half lines
  ops::DrawTextInBox(text.data(), static_cast<std::int32_t>(text.size()), &box, 0);
  // Lines start at 1, 11 and 21: the third is cut by the box.
  EXPECT_GT(CountOf(kBlack, {1, 0, 9, 24}), 0);
  EXPECT_GT(CountOf(kBlack, {11, 0, 19, 24}), 0);
  EXPECT_GT(CountOf(kBlack, {21, 0, 25, 24}), 0);
  EXPECT_EQ(CountOf(kBlack, {25, 0, 40, 60}), 0);
  EXPECT_EQ(CountOf(kBlack, {0, 24, 40, 60}), 0);
}

TEST_F(Text, ModesAndJustification) {
  const std::string text = "I";
  ops::SetBackgroundColor(&kRed);
  const Rect box{0, 0, 12, 60};
  ops::SetTextMode(0);  // the box is erased to the background first
  ops::DrawTextInBox(text.data(), 1, &box, 1);
  const Argb red{0xFF, 0xFF, 0, 0};
  EXPECT_EQ(image_.Pixel(0, 0), red);
  // Centred: the 'I' stem lies in the middle of the box.
  EXPECT_EQ(image_.Pixel(29, 4), kBlack);
  ops::SetTextMode(0x31);  // inactive text is gray, and nothing is erased
  const Rect lower{20, 0, 32, 60};
  ops::DrawTextInBox(text.data(), 1, &lower, -1);
  const Argb stem = image_.Pixel(56, 24);  // right-aligned: the cell starts at 54
  EXPECT_EQ(stem.r, 0x7F);                 // between black and red
  EXPECT_EQ(stem.g, 0);
  // The background is red at this point, so a white corner shows that this mode left the box
  // unerased.
  EXPECT_EQ(image_.Pixel(0, 20), kWhite);
  ops::SetTextMode(0);
}

TEST_F(Text, BiggerSizeScalesGlyphs) {
  ops::SetTextMode(1);
  const Rect box{0, 0, 40, 60};
  ops::SetTextSize(9);
  ops::DrawTextInBox("W", 1, &box, 0);
  const int small = CountOf(kBlack, box);
  // Clears the small glyph, which would otherwise add to the second count.
  ops::EraseRectangle(&box);
  ops::SetTextSize(24);
  ops::DrawTextInBox("W", 1, &box, 0);
  // At size 24 each glyph pixel becomes a 2 by 2 block, so the count is fourfold, and a cell is 12
  // wide, so two measure 24.
  EXPECT_EQ(CountOf(kBlack, box), 4 * small);
  EXPECT_EQ(ops::MeasureTextWidth("WW", 2), 24);
  ops::SetTextSize(0);
}

TEST_F(Text, ThemedFrameIsDrawnOnTheEdge) {
  const Rect r{5, 5, 25, 45};
  EXPECT_EQ(ops::DrawThemedFrame(&r, 1), kNoErr);
  const Argb top = image_.Pixel(20, 5);
  EXPECT_LT(top.r, 0xFF);
  EXPECT_EQ(top.r, top.b);
  EXPECT_EQ(image_.Pixel(20, 15), kWhite);  // the inside is left alone
  EXPECT_EQ(ops::DrawThemedFrame(nullptr, 1), kParamErr);
}

}  // namespace
}  // namespace lumora::platform::test
