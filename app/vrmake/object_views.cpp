#include "vrmake/object_views.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace app::vr {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A pseudo-random value in [0, 1) for a lattice point.
double LatticeValue(int x, int y, int seed) {
  std::uint32_t h = std::uint32_t(x) * 0x9E3779B1u ^ std::uint32_t(y) * 0x85EBCA77u ^
                    std::uint32_t(seed) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return double(h & 0xFFFFFF) / double(0x1000000);
}

// Smooth value noise, periodic in x with `period` lattice cells.
double ValueNoise(double x, double y, int period, int seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  const double tx = x - fx, ty = y - fy;
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const int x0 = ((int(fx) % period) + period) % period, x1 = (x0 + 1) % period;
  const int y0 = int(fy), y1 = y0 + 1;
  const double a = LatticeValue(x0, y0, seed), b = LatticeValue(x1, y0, seed);
  const double c = LatticeValue(x0, y1, seed), d = LatticeValue(x1, y1, seed);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Octaves of value noise, each finer one weaker, as in natural surfaces:
// a value in [0, 1) over u (radians, all the way round) and v (0 .. 1).
double SurfaceTexture(double u, double v) {
  double sum = 0, weight = 0, amplitude = 1;
  int cells = 8;
  for (int octave = 0; octave < 6; ++octave) {
    sum += amplitude * ValueNoise(u / (2 * kPi) * cells, v * cells * 0.5, cells, octave + 1);
    weight += amplitude;
    amplitude *= 0.72;
    cells *= 2;
  }
  return sum / weight;
}

std::uint8_t Channel(double v) {
  return std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

// The vase's radius (as a share of its widest) at height v, 0 at the top.
double Profile(double v) {
  return 0.45 + 0.4 * std::sin(kPi * (v * 0.85 + 0.1)) + 0.08 * std::cos(kPi * v * 5);
}

void DrawScene(Canvas& c, const ObjectViewPlace& p) {
  const int w = c.width(), h = c.height();
  const double panSpan = p.maxPan - p.minPan;
  const double pan =
      (p.minPan + (p.columns > 0 ? panSpan * p.column / std::max(1, p.columns) : 0)) * kPi / 180;
  const double tilt =
      p.rows > 1 ? (p.maxTilt - (p.maxTilt - p.minTilt) * p.row / (p.rows - 1)) * kPi / 180 : 0;
  // Each view state has the vase in its own glaze.
  const double glaze[3][3] = {{0.85, 0.55, 0.35}, {0.35, 0.6, 0.85}, {0.5, 0.8, 0.45}};
  const double* colour = glaze[p.state % 3];
  const double cx = w / 2.0, top = h * (0.12 + 0.08 * std::sin(tilt)), bottom = h * 0.9;
  const double radius = w * 0.3;
  const double lightU = 0.8 + 0.3 * std::sin(tilt);
  for (int y = 0; y < h; ++y) {
    const double v = (y - top) / (bottom - top);
    for (int x = 0; x < w; ++x) {
      std::uint8_t* px = c.Pixel(x, y);
      double r, g, b;
      // The backdrop stands still while the turntable turns; the camera's
      // tilt moves it up or down.
      const double back = double(y) / h;
      const double cloth = ValueNoise(x / 9.0, (y + tilt * h * 0.3) / 9.0 + 40, 1 << 20, 9) - 0.5;
      r = 60 + 90 * back + 26 * cloth, g = 70 + 78 * back + 24 * cloth,
      b = 88 + 50 * back + 20 * cloth;
      const double floorShadow = std::hypot((x - cx) / (radius * 1.3), (y - h * 0.9) / (h * 0.05));
      if (floorShadow < 1)
        r *= 0.7 + 0.3 * floorShadow, g *= 0.7 + 0.3 * floorShadow, b *= 0.7 + 0.3 * floorShadow;
      if (v >= 0 && v <= 1) {
        const double nx = (x - cx) / (radius * Profile(v));
        if (std::fabs(nx) < 1) {
          const double around = std::asin(nx);  // where on the surface this pixel looks
          const double u = pan + around;
          const double t = SurfaceTexture(u, v + tilt * 0.2);
          const double bands = 0.5 + 0.5 * std::sin(v * 40 + 3 * std::sin(u * 5));
          const double shade = 0.35 + 0.65 * std::max(0.0, std::cos(around - lightU));
          const double highlight = std::pow(std::max(0.0, std::cos(around + 0.5)), 40) * 90;
          const double surface = (0.2 + 0.8 * t) * (0.7 + 0.3 * bands) * shade * 255;
          r = surface * colour[0] + highlight;
          g = surface * colour[1] + highlight;
          b = surface * colour[2] + highlight;
        }
      }
      px[0] = 0xFF;
      px[1] = Channel(r);
      px[2] = Channel(g);
      px[3] = Channel(b);
    }
  }
}

}  // namespace

std::unique_ptr<Canvas> ObjectViewImage(const ObjectViewPlace& place, int number, int width,
                                        int height) {
  auto view = std::make_unique<Canvas>(width, height);
  DrawScene(*view, place);
  // The tag: the number in light digits on a dark card, in the top left corner.
  const int tagWidth = std::clamp(width / 4, 1, width),
            tagHeight = std::clamp(height / 8, 1, height);
  Canvas tag(tagWidth, tagHeight);
  tag.Fill({0x2000, 0x2000, 0x2800});
  tag.Label(std::to_string(number), {0xF000, 0xF000, 0xE000});
  view->Paste(tag, std::max(1, width / 40), std::max(1, height / 40));
  return view;
}

}  // namespace app::vr
