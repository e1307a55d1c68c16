/*
 * Ranks tiles by distance from the default view and returns their numbers, counted from 1, nearest
 * first. For cylinders, each order function maps tile numbers to grid cells, and one shared
 * routine measures every cell. For cubes, the distance comes from the angle between unit vectors.
 * Both paths end in the same stable sort.
 */
#include "expected_order.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace flatten_test {
namespace {

constexpr double kRadians = M_PI / 180.0;

struct Circle {
  double pan, tilt, radius;
};

// The field of view is vertical; the horizontal one follows from the window's shape through a
// focal length in pixels. A 101 x 101 window at 60 degrees gives 60 both ways and a radius of
// about 42.4 degrees.
double ViewRadius(const ViewOf& v) {
  const double vertical = v.fieldOfView * kRadians;
  const double focal = (v.height - 1) * 0.5 / std::tan(vertical / 2);
  const double horizontal = 2 * std::atan((v.width - 1) * 0.5 / focal);
  return 0.5 * std::hypot(vertical, horizontal);
}

// Distances {0.5, 0.2, 0.2} give {2, 3, 1}: the stable sort keeps tile 2 before its equal, tile 3.
std::vector<int> SortedByDistance(const std::vector<double>& distance) {
  std::vector<int> order(distance.size());
  std::iota(order.begin(), order.end(), 1);
  std::stable_sort(order.begin(), order.end(),
                   [&](int x, int y) { return distance[x - 1] < distance[y - 1]; });
  return order;
}

// rows tangent-spaced from the top, columns even in pan.
std::vector<double> CylinderDistances(int columns, int rows, const ViewOf& v,
                                      const std::vector<std::pair<int, int>>& tileAt) {
  const double minPan = v.minPan * kRadians, maxPan = v.maxPan * kRadians;
  const double top = std::tan(v.maxTilt * kRadians), bottom = std::tan(v.minTilt * kRadians);
  // Only a full turn wraps around; 0 marks a partial panorama, whose ends are not neighbours.
  const double period = std::fabs(v.maxPan - v.minPan - 360) < 0.001 ? maxPan - minPan : 0;
  const double panStep = (maxPan - minPan) / columns;
  const double tanStep = (top - bottom) / rows;
  const Circle view{v.pan * kRadians, v.tilt * kRadians, ViewRadius(v)};
  std::vector<double> distance;
  for (const auto& [column, row] : tileAt) {
    // Equal steps in tangent are unequal in angle. With tilts of 45 to -45 and four rows, row 0
    // spans about 18.4 degrees and row 1 about 26.6.
    const double upper = std::atan(top - row * tanStep),
                 lower = std::atan(top - (row + 1) * tanStep);
    const Circle tile{minPan + panStep / 2 + column * panStep, (upper + lower) / 2,
                      0.5 * std::hypot(panStep, upper - lower)};
    double dPan = view.pan - tile.pan;
    if (period != 0) {
      dPan = std::fabs(std::fmod(dPan, period));
      // Takes the shorter way round: pans 350 and 10 differ by 340, which becomes 20.
      if (dPan > period / 2) dPan = period - dPan;
    }
    // Overlapping circles give a negative gap and so sort first.
    distance.push_back(std::hypot(dPan, view.tilt - tile.tilt) - view.radius - tile.radius);
  }
  return distance;
}

}  // namespace

std::vector<int> ExpectedColumnOrder(int a, int b, const ViewOf& view) {
  std::vector<std::pair<int, int>> tiles;  // by index: (pan column, tilt row)
  for (int k = 0; k < a * b; ++k) tiles.emplace_back(k / a, k % a);
  return SortedByDistance(CylinderDistances(b, a, view, tiles));
}

std::vector<int> ExpectedRowOrder(int a, int b, const ViewOf& view) {
  std::vector<std::pair<int, int>> tiles;
  // Tiles run from high pan to low: with a = 4, k = 5 is column 2 of row 1.
  for (int k = 0; k < a * b; ++k) tiles.emplace_back(a - 1 - k % a, k / a);
  return SortedByDistance(CylinderDistances(a, b, view, tiles));
}

std::vector<std::vector<double>> StandardFaceDirections() {
  // The face (0, 0, -1) turned about y by 0, -90, -180, -270 degrees and
  // about x by 90 and -90.
  return {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
}

std::vector<int> ExpectedCubeOrder(const std::vector<std::vector<double>>& faces, double pan,
                                   double tilt) {
  const double p = pan * kRadians, t = tilt * kRadians;
  const double d[3] = {-std::sin(p) * std::cos(t), std::sin(t), -std::cos(p) * std::cos(t)};
  std::vector<double> distance;
  // The negated cosine grows with the angle, provided the vectors have unit length.
  for (const auto& f : faces) distance.push_back(-(d[0] * f[0] + d[1] * f[1] + d[2] * f[2]));
  return SortedByDistance(distance);
}

std::vector<int> ExpectedTwoByTwoCubeOrder(double pan, double tilt) {
  // Face f turned about y by 0, -90, -180, -270 degrees, or about x by 90, -90.
  const double turns[6][2] = {{0, 0}, {-90, 0}, {-180, 0}, {-270, 0}, {0, 90}, {0, -90}};
  std::vector<std::vector<double>> centres;
  for (const auto& turn : turns) {
    for (int r = 0; r < 2; ++r) {
      for (int col = 0; col < 2; ++col) {
        // The tile's centre on the face plane at distance 2.
        double x = 2 * col - 1, y = 1 - 2 * r, z = -2;
        const double t = turn[0] * kRadians, a = turn[1] * kRadians;
        const double x1 = x * std::cos(t) + z * std::sin(t),
                     z1 = -x * std::sin(t) + z * std::cos(t);
        // Assigned only after z1 is computed, which still needs the unrotated x.
        x = x1;
        z = z1;
        const double y2 = y * std::cos(a) - z * std::sin(a), z2 = y * std::sin(a) + z * std::cos(a);
        y = y2;
        z = z2;
        const double length = std::sqrt(x * x + y * y + z * z);
        centres.push_back({x / length, y / length, z / length});
      }
    }
  }
  return ExpectedCubeOrder(centres, pan, tilt);
}

}  // namespace flatten_test
