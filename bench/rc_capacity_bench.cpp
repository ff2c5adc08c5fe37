// Times the search for the ULS capacity on an action's ray (what `make bench`
// calls after rc_check_bench.py) on the pier of that script and on elongated
// sections: walls of aspect ratios 4, 8, 16 and 32, the 16:1 wall turned by
// 37 degrees and moved off the origin, with bars on one face only and
// without bars, a flat deck slab strip, a thin-walled box girder and an
// I-girder.  1,000 rays all round each section's domain
// (N from 0.98 of the squash load to 0.98 of the bars' tension, moments of
// every direction over four decades), the same rays for every build.  Per
// section: the mean, 99th percentile and slowest check, the strain planes
// evaluated per check (counted by the stop check, which the search asks
// before each), and the checks answered by the fine grid behind the fast
// search: those that evaluated at least the grid's own 4,560 planes.  Not a
// test: it prints figures and asserts nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "rc/capacity.hpp"

using namespace vlx_rc;

namespace {

constexpr double kFcd = 23.3e6, kFy = 435e6;
constexpr long kGridPlanes = 48 * 95;

struct Counting final : vlx_base::StopCheck {
  long asked = 0;
  bool requested() override {
    ++asked;
    return false;
  }
};

struct Shape {
  std::string name;
  ConcreteSection s;
  RebarLayout l;
};

Shape start(std::string name) {
  return {std::move(name), ConcreteSection{ParabolaRectangle{kFcd, 0.002, 0.0035, 2.0}, {}, 200e9}, {}};
}

// A ny x nz grid of fibres over the rectangle [y0, y1] x [z0, z1].
void rectangle(Shape& sh, double y0, double y1, double z0, double z1, int ny, int nz) {
  const double dy = (y1 - y0) / ny, dz = (z1 - z0) / nz;
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nz; ++j) sh.s.fibres.push_back({y0 + dy * (i + 0.5), z0 + dz * (j + 0.5), dy * dz});
}

// `count` bars of diameter `d` evenly from (y0, z) to (y1, z).
void bar_row(Shape& sh, int count, double y0, double y1, double z, double d) {
  const double a = std::numbers::pi * d * d / 4;
  for (int k = 0; k < count; ++k) sh.l.bars.push_back({y0 + (y1 - y0) * k / (count - 1), z, a, kFy});
}

Shape pier() {
  Shape sh = start("pier 1.2 x 0.8 m, 1,536 fibres, 28 bars");
  rectangle(sh, -0.6, 0.6, -0.4, 0.4, 48, 32);
  const double a = std::numbers::pi * 0.025 * 0.025 / 4;
  for (int i = 0; i < 10; ++i)
    for (const double z : {-0.34, 0.34}) sh.l.bars.push_back({-0.54 + 1.08 * i / 9, z, a, kFy});
  for (int j = 1; j < 5; ++j)
    for (const double y : {-0.54, 0.54}) sh.l.bars.push_back({y, -0.34 + 0.68 * j / 5, a, kFy});
  return sh;
}

// A wall 0.25 m thick and `aspect` times as long, 160 x 5 fibres, 2 x 20 bars.
Shape wall(int aspect) {
  const double len = 0.25 * aspect;
  char name[80];
  std::snprintf(name, sizeof name, "wall %g x 0.25 m (%d:1), 800 fibres, 40 bars", len, aspect);
  Shape sh = start(name);
  rectangle(sh, -len / 2, len / 2, -0.125, 0.125, 160, 5);
  for (const double z : {-0.08, 0.08}) bar_row(sh, 20, -len / 2 + 0.1, len / 2 - 0.1, z, 0.012);
  return sh;
}

// The 16:1 wall with its 20 bars on one face only (16 mm), and without bars.
Shape wall_one_face() {
  Shape sh = start("wall 4 x 0.25 m, bars on one face only");
  rectangle(sh, -2.0, 2.0, -0.125, 0.125, 160, 5);
  bar_row(sh, 20, -1.9, 1.9, -0.08, 0.016);
  return sh;
}

Shape plain_wall() {
  Shape sh = start("wall 4 x 0.25 m without bars");
  rectangle(sh, -2.0, 2.0, -0.125, 0.125, 160, 5);
  return sh;
}

// The section turned by `deg` about the origin and moved by (dy, dz).
Shape turned(Shape sh, double deg, double dy, double dz) {
  const double c = std::cos(deg * std::numbers::pi / 180), s = std::sin(deg * std::numbers::pi / 180);
  for (auto& f : sh.s.fibres) f = {c * f.y - s * f.z + dy, s * f.y + c * f.z + dz, f.area};
  for (auto& b : sh.l.bars) b = {c * b.y - s * b.z + dy, s * b.y + c * b.z + dz, b.area, b.fyk};
  return sh;
}

Shape deck_slab() {
  Shape sh = start("deck slab strip 10 x 0.3 m (33:1), 1,200 fibres, 2 x 50 bars");
  rectangle(sh, -5.0, 5.0, -0.15, 0.15, 200, 6);
  for (const double z : {-0.105, 0.105}) bar_row(sh, 50, -4.9, 4.9, z, 0.016);
  return sh;
}

Shape box_girder() {
  Shape sh = start("box girder 6 x 1.8 m, slabs 0.25/0.2 m, webs 0.4 m");
  rectangle(sh, -3.0, 3.0, 0.65, 0.9, 120, 5);     // top slab
  rectangle(sh, -2.0, 2.0, -0.9, -0.7, 80, 4);     // bottom slab
  rectangle(sh, -2.0, -1.6, -0.7, 0.65, 8, 27);    // webs
  rectangle(sh, 1.6, 2.0, -0.7, 0.65, 8, 27);
  bar_row(sh, 40, -2.95, 2.95, 0.85, 0.016);
  bar_row(sh, 40, -2.95, 2.95, 0.7, 0.016);
  bar_row(sh, 26, -1.95, 1.95, -0.85, 0.02);
  bar_row(sh, 26, -1.95, 1.95, -0.75, 0.02);
  return sh;
}

Shape i_girder() {
  Shape sh = start("I-girder 2.0 m deep, flanges 0.8 x 0.2 m, web 0.2 m");
  rectangle(sh, -0.4, 0.4, 0.8, 1.0, 32, 8);     // top flange
  rectangle(sh, -0.4, 0.4, -1.0, -0.8, 32, 8);   // bottom flange
  rectangle(sh, -0.1, 0.1, -0.8, 0.8, 8, 64);    // web
  for (const double z : {-0.95, -0.85, 0.85, 0.95}) bar_row(sh, 8, -0.35, 0.35, z, 0.025);
  return sh;
}

// The rays are drawn in the section's own axes and turned and moved with it.
void run(const Shape& sh, const double turn_deg = 0.0, const double dy = 0.0, const double dz = 0.0) {
  const Shape placed = turned(sh, turn_deg, dy, dz);
  // The section's own squash load, bars' tension and reach about its middle.
  double ac = 0.0, as = 0.0, y_lo = 1e300, y_hi = -1e300, z_lo = 1e300, z_hi = -1e300;
  for (const auto& f : sh.s.fibres) {
    ac += f.area;
    y_lo = std::min(y_lo, f.y), y_hi = std::max(y_hi, f.y), z_lo = std::min(z_lo, f.z), z_hi = std::max(z_hi, f.z);
  }
  for (const auto& b : sh.l.bars) as += b.area;
  const double squash = -(kFcd * ac + 400e6 * as), tension = kFy * as;
  const double reach = 0.5 * std::hypot(y_hi - y_lo, z_hi - z_lo);
  std::mt19937_64 rng(97);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  const double c = std::cos(turn_deg * std::numbers::pi / 180), s = std::sin(turn_deg * std::numbers::pi / 180);
  std::vector<double> times, planes;
  long grid = 0, refused = 0;
  for (int k = 0; k < 1000; ++k) {
    const double n = 0.98 * squash + u01(rng) * 0.98 * (tension - squash);
    const double m = -squash * reach * std::pow(10.0, -4.0 + 4.0 * u01(rng));
    const double p = 2 * std::numbers::pi * u01(rng);
    // The ray in the section's own axes, then turned and moved with it.
    const double my0 = m * std::cos(p), mz0 = m * std::sin(p);
    const double my = c * my0 - s * mz0, mz = s * my0 + c * mz0;
    const Action a{n, my + dz * n, mz - dy * n};
    Counting count;
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = ultimate_capacity(placed.s, placed.l, a, count);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    planes.push_back(static_cast<double>(count.asked));
    if (!r) ++refused;
    if (count.asked >= kGridPlanes) ++grid;
  }
  std::sort(times.begin(), times.end());
  std::sort(planes.begin(), planes.end());
  double mean = 0.0;
  for (const double t : times) mean += t / times.size();
  if (turn_deg != 0.0 || dy != 0.0 || dz != 0.0)
    std::printf("%s, turned %g deg and moved by (%g, %g) m\n", sh.name.c_str(), turn_deg, dy, dz);
  else
    std::printf("%s\n", sh.name.c_str());
  std::printf("  1,000 checks all round: mean %.2f ms, 99th percentile %.2f ms, slowest %.1f ms; planes per check "
              "median %.0f, 99th percentile %.0f, most %.0f; answered by the grid %ld; refused %ld\n",
              mean * 1e3, times[989] * 1e3, times.back() * 1e3, planes[500], planes[989],
              planes.back(), grid, refused);
  std::fflush(stdout);
}

}  // namespace

int main() {
  run(pier());
  for (const int aspect : {4, 8, 16, 32}) run(wall(aspect));
  run(wall(16), 37.0, 3.0, -2.0);
  run(wall_one_face());
  run(plain_wall());
  run(deck_slab());
  run(box_girder());
  run(i_girder());
  return 0;
}
