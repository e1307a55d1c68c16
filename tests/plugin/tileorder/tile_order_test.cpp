/*
 * Checks the tile ordering functions against distances worked out a second time here in double
 * precision. The parameterised suites send one case both to the function under test and to a
 * reference that follows the tile numbering, then hand both results to
 * ExpectOrderFollowsDistances. Tile numbers start at 1, so the distance of tile k is stored at k -
 * 1. The remaining tests pin exact orders where the geometry is simple enough to work out by hand,
 * and use damaged or empty input to check what must hold without any meaningful distance.
 */
#include "geometry/tile_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <ostream>
#include <vector>

#include "host/result_code.h"

namespace vrx::geometry {
namespace {

using Order = std::vector<std::int32_t>;
constexpr double kPi = 3.14159265358979323846;
double Rad(double degrees) {
  return degrees * kPi / 180;
}

// The reference: the view circle's radius from the two fields of view.
double ReferenceViewRadius(double fov, int w, int h) {
  const double f = (h - 1) / 2.0 / std::tan(fov / 2);
  const double hfov = 2 * std::atan((w - 1) / 2.0 / f);
  return std::sqrt(fov * fov + hfov * hfov) / 2;
}

// The check that `order` names every tile once, in increasing reference
// distance (up to near-equal distances). A tile may have more than one
// candidate distance where the rule's choice rests on rounding.
using Candidates = std::vector<std::vector<double>>;

// The ASSERT macros leave only this function, so a caller carries on after a failure here.
void ExpectOrderFollowsDistances(const Order& order, const Candidates& distance) {
  ASSERT_EQ(order.size(), distance.size());
  Order sorted = order;
  std::sort(sorted.begin(), sorted.end());
  Order all(order.size());
  std::iota(all.begin(), all.end(), 1);
  // This must hold before the loop below, which uses each entry less one as an index into
  // `distance`.
  ASSERT_EQ(sorted, all) << "every tile exactly once";
  double previous = -INFINITY;
  for (std::size_t p = 0; p < order.size(); ++p) {
    std::vector<double> c = distance[order[p] - 1];
    std::sort(c.begin(), c.end());
    // Takes the smallest candidate that does not step back, which leaves the most room for the
    // tiles that follow.
    const auto next =
        std::find_if(c.begin(), c.end(), [&](double d) { return d >= previous - 1e-4; });
    ASSERT_NE(next, c.end()) << "position " << p << ": tile " << order[p] << " at distance "
                             << c.back() << " comes after distance " << previous;
    // Keeps the running maximum, because the tolerance may accept a slightly smaller distance.
    // Without it, many small steps back could add up to a large one unnoticed.
    previous = std::max(previous, *next);
  }
}

void ExpectOrderFollowsDistances(const Order& order, const std::vector<double>& distance) {
  Candidates c;
  for (double d : distance) c.push_back({d});
  ExpectOrderFollowsDistances(order, c);
}

struct CylinderCase {
  // GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
  friend void PrintTo(const CylinderCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  bool byRow;
  // `a` is the number of tiles numbered in one run, `b` the number of runs: columns by rows when
  // `byRow` is set, rows by columns otherwise.
  std::int32_t a, b;
  CylinderView view;
};

// Reference distance of tile k, straight from the tile's column and row.
std::vector<double> CylinderDistances(const CylinderCase& c) {
  const CylinderView& v = c.view;
  const int columns = c.byRow ? c.a : c.b;
  const int rows = c.byRow ? c.b : c.a;
  const double minPan = Rad(v.minPan), maxPan = Rad(v.maxPan);
  // A period of zero stands for a panorama that does not wrap.
  const double period = v.full360 ? maxPan - minPan : 0;
  // Rows are equal in height on the cylinder, so they divide the tangent of the tilt and not the
  // tilt itself. With four rows from 45 to -45 degrees, the top row ends at tangent 0.5, which is
  // 26.6 degrees and not 22.5.
  const double tanTop = std::tan(Rad(v.maxTilt)), tanBottom = std::tan(Rad(v.minTilt));
  const double viewRadius =
      ReferenceViewRadius(Rad(v.defaultFieldOfView), v.windowWidth, v.windowHeight);
  std::vector<double> d(std::size_t(c.a) * c.b);
  for (int k = 1; k <= c.a * c.b; ++k) {
    int column, row;
    if (c.byRow) {
      row = (k - 1) / c.a;
      // Row numbering runs from right to left: with a = 4, tile 1 is column 3 and tile 4 is column
      // 0.
      column = c.a - 1 - (k - 1) % c.a;
    } else {
      column = (k - 1) / c.a;
      row = (k - 1) % c.a;
    }
    const double panWidth = (maxPan - minPan) / columns;
    const double pan = minPan + (column + 0.5) * panWidth;
    const double top = std::atan(tanTop - row * (tanTop - tanBottom) / rows);
    const double bottom = std::atan(tanTop - (row + 1) * (tanTop - tanBottom) / rows);
    double dPan = std::fabs(Rad(v.defaultPan) - pan);
    if (period != 0) {
      // Removes whole turns first, then takes the shorter way round. In kTilted a column centred
      // at pan -165 is 265 degrees from the view at 100, which becomes 95.
      dPan = std::fmod(dPan, period);
      dPan = std::min(dPan, period - dPan);
    }
    const double dTilt = Rad(v.defaultTilt) - (top + bottom) / 2;
    // The gap between the view circle and the circle around the tile, negative where they overlap.
    // The view radius shifts all tiles alike, but the tile's half diagonal can change the order,
    // since rows differ in angular height.
    d[k - 1] = std::hypot(dPan, dTilt) - viewRadius - std::hypot(panWidth, top - bottom) / 2;
  }
  return d;
}

Order RunCylinder(const CylinderCase& c) {
  // The fill of -1 is no valid tile number, so a slot left unwritten fails the permutation check.
  Order order(std::size_t(c.a) * c.b, -1);
  if (c.byRow) {
    OrderRowCylinderTiles(c.a, c.b, c.view, order.data());
  } else {
    OrderColumnCylinderTiles(c.a, c.b, c.view, order.data());
  }
  return order;
}

class CylinderTest : public ::testing::TestWithParam<CylinderCase> {};

TEST_P(CylinderTest, FollowsAngularDistance) {
  ExpectOrderFollowsDistances(RunCylinder(GetParam()), CylinderDistances(GetParam()));
}

// kFull and kPartial differ only in the wrap flag, so a difference between their orders comes from
// wrapping alone.
constexpr CylinderView kFull{true, 0, 360, -30, 30, 12, 0, 50, 320, 240};
constexpr CylinderView kPartial{false, 0, 360, -30, 30, 12, 0, 50, 320, 240};
constexpr CylinderView kTilted{true, -180, 180, -45, 60, 100, 35, 40, 400, 300};
constexpr CylinderView kNarrow{false, 20, 140, -20, 20, 60, -10, 30, 200, 200};

// ColumnsGrid and RowsGrid describe the same 12 columns by 4 rows of kTilted in the two
// numberings, which is why their counts are exchanged.
INSTANTIATE_TEST_SUITE_P(Views, CylinderTest,
                         ::testing::Values(CylinderCase{"ColumnsFull", false, 1, 36, kFull},
                                           CylinderCase{"ColumnsPartial", false, 1, 36, kPartial},
                                           CylinderCase{"ColumnsGrid", false, 4, 12, kTilted},
                                           CylinderCase{"ColumnsNarrow", false, 3, 5, kNarrow},
                                           CylinderCase{"RowsFull", true, 24, 2, kFull},
                                           CylinderCase{"RowsGrid", true, 12, 4, kTilted},
                                           CylinderCase{"RowsNarrow", true, 5, 3, kNarrow}),
                         [](const auto& info) { return info.param.name; });

TEST(TileOrder, FullPanoramaWrapsPanButPartialDoesNot) {
  // 36 columns of 10 degrees; the view at pan 12: column 35 (pan 355) is 17
  // degrees away across the seam, 343 without wrapping.
  const CylinderCase full{"", false, 1, 36, kFull};
  const Order wrapped = RunCylinder(full);
  // The centres of these five columns are at 15, 5, 25, 355 and 35 degrees, so their distances
  // from 12 are 3, 7, 13, 17 and 23.
  EXPECT_EQ(Order(wrapped.begin(), wrapped.begin() + 5), (Order{2, 1, 3, 36, 4}));
  const Order plain = RunCylinder({"", false, 1, 36, kPartial});
  EXPECT_EQ(Order(plain.begin(), plain.begin() + 4), (Order{2, 1, 3, 4}));
  EXPECT_EQ(plain.back(), 36);
}

TEST(TileOrder, RowCylinderNumbersColumnsFromTheRight) {
  // One row of 4 columns over 0..360, view at pan 10: the leftmost column is
  // nearest and is the row's last index.
  const CylinderView v{false, 0, 360, -20, 20, 10, 0, 40, 100, 100};
  Order order(4);
  OrderRowCylinderTiles(4, 1, v, order.data());
  // The centres are at 45, 135, 225 and 315 degrees, which puts them 35, 125, 215 and 305 from the
  // view.
  EXPECT_EQ(order, (Order{4, 3, 2, 1}));
}

TEST(TileOrder, EqualDistancesKeepIndexOrder) {
  // Two rows mirrored about the view's tilt, and two columns mirrored about
  // its pan: each pair is exactly tied.
  const CylinderView rows{false, 0, 90, -40, 40, 45, 0, 30, 100, 100};
  Order order(2);
  OrderColumnCylinderTiles(2, 1, rows, order.data());
  // Ties need an exact comparison: ExpectOrderFollowsDistances would accept either order of two
  // equal distances.
  EXPECT_EQ(order, (Order{1, 2}));
  // Four columns over -90..90 with the view at 0: (2, 3) and (1, 4) tie.
  const CylinderView columns{false, -90, 90, -10, 10, 0, 0, 30, 100, 100};
  order.resize(4);
  OrderColumnCylinderTiles(1, 4, columns, order.data());
  // The centres are at -67.5, -22.5, 22.5 and 67.5 degrees, so the inner pair comes first and each
  // pair stays in index order.
  EXPECT_EQ(order, (Order{2, 3, 1, 4}));
}

TEST(TileOrder, SingleTileCylinders) {
  std::int32_t one = 0;
  OrderColumnCylinderTiles(1, 1, kFull, &one);
  EXPECT_EQ(one, 1);
  // Reset so that the second call has to write the value itself.
  one = 0;
  OrderRowCylinderTiles(1, 1, kTilted, &one);
  EXPECT_EQ(one, 1);
}

TEST(TileOrder, ViewRadiusIsHalfTheDiagonalField) {
  EXPECT_NEAR(ViewRadius(float(kPi / 2), 101, 101), kPi / (2 * std::sqrt(2.0)), 1e-5);
  EXPECT_NEAR(ViewRadius(float(Rad(40)), 640, 480), ReferenceViewRadius(Rad(40), 640, 480), 1e-6);
}

// Cube reference: corner directions from rotation matrices of each face.
struct Dir {
  double x, y, z;
};

// The length must not be zero. The callers pass cube corners, or sums of two corners of one tile,
// which never cancel out.
Dir Unit(Dir d) {
  const double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return {d.x / l, d.y / l, d.z / l};
}

double DotOf(Dir a, Dir b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Turning the centre (0, 0, -1) gives +x for face 1, -x for face 3, +y for face 4 and -y for face
// 5.
Dir FaceRotate(int face, Dir p) {
  // Faces 0..3 turn about y by 0, -90, -180, -270 degrees; 4 and 5 about x
  // by 90 and -90.
  if (face < 4) {
    const double t = Rad(-90.0 * face);
    return {p.x * std::cos(t) + p.z * std::sin(t), p.y, -p.x * std::sin(t) + p.z * std::cos(t)};
  }
  const double t = Rad(face == 4 ? 90 : -90);
  return {p.x, p.y * std::cos(t) - p.z * std::sin(t), p.y * std::sin(t) + p.z * std::cos(t)};
}

// Appends tiles slot by slot, then by row from the top, then by column from the left, so that
// position k - 1 belongs to tile k. `facePermutation` names the standard face held by each slot;
// null leaves the faces in place. Angles are in radians.
Candidates CubeDistances(int a, int b, double pan, double tilt, double fov, int w, int h,
                         const int* facePermutation = nullptr) {
  const double rA = ReferenceViewRadius(fov, w, h);
  // Pan 0 and tilt 0 look along -z. A pan of 90 degrees gives -x, the centre of face 3.
  const Dir view = {-std::sin(pan) * std::cos(tilt), std::sin(tilt),
                    -std::cos(pan) * std::cos(tilt)};
  Candidates d;
  for (int slot = 0; slot < 6; ++slot) {
    const int face = facePermutation ? facePermutation[slot] : slot;
    for (int r = 0; r < b; ++r) {
      for (int col = 0; col < a; ++col) {
        // The tile on the face square [-1, 1] x [-1, 1] at z = -1.
        const double x0 = -1 + 2.0 * col / a, x1 = -1 + 2.0 * (col + 1) / a;
        const double y1 = 1 - 2.0 * r / b, y0 = 1 - 2.0 * (r + 1) / b;
        const Dir c[4] = {
            Unit(FaceRotate(face, {x0, y0, -1})), Unit(FaceRotate(face, {x1, y0, -1})),
            Unit(FaceRotate(face, {x0, y1, -1})), Unit(FaceRotate(face, {x1, y1, -1}))};
        // The circle spans the widest pair of corners (for tall or wide
        // tiles that may be a side); pairs as wide as the widest, up to
        // rounding, are candidates too.
        double m = 1;
        for (int i = 1; i < 4; ++i)
          for (int j = 0; j < i; ++j) m = std::min(m, DotOf(c[i], c[j]));
        std::vector<double> candidates;
        for (int i = 1; i < 4; ++i) {
          for (int j = 0; j < i; ++j) {
            if (DotOf(c[i], c[j]) > m + 1e-9) continue;
            const double rB = std::acos(m) / 2;
            const Dir centre = Unit({c[i].x + c[j].x, c[i].y + c[j].y, c[i].z + c[j].z});
            // Grows with the distance between the centres: -1 when one circle touches the other
            // from inside, 1 when they touch from outside. Unlike a plain difference of angles, it
            // also weighs the gap by both radii.
            candidates.push_back((std::cos(rA) * std::cos(rB) - DotOf(view, centre)) /
                                 (std::sin(rA) * std::sin(rB)));
          }
        }
        d.push_back(candidates);
      }
    }
  }
  return d;
}

struct CubeCase {
  friend void PrintTo(const CubeCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::int32_t a, b;
  float pan, tilt, fov;
  std::int32_t w, h;
};

class CubeTest : public ::testing::TestWithParam<CubeCase> {};

TEST_P(CubeTest, FollowsAngularDistance) {
  const CubeCase& c = GetParam();
  Order order(6 * std::size_t(c.a) * c.b, -1);
  // The null records select the standard faces, and the `true` goes with angles given in degrees.
  OrderCubeTiles(c.a, c.b, nullptr, c.pan, c.tilt, c.fov, c.w, c.h, true, order.data());
  ExpectOrderFollowsDistances(
      order, CubeDistances(c.a, c.b, Rad(c.pan), Rad(c.tilt), Rad(c.fov), c.w, c.h));
}

// Strip has tall tiles. In its outer ones the edge nearer the face's middle spans about 87 degrees
// and the diagonals only 82, so the widest pair of corners is a side.
INSTANTIATE_TEST_SUITE_P(Views, CubeTest,
                         ::testing::Values(CubeCase{"OnePerFace", 1, 1, 30, 20, 60, 320, 240},
                                           CubeCase{"TwoByTwo", 2, 2, 0, 0, 60, 320, 240},
                                           CubeCase{"ThreeByThree", 3, 3, 75, -40, 45, 640, 480},
                                           CubeCase{"Strip", 3, 1, 200, 10, 70, 400, 300},
                                           CubeCase{"LookingUp", 2, 2, 10, 80, 50, 200, 200}),
                         [](const auto& info) { return info.param.name; });

TEST(TileOrder, CubeFacingFaceFirstAndBackFaceLast) {
  Order order(6);
  OrderCubeTiles(1, 1, nullptr, 0, 0, 60, 320, 240, true, order.data());
  EXPECT_EQ(order.front(), 1);
  EXPECT_EQ(order.back(), 3);
  // The four side faces are equally far from the view, and rounding may order them either way, so
  // they are compared as a set.
  Order middle(order.begin() + 1, order.end() - 1);
  std::sort(middle.begin(), middle.end());
  EXPECT_EQ(middle, (Order{2, 4, 5, 6}));
  OrderCubeTiles(1, 1, nullptr, 90, 0, 60, 320, 240, true, order.data());
  // Pan 90 looks at face 3, which is tile 4, with face 1, tile 2, directly behind.
  EXPECT_EQ(order.front(), 4);
  EXPECT_EQ(order.back(), 2);
  OrderCubeTiles(1, 1, nullptr, 0, 89, 60, 320, 240, true, order.data());
  EXPECT_EQ(order.front(), 5);
  EXPECT_EQ(order.back(), 6);
}

TEST(TileOrder, CubeTakesGivenTileRecordsInRadians) {
  // Face records built as the standard faces are, but with faces 0 and 2
  // exchanged: the record facing the view is now the third.
  const int permutation[6] = {2, 1, 0, 3, 4, 5};
  const float angles[6] = {0, -90, -180, -270, 90, -90};
  const int a = 2, b = 2;
  std::vector<float> records;
  for (int slot = 0; slot < 6; ++slot) {
    const int face = permutation[slot];
    // Dividing by 360 converts to radians and halves the angle, as a rotation quaternion needs.
    // The scale `s` makes its squared length equal to `b`.
    const double half = angles[face] * kPi / 360, s = std::sqrt(double(b));
    const bool aboutX = face >= 4;
    for (int r = 0; r < b; ++r) {
      for (int col = 0; col < a; ++col) {
        const float rec[8] = {float(std::cos(half) * s),
                              float(aboutX ? std::sin(half) * s : 0),
                              float(aboutX ? 0 : std::sin(half) * s),
                              0,
                              float((2 * col - a + 1) * double(b) / a),
                              float(b - 1 - 2 * r),
                              1,
                              0};
        records.insert(records.end(), rec, rec + 8);
      }
    }
  }
  Order order(6 * a * b);
  OrderCubeTiles(a, b, records.data(), float(Rad(5)), float(Rad(3)), float(Rad(60)), 320, 240,
                 false, order.data());
  ExpectOrderFollowsDistances(order,
                              CubeDistances(a, b, Rad(5), Rad(3), Rad(60), 320, 240, permutation));
  // Two slots of four tiles come before the third, so its tiles are 9 to 12.
  EXPECT_GT(order.front(), 8);  // a tile of the third record set
  EXPECT_LE(order.front(), 12);
}

// Limits and views from a damaged file (a tilt of 90 degrees, no field of
// view, an empty window, reversed limits, not-a-number) still give every
// tile exactly once.
TEST(TileOrder, DegenerateViewsStillNameEveryTileOnce) {
  // Comparisons with not-a-number are all false, so distances holding it give a sort no consistent
  // order. Only completeness is checked here, not the sequence.
  const float nan = std::nanf("");
  const CylinderView views[] = {
      {true, 0, 360, -90, 90, 0, 0, 50, 320, 240}, {false, 0, 360, -30, 30, 0, 0, 0, 320, 240},
      {true, 0, 360, -30, 30, 0, 0, 50, 0, 0},     {true, 360, 0, 30, -30, 10, 5, 50, 320, 240},
      {true, nan, 360, -30, 30, nan, 0, 50, 1, 1}, {false, 0, 0, 0, 0, 0, 0, 0, 1, 1}};
  for (const CylinderView& v : views) {
    Order columns(12), rows(12), sorted;
    OrderColumnCylinderTiles(3, 4, v, columns.data());
    OrderRowCylinderTiles(4, 3, v, rows.data());
    for (const Order* o : {&columns, &rows}) {
      sorted = *o;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, (Order{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    }
  }
  // Six faces of four tiles with eight floats each.
  std::vector<float> zeros(6 * 4 * 8, 0.0f);  // face records of zero length
  const float* zeroRecords = zeros.data();
  for (const float* records : {static_cast<const float*>(nullptr), zeroRecords}) {
    Order cube(24);
    OrderCubeTiles(2, 2, records, nan, 0, 0, 0, 0, true, cube.data());
    Order sortedCube = cube;
    std::sort(sortedCube.begin(), sortedCube.end());
    Order all(24);
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(sortedCube, all);
  }
}

TEST(TileOrder, EmptyGridsWriteNothingAndNegativeCountsAreRefused) {
  // One integer is enough as output, because 0 x 5 and 6 x 3 x 0 both come to no tiles.
  std::int32_t untouched = 77;
  OrderColumnCylinderTiles(0, 5, kFull, &untouched);
  OrderCubeTiles(3, 0, nullptr, 0, 0, 60, 100, 100, true, &untouched);
  EXPECT_EQ(untouched, 77);
  EXPECT_THROW(OrderRowCylinderTiles(-1, 3, kFull, &untouched), ResultCode);
}

}  // namespace
}  // namespace vrx::geometry
