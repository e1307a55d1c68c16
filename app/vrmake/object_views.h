// The views that `vrexport make object` draws when no image files are
// given: a textured vase on a turntable in front of a studio backdrop, seen
// from the view's pan (its column) and tilt (its row), with the view's number
// on a tag in a corner. Neighbouring views look alike, as photographs of an
// object a few degrees apart do, so interframe coders have something to gain
// and the views compress as photographs do, not as flat colours.
#pragma once

#include <memory>

#include "vrmake/canvas.h"

namespace app::vr {

struct ObjectViewPlace {
  int state = 0, row = 0, column = 0;  // from 0
  int rows = 1, columns = 1;
  float minPan = 0, maxPan = 360, minTilt = 0, maxTilt = 0;  // degrees
};

// The view at `place`, labelled with `number`.
std::unique_ptr<Canvas> ObjectViewImage(const ObjectViewPlace& place, int number, int width,
                                        int height);

}  // namespace app::vr
