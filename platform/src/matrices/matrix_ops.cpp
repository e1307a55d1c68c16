// The matrix host operations.
#include <lumora/result_codes.h>

#include <algorithm>

#include "core/ops.h"
#include "fixed/fixed_math.h"
#include "matrices/matrix_math.h"

namespace lumora::platform::ops {

using namespace lumora::platform::matrices;

void SetIdentityMatrix(MatrixRecord* m) {
  if (m) *m = FromReal(Identity());
}

// A null matrix counts as the identity.
std::int16_t GetMatrixType(const MatrixRecord* m) {
  return m ? Classify(*m) : kIdentityMatrixType;
}

// The translation is appended, so it acts after what the matrix already does and is not scaled by
// it: a matrix that doubles, moved by 10, takes x = 5 to 20.
void TranslateMatrixBy(MatrixRecord* m, Fixed dx, Fixed dy) {
  if (!m) return;
  *m = FromReal(
      Concatenate(ToReal(*m), Translation(fixed::ToDouble(dx, 16), fixed::ToDouble(dy, 16))));
}

// Moves the fixed point to the origin, scales there and moves back, all after the existing
// mapping. Scaling an identity by 2 about x = 10 takes 15 to 5, then 10, then 20, while 10 stays
// in place.
void ScaleMatrixBy(MatrixRecord* m, Fixed sx, Fixed sy, Fixed aboutX, Fixed aboutY) {
  if (!m) return;
  const double x = fixed::ToDouble(aboutX, 16), y = fixed::ToDouble(aboutY, 16);
  Real3x3 r = Concatenate(ToReal(*m), Translation(-x, -y));
  r = Concatenate(r, Scaling(fixed::ToDouble(sx, 16), fixed::ToDouble(sy, 16)));
  *m = FromReal(Concatenate(r, Translation(x, y)));
}

// Both operands are converted before the result is stored, so first and inOut may be the same
// matrix.
void ConcatenateMatrices(const MatrixRecord* first, MatrixRecord* inOut) {
  if (!first || !inOut) return;
  *inOut = FromReal(Concatenate(ToReal(*first), ToReal(*inOut)));
}

OSErr MapRectangleMatrix(const Rect* source, const Rect* destination, MatrixRecord* out) {
  if (!source || !destination || !out) return kParamErr;
  // Set before the size check, so an empty source returns kEmptyRectErr with an identity matrix in
  // out.
  SetIdentityMatrix(out);
  const int sw = source->right - source->left, sh = source->bottom - source->top;
  if (sw <= 0 || sh <= 0) return kEmptyRectErr;
  const int dw = destination->right - destination->left;
  const int dh = destination->bottom - destination->top;
  Real3x3 r = Translation(-source->left, -source->top);
  // The source is at the origin by now, so scaling leaves its top left corner there for the last
  // translation to place. Mapping 0..100 to 50..250 scales by 2 and moves by 50: x = 25 gives 100.
  // An empty or reversed destination is accepted and gives a zero or negative scale.
  r = Concatenate(r, Scaling(static_cast<double>(dw) / sw, static_cast<double>(dh) / sh));
  *out = FromReal(Concatenate(r, Translation(destination->left, destination->top)));
  return kNoErr;
}

// Replaces rect by the bounding box of its mapped corners and returns 1 when that box is the exact
// image. The optional corners array needs room for four points, filled as top left, top right,
// bottom right, bottom left.
Boolean TransformFixedRectBy(const MatrixRecord* m, FixedRect* rect, FixedPoint* corners) {
  if (!m || !rect) return 0;
  const Real3x3 r = ToReal(*m);
  const double l = fixed::ToDouble(rect->left, 16), t = fixed::ToDouble(rect->top, 16);
  const double rt = fixed::ToDouble(rect->right, 16), b = fixed::ToDouble(rect->bottom, 16);
  const RealPoint mapped[4] = {Transform(r, {l, t}), Transform(r, {rt, t}), Transform(r, {rt, b}),
                               Transform(r, {l, b})};
  // Taking minima and maxima keeps left <= right under mirroring: a horizontal scale of -1 turns
  // 10..30 into -30..-10.
  double minX = mapped[0].x, maxX = minX, minY = mapped[0].y, maxY = minY;
  for (int i = 0; i < 4; ++i) {
    minX = std::min(minX, mapped[i].x);
    maxX = std::max(maxX, mapped[i].x);
    minY = std::min(minY, mapped[i].y);
    maxY = std::max(maxY, mapped[i].y);
    if (corners)
      corners[i] = {fixed::FromDouble(mapped[i].x, 16), fixed::FromDouble(mapped[i].y, 16)};
  }
  *rect = {fixed::FromDouble(minX, 16), fixed::FromDouble(minY, 16), fixed::FromDouble(maxX, 16),
           fixed::FromDouble(maxY, 16)};
  // The image is itself a rectangle unless the matrix rotates, skews or
  // adds perspective.
  return Classify(*m) <= kScaleTranslateMatrixType ? 1 : 0;
}

}  // namespace lumora::platform::ops
