/*
 * Converts fixed-point matrices to doubles and back, and composes, applies and classifies them.
 * Callers go through ToReal, chain Concatenate calls on the real matrices and round once in
 * FromReal, so intermediate products lose no fixed-point precision. Classify instead works on the
 * stored integers. The functions share no state.
 */
#include "matrices/matrix_math.h"

#include "fixed/fixed_math.h"

namespace lumora::platform::matrices {
namespace {

// The third column is 2.30, the others 16.16.
int ShiftOf(int column) {
  return column == 2 ? 30 : 16;
}

}  // namespace

Real3x3 ToReal(const MatrixRecord& m) {
  Real3x3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = fixed::ToDouble(m.matrix[i][j], ShiftOf(j));
  return r;
}

MatrixRecord FromReal(const Real3x3& r) {
  MatrixRecord m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.matrix[i][j] = fixed::FromDouble(r[i][j], ShiftOf(j));
  return m;
}

// With row vectors the left factor acts first, so the result maps a point through first and next
// through then. The sums rely on r starting at zero.
Real3x3 Concatenate(const Real3x3& first, const Real3x3& then) {
  Real3x3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += first[i][k] * then[k][j];
  return r;
}

Real3x3 Identity() {
  return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
}
Real3x3 Translation(double dx, double dy) {
  return {{{1, 0, 0}, {0, 1, 0}, {dx, dy, 1}}};
}
Real3x3 Scaling(double sx, double sy) {
  return {{{sx, 0, 0}, {0, sy, 0}, {0, 0, 1}}};
}

RealPoint Transform(const Real3x3& m, RealPoint p) {
  const double x = p.x * m[0][0] + p.y * m[1][0] + m[2][0];
  const double y = p.x * m[0][1] + p.y * m[1][1] + m[2][1];
  const double w = p.x * m[0][2] + p.y * m[1][2] + m[2][2];
  // A point at infinity has no finite image; keep the affine part.
  if (w == 0) return {x, y};
  return {x / w, y / w};
}

// Tests run from the most general kind to the simplest, and the comparisons are exact: a scale one
// unit away from kFixedOne already counts as scaling. Once an off-diagonal term is found, the
// diagonal no longer matters.
MatrixType Classify(const MatrixRecord& m) {
  const auto& a = m.matrix;
  if (a[0][2] != 0 || a[1][2] != 0 || a[2][2] != fixed::kFractOne) return kPerspectiveMatrixType;
  const bool translates = a[2][0] != 0 || a[2][1] != 0;
  if (a[0][1] != 0 || a[1][0] != 0)
    return translates ? kLinearTranslateMatrixType : kLinearMatrixType;
  const bool scales = a[0][0] != fixed::kFixedOne || a[1][1] != fixed::kFixedOne;
  if (scales) return translates ? kScaleTranslateMatrixType : kScaleMatrixType;
  return translates ? kTranslateMatrixType : kIdentityMatrixType;
}

}  // namespace lumora::platform::matrices
