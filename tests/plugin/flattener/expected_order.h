// The download order the flatten tests expect, computed here on its own from
// each tile's centre and extent: the tiles sorted by the gap between the
// default view's circle and the tile's circle (cylinders), or by the angle
// between the view direction and the face centre (cubes of one tile per
// face). Ties keep the lower index first.
#pragma once

#include <cstdint>
#include <vector>

namespace flatten_test {

struct ViewOf {
  double minPan, maxPan, minTilt, maxTilt;  // degrees
  double pan, tilt, fieldOfView;            // degrees
  int width, height;                        // the view window
};

// 'vcyl': a tiles along tilt, b along pan; tile k = i x a + j + 1 (pan column i, tilt row j).
std::vector<int> ExpectedColumnOrder(int a, int b, const ViewOf& view);
// 'hcyl': a tiles along pan, b along tilt; tile k = i x a + (a - 1 - col) + 1.
std::vector<int> ExpectedRowOrder(int a, int b, const ViewOf& view);
// Six faces of one tile; faceDirections[f] is the centre direction of face f.
std::vector<int> ExpectedCubeOrder(const std::vector<std::vector<double>>& faceDirections,
                                   double pan, double tilt);
// Six standard faces of 2 x 2 tiles, all of one angular size: the tiles
// sorted by the angle between the view and the tile's centre.
std::vector<int> ExpectedTwoByTwoCubeOrder(double pan, double tilt);
// The centre directions of the six standard faces.
std::vector<std::vector<double>> StandardFaceDirections();

}  // namespace flatten_test
