/*
 * Checks 3 x 3 matrices that multiply points as row vectors, so translation sits in the bottom
 * row. Entries are 16.16 except the bottom right one, where 0x40000000 stands for one. Operations
 * change a matrix in place, and a translation takes effect after what the matrix already does, so
 * the order of calls matters. TransformFixedRectBy overwrites its rectangle with the bounds of the
 * mapped corners, which is why the tests start each mapping with a fresh one.
 */
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <cstring>

#include "core/ops.h"

namespace ops = lumora::platform::ops;
using lumora::Fixed;
using lumora::FixedPoint;
using lumora::FixedRect;
using lumora::MatrixRecord;

namespace {

// Multiplying is well defined for negative n too. The result fits only for n from -32768 to 32767.
constexpr Fixed F(int n) {
  return n * 0x10000;
}

MatrixRecord Identity() {
  MatrixRecord m;
  ops::SetIdentityMatrix(&m);
  return m;
}

void ExpectRect(const FixedRect& r, Fixed left, Fixed top, Fixed right, Fixed bottom) {
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right, right);
  EXPECT_EQ(r.bottom, bottom);
}

TEST(Matrices, IdentityTranslationAndScalingAreClassified) {
  MatrixRecord m = Identity();
  const MatrixRecord expected{{{0x10000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x40000000}}};
  // Compares every bit of the record, so all nine entries must be set, not just the diagonal.
  EXPECT_EQ(std::memcmp(&m, &expected, sizeof m), 0);
  EXPECT_EQ(ops::GetMatrixType(&m), 0);

  ops::TranslateMatrixBy(&m, F(10), F(-5));
  EXPECT_EQ(m.matrix[2][0], F(10));
  EXPECT_EQ(m.matrix[2][1], F(-5));
  EXPECT_EQ(ops::GetMatrixType(&m), 1);

  MatrixRecord s = Identity();
  ops::ScaleMatrixBy(&s, F(2), F(3), 0, 0);
  EXPECT_EQ(s.matrix[0][0], F(2));
  EXPECT_EQ(s.matrix[1][1], F(3));
  EXPECT_EQ(ops::GetMatrixType(&s), 2);

  // Scaling about a point keeps that point where it is.
  MatrixRecord about = Identity();
  ops::ScaleMatrixBy(&about, F(2), F(3), F(10), F(10));
  // Keeping (10, 10) in place takes a translation of 10 - 2 * 10 = -10 across and 10 - 3 * 10 =
  // -20 down, so the matrix now counts as scaling with translation.
  EXPECT_EQ(about.matrix[2][0], F(-10));
  EXPECT_EQ(about.matrix[2][1], F(-20));
  EXPECT_EQ(ops::GetMatrixType(&about), 3);

  MatrixRecord rotation{{{0, 0x10000, 0}, {-0x10000, 0, 0}, {0, 0, 0x40000000}}};
  EXPECT_EQ(ops::GetMatrixType(&rotation), 4);
  // A single unit, 1/65536 of a pixel, is enough to count as translation.
  rotation.matrix[2][0] = 1;
  EXPECT_EQ(ops::GetMatrixType(&rotation), 5);
  MatrixRecord perspective = Identity();
  perspective.matrix[0][2] = 0x100;
  EXPECT_EQ(ops::GetMatrixType(&perspective), 6);
}

TEST(Matrices, TransformedRectanglesAreMovedBackToTheOrigin) {
  // A track matrix that scales by 2 and places the track at (30, 40): the
  // node movie assembly maps its bounds and translates them back.
  MatrixRecord m = Identity();
  ops::ScaleMatrixBy(&m, F(2), F(2), 0, 0);
  ops::TranslateMatrixBy(&m, F(30), F(40));
  FixedRect r{0, 0, F(320), F(240)};
  EXPECT_EQ(ops::TransformFixedRectBy(&m, &r, nullptr), 1);
  // The right edge is 320 * 2 + 30 = 670 and the bottom 240 * 2 + 40 = 520. The offset isn't
  // doubled, because it was added after the scaling.
  ExpectRect(r, F(30), F(40), F(670), F(520));
  // For the same reason, subtracting the mapped corner cancels the offset exactly and leaves the
  // scaling alone.
  ops::TranslateMatrixBy(&m, -r.left, -r.top);
  FixedRect again{0, 0, F(320), F(240)};
  ops::TransformFixedRectBy(&m, &again, nullptr);
  ExpectRect(again, 0, 0, F(640), F(480));
}

TEST(Matrices, RotatedRectanglesGiveTheirBoundsAndCorners) {
  const MatrixRecord quarterTurn{{{0, 0x10000, 0}, {-0x10000, 0, 0}, {0, 0, 0x40000000}}};
  FixedRect r{0, 0, F(100), F(50)};
  FixedPoint corners[4];
  // This matrix sends (x, y) to (-y, x), so (100, 50) lands on (-50, 100). The return value is 0
  // although the result is upright again. Corners come in the order top left, top right, bottom
  // right, bottom left of the source.
  EXPECT_EQ(ops::TransformFixedRectBy(&quarterTurn, &r, corners), 0);
  ExpectRect(r, F(-50), 0, 0, F(100));
  const FixedPoint expected[4] = {{0, 0}, {0, F(100)}, {F(-50), F(100)}, {F(-50), 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(corners[i].x, expected[i].x) << i;
    EXPECT_EQ(corners[i].y, expected[i].y) << i;
  }
}

TEST(Matrices, MapRectangleMatrixMapsOneRectangleOntoAnother) {
  const lumora::Rect source{0, 0, 100, 200};        // top, left, bottom, right
  const lumora::Rect destination{10, 20, 60, 120};  // half the size, moved
  MatrixRecord m;
  ASSERT_EQ(ops::MapRectangleMatrix(&source, &destination, &m), 0);
  EXPECT_EQ(ops::GetMatrixType(&m), 3);
  // FixedRect starts with left, Rect with top, so this is the source rectangle again. Half size
  // plus an offset of (20, 10) gives the destination.
  FixedRect r{0, 0, F(200), F(100)};
  ops::TransformFixedRectBy(&m, &r, nullptr);
  ExpectRect(r, F(20), F(10), F(120), F(60));

  // A third of a pixel per pixel: rounding, not truncation.
  const lumora::Rect wide{0, 0, 3, 3}, one{0, 0, 1, 1};
  ASSERT_EQ(ops::MapRectangleMatrix(&wide, &one, &m), 0);
  EXPECT_EQ(m.matrix[0][0], 0x5555);

  // Top and bottom are both 5, so there is no height to divide by. The call reports the error and
  // also resets m, which still held the last mapping, to identity.
  const lumora::Rect empty{5, 5, 5, 50};
  EXPECT_EQ(ops::MapRectangleMatrix(&empty, &destination, &m), lumora::kEmptyRectErr);
  const MatrixRecord identity = Identity();
  EXPECT_EQ(std::memcmp(&m, &identity, sizeof m), 0);
  EXPECT_EQ(ops::MapRectangleMatrix(nullptr, &destination, &m), lumora::kParamErr);
}

TEST(Matrices, ConcatenationAppliesTheFirstMatrixFirst) {
  MatrixRecord translate = Identity();
  ops::TranslateMatrixBy(&translate, F(5), 0);
  MatrixRecord scale = Identity();
  ops::ScaleMatrixBy(&scale, F(2), F(2), 0, 0);
  // The product goes into the second matrix. The edges 0 and 1 move to 5 and 6, then double to 10
  // and 12; scaling first would give 5 and 7.
  ops::ConcatenateMatrices(&translate, &scale);  // translate, then scale
  FixedRect r{0, 0, F(1), F(1)};
  ops::TransformFixedRectBy(&scale, &r, nullptr);
  ExpectRect(r, F(10), 0, F(12), F(2));
}

TEST(Matrices, ResultsThatDoNotFitSaturate) {
  MatrixRecord m = Identity();
  ops::TranslateMatrixBy(&m, 0x7FFF0000, 0);
  // 32767 + 32767 stops at the largest Fixed, while -32768 is still reached exactly. The next call
  // goes below that, and the value stays there instead of wrapping to a positive one.
  ops::TranslateMatrixBy(&m, 0x7FFF0000, static_cast<Fixed>(0x80000000u));
  EXPECT_EQ(m.matrix[2][0], 0x7FFFFFFF);
  ops::TranslateMatrixBy(&m, 0, static_cast<Fixed>(0x80000000u));
  EXPECT_EQ(m.matrix[2][1], static_cast<Fixed>(0x80000000u));
  FixedRect r{0, 0, 0x7FFF0000, 0x7FFF0000};
  MatrixRecord scale = Identity();
  ops::ScaleMatrixBy(&scale, F(4), F(4), 0, 0);
  ops::TransformFixedRectBy(&scale, &r, nullptr);
  // 4 * 32767 doesn't fit either, so the far edges stop at the limit while the zero edges stay
  // put.
  ExpectRect(r, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF);
}

}  // namespace
