// 3 x 3 transformation matrices. A point (x, y) maps as the row vector
// [x y 1] times the matrix: x' = (a x + c y + tx) / (u x + v y + w) and
// y' = (b x + d y + ty) / (u x + v y + w), with a = [0][0], b = [0][1],
// c = [1][0], d = [1][1], tx = [2][0], ty = [2][1] in 16.16 and the third
// column u, v, w in 2.30. The arithmetic runs in doubles and rounds back,
// saturating what does not fit.
#pragma once

#include <lumora/types.h>

#include <array>

namespace lumora::platform::matrices {

using Real3x3 = std::array<std::array<double, 3>, 3>;

Real3x3 ToReal(const MatrixRecord& m);
MatrixRecord FromReal(const Real3x3& r);
Real3x3 Concatenate(const Real3x3& first, const Real3x3& then);
Real3x3 Identity();
Real3x3 Translation(double dx, double dy);
Real3x3 Scaling(double sx, double sy);

struct RealPoint {
  double x;
  double y;
};
RealPoint Transform(const Real3x3& m, RealPoint p);

// Classification of a matrix, as GetMatrixType answers it.
enum MatrixType : std::int16_t {
  kIdentityMatrixType = 0,
  kTranslateMatrixType = 1,
  kScaleMatrixType = 2,
  kScaleTranslateMatrixType = 3,
  kLinearMatrixType = 4,
  kLinearTranslateMatrixType = 5,
  kPerspectiveMatrixType = 6,
};
MatrixType Classify(const MatrixRecord& m);

}  // namespace lumora::platform::matrices
