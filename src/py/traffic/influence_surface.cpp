// The two influence-surface classes: point queries and wheel-pattern scans
// (run without the interpreter lock), and for the scattered surface its
// mesh measures, its samples and the two interpolants that live only here
// (the ordinate restricted to the real deck, inverse-distance weighting).
// The point queries (`at`, `at_within_deck`, `at_idw`) refuse a NaN or an
// infinite coordinate by name: off every cell, it would read as the
// plausible 0.0 of a point beside the deck, or as a point off it.
#include "py/traffic/influence_surface.hpp"

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/binding/methods.hpp"
#include "py/binding/unlocked.hpp"
#include "py/number_checks.hpp"
#include "py/traffic/traffic_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace surf = vlx_analysis::surface;

namespace {

PyObject* extremes_pair(const vlx_analysis::Extremes& e) { return py_tuple(py_f64(e.max), py_f64(e.min)); }

// The wheels, each number finite: a NaN offset or load would leave the scan
// at (-inf, inf) or NaN.
using RawWheels = std::vector<std::tuple<double, double, double>>;

surf::WheelPattern finite_wheels(const RawWheels& given) {
  surf::WheelPattern out;
  for (size_t k = 0; k < given.size(); ++k) {
    const auto& [dx, dy, load] = given[k];
    const double v[3] = {dx, dy, load};
    const char* part[3] = {"dx", "dy", "load"};
    for (int j = 0; j < 3; ++j)
      if (!std::isfinite(v[j]))
        raise_value_error(vlx_text::format("wheels[{}] {} must be finite (got {})", k, part[j], v[j]));
    out.push_back({dx, dy, load});
  }
  return out;
}

// A scan without the interpreter lock; Ctrl-C meanwhile ends the call, a
// position count that cannot be held is the ValueError.
template <class F>
PyObject* scan(F&& f) {
  auto r = without_gil([&](vlx_base::StopCheck& stop) { return f(stop); });
  if (!r) raise_value_error(r.error().message());
  return extremes_pair(*r);
}

template <class R>
PyObject* place_pattern(const R& self, Args& a) {
  const RawWheels given = a.get<RawWheels>(0);
  // Both surface classes take the same scan arguments.
  const auto o = options_from(a, traffic_options::place_pattern);
  const surf::WheelPattern w = finite_wheels(given);
  return scan([&](auto& stop) { return self.surface.place_pattern_extreme(w, o.steps_x, o.steps_y, stop); });
}

template <class R>
PyObject* convoy(const R& self, Args& a) {
  const RawWheels given = a.get<RawWheels>(0);
  const auto o = options_from(a, traffic_options::convoy);
  const surf::WheelPattern w = finite_wheels(given);
  return scan([&](auto& stop) { return self.surface.convoy_extreme(w, o.steps_x, o.steps_y, o.both_sens, stop); });
}

template <class R>
PyObject* at(const R& self, Args& a) {
  const double x = a.get<double>(0), y = a.get<double>(1);
  return py_f64(self.surface.at(x, y));
}

// ---- InfluenceSurface ----------------------------------------------------------

PyMethodDef grid_methods[] = {
    finite_method<"at($self, x, y)\n--\n\n"
                  "The surface ordinate at the point `(x, y)` of the model (its X and Y, whatever the deck's\n"
                  "bearing); 0.0 off the grid. On a bar along a grid line: the load standing on that bar (its own\n"
                  "interior shape); in a cell: bilinear between the corners plus each side's bar shape carried\n"
                  "linearly across the cell. A NaN or an infinite coordinate is refused.",
           at<PyInfluenceSurface>>(),
    method<"place_pattern($self, wheels, steps_x=100, steps_y=20)\n--\n\n"
           "Slide the wheel pattern `[(dx, dy, load), ...]` over the deck in `steps_x` x `steps_y` increments\n"
           "and return `(max, min)` of its effect: the worst truck position, maximum and minimum alike. `dx`\n"
           "runs along the grid's first row (from its first node on), `dy` square to it towards the rows that\n"
           "follow: X and Y on a grid drawn along X, the deck's own axes at any bearing. The\n"
           "pattern runs over the whole grid, across as well as along (kerbs are not kept; a wheel off the grid\n"
           "counts zero); to keep it in a lane, place it with `at`. The best positions are refined between the\n"
           "steps, so the extremes do not depend on where the steps fall.",
           place_pattern<PyInfluenceSurface>>(),
    method<"convoy($self, wheels, steps_x=100, steps_y=20, both_sens=True)\n--\n\n"
           "`place_pattern` accounting for the travel direction: with `both_sens` (the default) the pattern\n"
           "and its longitudinally reversed image (every `dx` negated) are both tried and the more onerous\n"
           "`(max, min)` is returned.",
           convoy<PyInfluenceSurface>>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- ScatteredInfluenceSurface -------------------------------------------------

using Scattered = PyScatteredInfluenceSurface;

// A point whose coordinate is NaN or infinite lies in no triangle: refused
// by name, as by `at`, rather than read as a point off the deck (None) or
// weighted into a NaN.  `max_edge` and `power` keep their own rules.
void finite_point(const char* fn, double x, double y) {
  vantelorix::require_finite(fn, "x", x);
  vantelorix::require_finite(fn, "y", y);
}

PyObject* sc_at_within_deck(const Scattered& self, Args& a) {
  const double x = a.get<double>(0), y = a.get<double>(1), max_edge = a.get<double>(2);
  finite_point("ScatteredInfluenceSurface.at_within_deck", x, y);
  const auto& s = self.surface;
  for (uint32_t id : s.grid().candidates(x, y)) {
    const auto& t = s.triangles()[id];
    if (auto v = s.eval_tri(t, x, y)) {
      // The first containing triangle decides whether the point is on the
      // deck: one longer than max_edge spans a gap of it.
      if (max_edge >= s.tri_longest_edge(t)) return py_f64(s.at(x, y));
      return py_none();
    }
  }
  return py_none();
}

PyObject* sc_at_idw(const Scattered& self, Args& a) {
  const double x = a.get<double>(0), y = a.get<double>(1), power = a.get<double>(2);
  finite_point("ScatteredInfluenceSurface.at_idw", x, y);
  const auto& pts = self.surface.points();
  const auto& vals = self.surface.values();
  if (pts.empty()) return py_f64(0.0);
  double num = 0.0, den = 0.0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const double dx = pts[i].first - x, dy = pts[i].second - y;
    const double d2 = dx * dx + dy * dy;
    if (d2 < 1e-24) return py_f64(vals[i]);
    const double w = 1.0 / std::pow(d2, 0.5 * power);
    num += w * vals[i];
    den += w;
  }
  // A high power or a far point can underflow every weight (an empty sum would
  // read 0.0) or overflow them: the weights are then taken relative to the
  // sample that weighs most (the nearest for a positive power, the farthest for
  // a negative one), which weighs 1.  An infinite power reads the nearest
  // sample (the mean of those that tie).
  const bool out_of_range = den < std::numeric_limits<double>::min() || std::isinf(den) || std::isinf(num);
  if (!out_of_range || std::isnan(den)) return py_f64(num / den);
  double d_ref = power >= 0.0 ? std::numeric_limits<double>::infinity() : 0.0;
  for (const auto& p : pts) {
    const double d = std::hypot(p.first - x, p.second - y);
    d_ref = power >= 0.0 ? std::fmin(d_ref, d) : std::fmax(d_ref, d);
  }
  num = den = 0.0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const double w = std::pow(d_ref / std::hypot(pts[i].first - x, pts[i].second - y), power);
    num += w * vals[i];
    den += w;
  }
  return py_f64(num / den);
}

PyObject* sc_median_edge(const Scattered& self) { return py_f64(self.surface.median_edge()); }

PyObject* sc_bbox(const Scattered& self) {
  double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
  for (const auto& [x, y] : self.surface.points()) {
    if (!std::isnan(x)) {
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
    }
    if (!std::isnan(y)) {
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  return py_tuple(py_f64(x0), py_f64(x1), py_f64(y0), py_f64(y1));
}

PyObject* sc_points(const Scattered& self) {
  return py_list(self.surface.points(), [](const auto& p) { return py_tuple(py_f64(p.first), py_f64(p.second)); });
}
PyObject* sc_values(const Scattered& self) { return py_f64_list(self.surface.values()); }
PyObject* sc_triangles(const Scattered& self) {
  return py_list(self.surface.triangles(),
                 [](const auto& t) { return py_tuple(py_u64(t[0]), py_u64(t[1]), py_u64(t[2])); });
}

PyGetSetDef scattered_getsets[] = {
    property<Scattered, sc_points>("points", "Deck node positions `(x, y)`."),
    property<Scattered, sc_values>("values", "Influence ordinate at each point (aligned with `points`)."),
    property<Scattered, sc_triangles>("triangles", "Delaunay triangles (CCW vertex-index triples into `points`)."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef scattered_methods[] = {
    finite_method<"at($self, x, y)\n--\n\n"
                  "The ordinate at `(x, y)`: on a bar joining two of the nodes, the load standing on that bar;\n"
                  "between bars, linear across the deck between the nearest bar on each side; elsewhere in the\n"
                  "convex hull, linear in the Delaunay triangle that holds the point; 0.0 outside it. A NaN or an\n"
                  "infinite coordinate is refused.",
           at<Scattered>>(),
    method<"at_within_deck($self, x, y, max_edge)\n--\n\n"
           "The ordinate at `(x, y)`, or None outside the real deck: an interpolation triangle whose longest\n"
           "edge exceeds `max_edge` is taken as a gap spanning the hull (an L-shaped deck, an opening). A NaN or\n"
           "an infinite coordinate is refused.",
           sc_at_within_deck>(),
    method<"at_idw($self, x, y, power)\n--\n\n"
           "The inverse-distance-weighted ordinate of power `power` over all samples: an alternative\n"
           "interpolant that ignores the triangles. A NaN or an infinite coordinate is refused.",
           sc_at_idw>(),
    method_noargs<"median_edge($self)\n--\n\n"
                  "The median longest triangle edge: the characteristic mesh spacing, a good scale for\n"
                  "`max_edge` of `at_within_deck`.",
                  sc_median_edge>(),
    method_noargs<"bbox($self)\n--\n\n"
                  "The bounding box `(x0, x1, y0, y1)` of the deck nodes.",
                  sc_bbox>(),
    method<"place_pattern($self, wheels, steps_x=100, steps_y=20)\n--\n\n"
           "Slide the wheel pattern `[(dx, dy, load), ...]` over the deck in `steps_x` x `steps_y` increments\n"
           "and return `(max, min)` of its effect: `dx` runs along the deck's direction (`along` of\n"
           "`Model.scattered_influence_surface`, X by default) and `dy` square to it, to its left. The pattern runs\n"
           "over the whole bounding box of the nodes in those axes (kerbs are not kept; a wheel outside the\n"
           "triangles counts zero); to keep it in a lane, use `at`. The best positions are refined between the\n"
           "steps, so the extremes do not depend on where the steps fall.",
           place_pattern<Scattered>>(),
    method<"convoy($self, wheels, steps_x=100, steps_y=20, both_sens=True)\n--\n\n"
           "`place_pattern` in one travel direction, or with `both_sens` (the default) also with every `dx`\n"
           "negated; returns the more onerous `(max, min)`.",
           convoy<Scattered>>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyTypeObject* PyInfluenceSurface::py_type() {
  return class_object<PyInfluenceSurface>(
      {.name = "builtins.InfluenceSurface",
       .doc = "A 2-D influence surface (`vantelorix.InfluenceSurface`) over a rectangular grid of deck nodes,\n"
              "with convoy and wheel-pattern helpers. Made by `Model.influence_surface`.",
       .methods = grid_methods});
}

PyTypeObject* PyScatteredInfluenceSurface::py_type() {
  return class_object<PyScatteredInfluenceSurface>(
      {.name = "builtins.ScatteredInfluenceSurface",
       .doc = "A scattered, non-rectangular influence surface (`vantelorix.ScatteredInfluenceSurface`) over a\n"
              "flat list of deck nodes of any layout, Delaunay-triangulated. Built through\n"
              "`Model.scattered_influence_surface`.",
       .methods = scattered_methods,
       .getsets = scattered_getsets});
}

}  // namespace vantelorix
