/*
 * Orders the tiles of a cylinder or a cube panorama so that those nearest the default view come
 * first. The view and each tile are reduced to circles, and a tile's distance tells how far its
 * circle lies from the view's. Each ordering function counts the tiles, fills one distance per
 * tile in a fixed fill order and lets SortAndWrite put out the tile numbers. The caller's order
 * array needs room for one number per tile; with no tiles it is left untouched.
 */
#include "geometry/tile_order.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/result_code.h"
#include "host/temp_block.h"

namespace vrx::geometry {
namespace {

constexpr double kDegreesToRadians = 0.017453292519943;
constexpr double kHalfDegreesToRadians = 0.008726646259971667;  // pi / 360

// The tile's number stays beside its distance, so that it is still known after the sort has moved
// the pair.
struct OrderPair {
  float distance;
  std::int32_t index;
};

// Tile count of a grid; the working arrays are bounded by what 32-bit
// indices can name.
std::int32_t TileCount(std::int64_t across, std::int64_t down, std::int64_t faces) {
  // Two negative counts would multiply to a positive one, so the signs are tested before the
  // product. Zero is allowed and means an empty order.
  if (across < 0 || down < 0) throw ResultCode{lumora::kParamErr};
  const std::int64_t n = across * down * faces;
  if (n > std::numeric_limits<std::int32_t>::max() / std::int64_t(sizeof(OrderPair)))
    throw ResultCode{lumora::kParamErr};
  return std::int32_t(n);
}

// The working array of pairs, one per tile, numbered from 1 in fill order.
class OrderPairs {
 public:
  explicit OrderPairs(std::int32_t n)
      : count_(n),
        block_(lumora::BlockSize(n) * lumora::BlockSize(sizeof(OrderPair)), true, false) {
    for (std::int32_t k = 0; k < n; ++k) Pairs()[k] = {0.0f, k + 1};
  }

  OrderPair* Pairs() const { return block_.As<OrderPair>(); }

  // Stable by increasing distance; a distance that is not a number sorts last
  // so that the order stays a strict weak one.
  void SortAndWrite(std::int32_t* order) const {
    OrderPair* p = Pairs();
    std::stable_sort(p, p + count_, [](const OrderPair& a, const OrderPair& b) {
      if (std::isnan(b.distance)) return !std::isnan(a.distance);
      if (std::isnan(a.distance)) return false;
      return a.distance < b.distance;
    });
    for (std::int32_t k = 0; k < count_; ++k) order[k] = p[k].index;
  }

 private:
  std::int32_t count_;
  TempBlock block_;
};

struct CylinderCircle {
  float pan, tilt, radius, period;
};

// The gap between the rims of two circles in the pan and tilt plane, in radians; it is negative
// when they overlap. A period of 0 means that the pan does not wrap around.
float CylinderDistance(const CylinderCircle& view, float pan, float tilt, float radius) {
  double dPan = double(view.pan) - pan;
  if (view.period != 0.0f) {
    dPan = std::fabs(std::fmod(dPan, double(view.period)));
    // More than half a turn apart is shorter the other way round: with a period of 6.28 a
    // difference of 6.0 becomes 0.28.
    if (dPan > view.period / 2.0) dPan = view.period - dPan;
  }
  const double dTilt = double(view.tilt) - tilt;
  return float(std::hypot(dPan, dTilt) - view.radius - radius);
}

// The rows of a cylinder, spaced evenly in tangent of tilt from the top.
struct TiltRow {
  float tilt, height;
};

// Equal steps in tangent are equal heights on the cylinder, so the angles shrink away from the
// horizon. For tilts of -45 to 45 degrees in 4 rows the tangent falls by 0.5 a row: row 0 spans 45
// to 26.6 degrees, row 1 spans 26.6 to 0.
TiltRow RowOf(double minTilt, double maxTilt, std::int32_t rows, std::int32_t j) {
  const double top = std::tan(maxTilt);
  const double step = (std::tan(maxTilt) - std::tan(minTilt)) / rows;
  const float upper = float(std::atan(top - j * step));
  const float lower = float(std::atan(top - (j + 1) * step));
  return {(upper + lower) / 2.0f, upper - lower};
}

struct CylinderSetup {
  CylinderCircle view;
  double minPan, maxPan, minTilt, maxTilt;
};

// Angles come in degrees and leave in radians. They are rounded to float before the later double
// arithmetic, so the order of nearly equal distances can depend on this rounding. Only a full turn
// gets a period.
CylinderSetup SetUpCylinder(const CylinderView& v) {
  CylinderSetup s;
  s.minPan = float(v.minPan * kDegreesToRadians);
  s.maxPan = float(v.maxPan * kDegreesToRadians);
  s.minTilt = float(v.minTilt * kDegreesToRadians);
  s.maxTilt = float(v.maxTilt * kDegreesToRadians);
  const float fov = float(v.defaultFieldOfView * kDegreesToRadians);
  s.view = {float(v.defaultPan * kDegreesToRadians), float(v.defaultTilt * kDegreesToRadians),
            ViewRadius(fov, v.windowWidth, v.windowHeight),
            v.full360 ? float(s.maxPan - s.minPan) : 0.0f};
  return s;
}

struct Vec3 {
  double x, y, z;
};

Vec3 Normalised(Vec3 v) {
  const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A zero vector has no direction and is returned as it is, which avoids a division by zero.
  if (len == 0.0) return v;
  return {v.x / len, v.y / len, v.z / len};
}

double Dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// q p q* for a unit quaternion (w, axis).
Vec3 Rotate(double w, const Vec3& axis, const Vec3& p) {
  // With t2 as twice the cross product of axis and p, the rotation is p + w t2 + axis x t2. This
  // short form holds for unit quaternions only, which is why CubeTileCircle normalises first.
  const Vec3 t = Cross(axis, p);
  const Vec3 t2 = {2 * t.x, 2 * t.y, 2 * t.z};
  const Vec3 c = Cross(axis, t2);
  return {p.x + w * t2.x + c.x, p.y + w * t2.y + c.y, p.z + w * t2.z + c.z};
}

// A circle on the unit sphere: the cotangent of its angular radius, and its centre direction
// divided by the sine of that radius. In this form CubeDistance needs only products and sums.
struct CubeCircle {
  float cotR, x, y, z;
};

CubeCircle CubeTileCircle(const float* record, double halfWidth) {
  double w = record[0];
  Vec3 axis = {record[1], record[2], record[3]};
  // The squared length of the quaternion is the distance of the face plane, so it has to be taken
  // before the quaternion is normalised.
  const double h = w * w + Dot(axis, axis);
  const double len = std::sqrt(h);
  if (len != 0.0) {
    w /= len;
    axis = {axis.x / len, axis.y / len, axis.z / len};
  }
  const double u = record[4];
  const double v = record[5];
  const Vec3 corners[4] = {
      Normalised(Rotate(w, axis, {u - halfWidth, v - 1, -h})),
      Normalised(Rotate(w, axis, {u + halfWidth, v - 1, -h})),
      Normalised(Rotate(w, axis, {u - halfWidth, v + 1, -h})),
      Normalised(Rotate(w, axis, {u + halfWidth, v + 1, -h})),
  };
  static constexpr int kPairs[6][2] = {{1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {3, 2}};
  // The smallest dot product belongs to the two corners farthest apart, and these serve as the
  // ends of the circle's diameter.
  double smallest = 1.0;
  int first = 1, second = 0;
  for (const auto& pair : kPairs) {
    const double dot = Dot(corners[pair[0]], corners[pair[1]]);
    if (dot < smallest) {
      smallest = dot;
      first = pair[0];
      second = pair[1];
    }
  }
  // The half-angle formula gives the radius from the cosine of the whole angle: corners 90 degrees
  // apart have a dot product of 0, so the cosine of the half is 0.707 and the cotangent 1.
  const double cosHalf = std::sqrt((smallest + 1) / 2);
  const double sinHalf = std::sqrt(1 - cosHalf * cosHalf);
  const Vec3 d =
      Normalised({corners[first].x + corners[second].x, corners[first].y + corners[second].y,
                  corners[first].z + corners[second].z});
  return {float(cosHalf / sinHalf), float(d.x / sinHalf), float(d.y / sinHalf),
          float(d.z / sinHalf)};
}

// For radii R and S and centres an angle D apart this is (cos R cos S - cos D) / (sin R sin S). It
// grows with D and equals 1 when the circles touch from outside: two radii of 45 degrees give -1
// at D = 0 and 1 at D = 90.
float CubeDistance(const CubeCircle& a, const CubeCircle& b) {
  return float(double(a.cotR) * b.cotR - double(a.x) * b.x - double(a.y) * b.y - double(a.z) * b.z);
}

// The six standard faces as rotations: axis and angle in degrees.
struct FaceRotation {
  float x, y, z, degrees;
};
// The order of the faces fixes the tile numbers, as all tiles of one face are written before the
// next.
constexpr FaceRotation kFaces[6] = {{0, 1, 0, 0},    {0, 1, 0, -90}, {0, 1, 0, -180},
                                    {0, 1, 0, -270}, {1, 0, 0, 90},  {1, 0, 0, -90}};

void BuildStandardCubeRecords(std::int32_t a, std::int32_t b, float* records) {
  // Scaling the quaternion by the root of b puts the face plane at distance b, where a face
  // reaches from -b to b and each of its b rows is 2 high.
  const double s = std::sqrt(double(b));
  float* out = records;
  for (const FaceRotation& face : kFaces) {
    const double half = face.degrees * kHalfDegreesToRadians;
    Vec3 axis = Normalised({face.x, face.y, face.z});
    for (std::int32_t r = 0; r < b; ++r) {
      for (std::int32_t col = 0; col < a; ++col) {
        out[0] = float(std::cos(half) * s);
        out[1] = float(axis.x * std::sin(half) * s);
        out[2] = float(axis.y * std::sin(half) * s);
        out[3] = float(axis.z * std::sin(half) * s);
        // The centre of the tile across the face: for a = 2 and b = 2 the columns give -1 and 1.
        // The conversion to double comes first, so the division keeps its fraction.
        out[4] = float(double(2 * col - a + 1) * b / a);
        out[5] = float(b - 1 - 2 * r);
        out[6] = 1.0f;
        out[7] = 0.0f;
        out += kCubeTileRecordFloats;
      }
    }
  }
}

}  // namespace

float ViewRadius(float fieldOfView, std::int32_t windowWidth, std::int32_t windowHeight) {
  const double v = fieldOfView;
  // The field of view is the vertical one. It gives the focal length in pixels, from which the
  // horizontal angle follows; the radius is half the diagonal of the two, so a square window gives
  // 0.707 times the field of view.
  const double f = ((windowHeight - 1) * 0.5) / std::tan(v / 2);
  const double u = 2 * std::atan(((windowWidth - 1) * 0.5) / f);
  return float(0.5 * std::hypot(v, u));
}

// Here a counts the rows and b the columns. Tiles are numbered down each column: with a = 2 and b
// = 3 the top tile of the second column is number 3.
void OrderColumnCylinderTiles(std::int32_t a, std::int32_t b, const CylinderView& v,
                              std::int32_t* order) {
  const std::int32_t n = TileCount(a, b, 1);
  if (n == 0) return;
  const CylinderSetup s = SetUpCylinder(v);
  OrderPairs pairs(n);
  const double panStep = (s.maxPan - s.minPan) / b;
  OrderPair* p = pairs.Pairs();
  for (std::int32_t i = 0; i < b; ++i) {
    const float pan = float(s.minPan + panStep / 2 + i * panStep);
    for (std::int32_t j = 0; j < a; ++j) {
      const TiltRow row = RowOf(s.minTilt, s.maxTilt, a, j);
      const float radius = float(0.5 * std::hypot(panStep, double(row.height)));
      (p++)->distance = CylinderDistance(s.view, pan, row.tilt, radius);
    }
  }
  pairs.SortAndWrite(order);
}

// Here a counts the columns and b the rows, the reverse of OrderColumnCylinderTiles. Each row is
// filled from the greatest pan down, so tile 1 is the top tile at the maxPan end.
void OrderRowCylinderTiles(std::int32_t a, std::int32_t b, const CylinderView& v,
                           std::int32_t* order) {
  const std::int32_t n = TileCount(a, b, 1);
  if (n == 0) return;
  const CylinderSetup s = SetUpCylinder(v);
  OrderPairs pairs(n);
  const double panStep = (s.maxPan - s.minPan) / a;
  OrderPair* p = pairs.Pairs();
  for (std::int32_t i = 0; i < b; ++i) {
    const TiltRow row = RowOf(s.minTilt, s.maxTilt, b, i);
    const float radius = float(0.5 * std::hypot(panStep, double(row.height)));
    for (std::int32_t col = a - 1; col >= 0; --col) {
      const float pan = float(s.minPan + panStep / 2 + col * panStep);
      (p++)->distance = CylinderDistance(s.view, pan, row.tilt, radius);
    }
  }
  pairs.SortAndWrite(order);
}

void OrderCubeTiles(std::int32_t a, std::int32_t b, const float* tileRecords, float defaultPan,
                    float defaultTilt, float defaultFieldOfView, std::int32_t windowWidth,
                    std::int32_t windowHeight, bool inDegrees, std::int32_t* order) {
  const std::int32_t n = TileCount(a, b, 6);
  if (n == 0) return;
  if (inDegrees) {
    defaultPan = float(defaultPan * kDegreesToRadians);
    defaultTilt = float(defaultTilt * kDegreesToRadians);
    defaultFieldOfView = float(defaultFieldOfView * kDegreesToRadians);
  }
  // Declared outside the branch because tileRecords points into it until the distances are done.
  // It has size 0 when the caller brings records, which must then number 6 * a * b.
  TempBlock built(tileRecords ? 0 : lumora::BlockSize(n) * kCubeTileRecordFloats * sizeof(float),
                  true, false);
  if (!tileRecords) {
    BuildStandardCubeRecords(a, b, built.As<float>());
    tileRecords = built.As<float>();
  }
  const double r = ViewRadius(defaultFieldOfView, windowWidth, windowHeight);
  const double cosTilt = std::cos(double(defaultTilt));
  // Pan 0 and tilt 0 look along negative z, where the first, unrotated face lies.
  const Vec3 d = {-std::sin(double(defaultPan)) * cosTilt, std::sin(double(defaultTilt)),
                  -std::cos(double(defaultPan)) * cosTilt};
  const double sinR = std::sin(r);
  const CubeCircle view = {float(1 / std::tan(r)), float(d.x / sinR), float(d.y / sinR),
                           float(d.z / sinR)};
  OrderPairs pairs(n);
  // Half a tile's width in units of half its height: a = 4 and b = 2 give 0.5.
  const double halfWidth = double(b) / a;
  OrderPair* p = pairs.Pairs();
  for (std::int32_t k = 0; k < n; ++k) {
    p[k].distance = CubeDistance(
        view, CubeTileCircle(tileRecords + std::size_t(k) * kCubeTileRecordFloats, halfWidth));
  }
  pairs.SortAndWrite(order);
}

}  // namespace vrx::geometry
