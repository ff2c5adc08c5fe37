// The `InfluenceLine` class: the line's data, its queries and the moving-load
// extremes (generic patterns and the railway models).  Every method that
// reads the line along its abscissa first refuses a line whose load nodes
// turn back on their path; `x` and `values` stay readable.  Sweeps run
// without the interpreter lock.
#include "py/traffic/influence_line.hpp"

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "analysis/traffic/il_queries.hpp"
#include "analysis/traffic/railway.hpp"
#include "analysis/traffic/sweeps.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/binding/methods.hpp"
#include "py/binding/unlocked.hpp"
#include "py/traffic/influence_traffic.hpp"
#include "py/traffic/railway.hpp"
#include "py/traffic/traffic_parsers.hpp"
#include "py/traffic/traffic_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace tr = vlx_analysis::traffic;

// The reference returned points into `self`, so it is valid only while that Python object lives.
// The order test runs again on every call, because nothing records an earlier pass. Callers use
// the result at once and rely on `raise_value_error` not returning, so a refused line never
// reaches a query or a sweep.
const vlx_analysis::statics::InfluenceLine& ordered_line(const PyInfluenceLine& self) {
  // An engaged result holds the message itself, and an empty one means the abscissae can be read
  // as an ordered axis.
  if (auto e = tr::abscissa_order_error(self.line)) raise_value_error(*e);
  return self.line;
}

// The load needs no sweep, since a single force takes its extremes where the ordinate has its own.
// The road methods `il_lm2` and `il_lm2_class` share this rule by passing their factored axle as
// `p`, while the caller remains responsible for passing an ordered line.
PyObject* point_load_pair(const vlx_analysis::statics::InfluenceLine& line, double p) {
  // Handled first, so that `ordinate_extremes` is never asked for the largest and smallest of no
  // ordinates.
  if (line.values.empty()) return py_tuple(py_f64(0.0), py_f64(0.0));
  const vlx_analysis::Extremes e = tr::ordinate_extremes(line);
  // A negative load turns the smallest ordinate into the maximum effect. With ordinates from -0.2
  // to 0.8, p = 100 gives (80, -20) here, and p = -100 gives (20, -80) on the line below.
  if (p >= 0.0) return py_tuple(py_f64(p * e.max), py_f64(p * e.min));
  return py_tuple(py_f64(p * e.min), py_f64(p * e.max));
}

namespace {

using Axles = std::vector<std::pair<double, double>>;

PyObject* pair(double a, double b) { return py_tuple(py_f64(a), py_f64(b)); }
PyObject* pair(const vlx_analysis::Extremes& e) { return pair(e.max, e.min); }
// The first value belongs to the positive areas and the second to the negative ones, whatever the
// sign of `q`; nothing is reordered. With areas 12 and -3, q = 10 gives (120, -30) and q = -10
// gives (-120, 30).
PyObject* pair(const tr::AreaPair& p, double q) { return pair(q * p.positive, q * p.negative); }

const vlx_analysis::statics::InfluenceLine& ordered(const PyInfluenceLine& self) { return ordered_line(self); }

using RawAxles = std::vector<std::tuple<double, double>>;

// The pattern arguments as converted; `checked` refuses a number that is not
// finite, once every argument has been converted.
struct PatternArgs {
  // Kept as the tuples the argument conversion yields; `finite_axles` later turns them into the
  // pairs that the sweeps take.
  RawAxles axles;
  std::vector<std::tuple<double, double, double>> segments;
  // Braced initialisation evaluates from left to right, so when both lists hold a bad number the
  // error raised is the one about `axles`.
  vlx_analysis::ConvoyPattern checked() const { return {finite_axles("axles", axles), finite_blocks("segments", segments)}; }
};

// Reads two consecutive arguments, the axles at `i` and the blocks at `i + 1`. A method using it
// must therefore keep the two side by side in its signature and number its own later arguments
// from `i + 2`, as `il_pattern_effect_at` does with `r` at 2.
PatternArgs pattern_args(const Args& a, size_t i) {
  return {a.get<RawAxles>(i), a.get<std::vector<std::tuple<double, double, double>>>(i + 1)};
}

// Runs a sweep without the interpreter lock; Ctrl-C meanwhile ends the call.
template <class F>
auto unlocked_sweep(F&& f) {
  // `f` runs while other Python threads may run, so it must not touch Python objects or raise a
  // Python error. It reports failure through its returned result, which the caller unwraps once
  // the lock is held again. The lambdas passed in capture locals by reference, which works because
  // the call finishes before those locals go out of scope.
  return without_gil([&](vlx_base::StopCheck& stop) { return f(stop); });
}

// Called on the finished result, after `unlocked_sweep` has taken the lock back, since setting a
// Python exception needs it. The value is read only on success, as `raise_value_error` does not
// return.
vlx_analysis::Extremes sweep_or_raise(vlx_base::Result<vlx_analysis::Extremes, tr::SweepError> r) {
  if (!r) raise_value_error(r.error().message());
  return *r;
}

// Shared by `il_lm71` and `il_lm71_dynamic`, so that the static and the dynamic results come from
// the same sweep and fail in the same way. It cannot use `sweep_or_raise`, because this sweep's
// error is a variant of two kinds, each with its own report.
vlx_analysis::Extremes lm71_or_raise(const vlx_analysis::statics::InfluenceLine& line, uint64_t steps, double alpha) {
  auto r = unlocked_sweep([&](auto& stop) { return tr::lm71_extreme(line, steps, alpha, stop); });
  if (!r) {
    // `railway_err` must not return: with a `RailwayError` still held, the `std::get` on the next
    // line would throw `std::bad_variant_access` instead of a Python error.
    if (auto e = std::get_if<tr::RailwayError>(&r.error())) railway_err(*e);
    raise_value_error(std::get<tr::SweepError>(r.error()).message());
  }
  return *r;
}

PyObject* il_x(const PyInfluenceLine& s) { return py_f64_list(s.line.x); }
PyObject* il_values(const PyInfluenceLine& s) { return py_f64_list(s.line.values); }
// These are zero-based indices into `x` and `values`, not abscissae.
PyObject* il_section_points(const PyInfluenceLine& s) {
  return py_list(s.line.section_points, [](size_t k) { return py_u64(k); });
}

// Builds one entry per gap between consecutive abscissae, so the list is one shorter than `x` and
// entry k describes the stretch from `x[k]` to `x[k + 1]`.
PyObject* il_thirds(const PyInfluenceLine& s) {
  const auto& l = s.line;
  // The size is unsigned, so without the test an empty line would wrap 0 - 1 to a huge count. Four
  // abscissae give three segments, while one or none gives an empty list.
  std::vector<size_t> segments(l.x.size() < 2 ? 0 : l.x.size() - 1);
  // `py_list` hands its callback an element and not a position, so the vector simply holds the
  // positions 0, 1, 2 and so on.
  for (size_t k = 0; k < segments.size(); ++k) segments[k] = k;
  return py_list(segments, [&](size_t k) -> PyObject* {
    // The stored thirds may be fewer than the segments, so the range test has to come before the
    // two reads. With three segments and two stored entries, the third segment gives None, as does
    // an entry where either ordinate is not finite.
    if (k >= l.thirds.size() || !std::isfinite(l.thirds[k][0]) || !std::isfinite(l.thirds[k][1])) return py_none();
    return py_tuple(py_f64(l.thirds[k][0]), py_f64(l.thirds[k][1]));
  });
}

// The argument is converted before the line is tested, so a value of the wrong type is reported
// ahead of a line that turns back. The other methods here that take arguments keep the same order.
PyObject* il_il_at(const PyInfluenceLine& self, Args& a) {
  const double xq = a.get<double>(0);
  return py_f64(tr::il_at(ordered(self), xq));
}

// Works from the areas of the line and not from trial positions, so it takes no `steps` and keeps
// the interpreter lock throughout.
PyObject* il_udl_extreme(const PyInfluenceLine& self, Args& a) {
  const double q = finite_arg("q", a.get<double>(0));
  return pair(tr::signed_integrals(ordered(self)), q);
}

PyObject* il_udl_outside(const PyInfluenceLine& self, Args& a) {
  const double q = a.get<double>(0), lo = a.get<double>(1), hi = a.get<double>(2);
  finite_arg("q", q);
  // Only NaN is refused, as it would make every comparison with the window false. Infinite bounds
  // pass this test, unlike an infinite `q`, which `finite_arg` stops just above.
  if (std::isnan(lo) || std::isnan(hi))
    raise_value_error(vlx_text::format("the window [lo, hi] must not hold NaN (got [{}, {}])", lo, hi));
  return pair(tr::signed_integrals_excluding(ordered(self), lo, hi), q);
}

PyObject* il_point_load_extreme(const PyInfluenceLine& self, Args& a) {
  const double p = finite_arg("p", a.get<double>(0));
  return point_load_pair(ordered(self), p);
}

// The order is fixed: convert the axles, read the options, check that the numbers are finite,
// check the line, then sweep. All Python objects are thus read and all argument errors raised
// while the lock is still held, and the sweep sees only plain C++ data.
PyObject* il_moving_load_extreme(const PyInfluenceLine& self, Args& a) {
  const RawAxles given = a.get<RawAxles>(0);
  const uint64_t steps = options_from(a, traffic_options::moving_load_extreme).steps;
  const Axles axles = finite_axles("axles", given);
  // Bound by reference, without copying the line. The sweep can read it with the lock released
  // because the record is never changed once its Python object has been made.
  const auto& line = ordered(self);
  return pair(
      sweep_or_raise(unlocked_sweep([&](auto& stop) { return tr::moving_load_extreme(line, axles, steps, stop); })));
}

// The counterpart of `il_moving_load_extreme` for patterns that also carry uniform blocks. The
// result is the extremes over the positions tried, so `steps` trades running time against
// fineness.
PyObject* il_pattern_extreme(const PyInfluenceLine& self, Args& a) {
  const PatternArgs given = pattern_args(a, 0);
  const uint64_t steps = options_from(a, traffic_options::pattern_extreme).steps;
  const vlx_analysis::ConvoyPattern p = given.checked();
  const auto& line = ordered(self);
  return pair(sweep_or_raise(unlocked_sweep([&](auto& stop) { return tr::pattern_extreme(line, p, steps, stop); })));
}

// Evaluates a single position, so there is no sweep, no `steps` and no release of the lock.
// `given.checked()` comes before the test on `r`, so a bad number in the pattern is reported
// first.
PyObject* il_pattern_effect_at(const PyInfluenceLine& self, Args& a) {
  const PatternArgs given = pattern_args(a, 0);
  const double r = a.get<double>(2);
  const vlx_analysis::ConvoyPattern p = given.checked();
  finite_arg("r", r);
  return py_f64(tr::pattern_effect_at(ordered(self), p, r));
}

// Runs the same sweep as `il_pattern_extreme` and scales its result afterwards. The effect is
// proportional to the loads, so one factor on both extremes equals sweeping a pattern whose loads
// are already multiplied.
PyObject* il_pattern_extreme_dynamic(const PyInfluenceLine& self, Args& a) {
  const PatternArgs given = pattern_args(a, 0);
  const double l_phi = a.get<double>(2);
  const auto o = options_from(a, traffic_options::pattern_extreme_dynamic);
  const uint64_t steps = o.sweep.steps;
  // A reference into `o`, which therefore has to stay alive until the word is resolved after the
  // sweep.
  const std::string& word = o.track.maintenance;
  const vlx_analysis::ConvoyPattern p = given.checked();
  const auto& line = ordered(self);
  const vlx_analysis::Extremes e =
      sweep_or_raise(unlocked_sweep([&](auto& stop) { return tr::pattern_extreme(line, p, steps, stop); }));
  // Resolved only once the sweep has succeeded, so an error from the pattern, the line or the
  // sweep takes precedence over one from `maintenance` or `l_phi`.
  const double phi = dynamic_phi(track_maintenance(word), l_phi);
  // A positive factor keeps the (max, min) order: extremes of 820 and -150 with a factor of 1.2
  // become 984 and -180.
  return pair(e.max * phi, e.min * phi);
}

// `alpha` is passed on as converted, without `finite_arg`; whatever `lm71_extreme` refuses comes
// back through the two error kinds that `lm71_or_raise` reports.
PyObject* il_lm71(const PyInfluenceLine& self, Args& a) {
  const double alpha = a.get<double>(0);
  const uint64_t steps = options_from(a, traffic_options::lm71).steps;
  return pair(lm71_or_raise(ordered(self), steps, alpha));
}

// Has the order of `il_pattern_extreme_dynamic`: the static extremes come first, then the factor,
// which multiplies both. `alpha` already acts inside the sweep, so it must not be applied again
// here.
PyObject* il_lm71_dynamic(const PyInfluenceLine& self, Args& a) {
  const double alpha = a.get<double>(0), l_phi = a.get<double>(1);
  const auto o = options_from(a, traffic_options::lm71_dynamic);
  const uint64_t steps = o.sweep.steps;
  const std::string& word = o.track.maintenance;
  const vlx_analysis::Extremes e = lm71_or_raise(ordered(self), steps, alpha);
  const double phi = dynamic_phi(track_maintenance(word), l_phi);
  return pair(e.max * phi, e.min * phi);
}

// The load is fixed and positive, so the pair is already in (max, min) order: areas 12 and -3 give
// (120, -30).
PyObject* il_unloaded_train(const PyInfluenceLine& self) {
  return pair(tr::signed_integrals(ordered(self)), 10.0);
}

// CPython reads this table until an entry with a null name, so new properties go above the last
// row. None of the getters calls `ordered`, which is what keeps them usable on a line the methods
// refuse.
PyGetSetDef il_getsets[] = {
    property<PyInfluenceLine, il_x>(
        "x",
        "The abscissae (m) of the load nodes, in their order, with the `section_points` among them: the distance\n"
        "along the load nodes from the first, which stands at its global X (so a deck drawn along X reads its X;\n"
        "one turned, skewed or curved in plan is measured along itself). Every method reads positions, lengths\n"
        "and spacings along it (a new list)."),
    property<PyInfluenceLine, il_values>("values",
                                         "The effect per unit load at each of them, in the same order (a new list)."),
    property<PyInfluenceLine, il_section_points>(
        "section_points",
        "The positions in `x` and `values` of the points that are not load nodes: for an internal force inside\n"
        "a bar, the section itself, twice where the force jumps there; under a unit force, the end of each rigid\n"
        "offset that lies along the deck or gives the load a moment about its node (a new list, empty for most\n"
        "lines)."),
    property<PyInfluenceLine, il_thirds>(
        "thirds",
        "The line's shape between consecutive points, one entry per segment: `(v1, v2)`, the ordinates at one\n"
        "and two thirds of a segment a bar spans, through which with its end ordinates the line is the cubic it\n"
        "follows there; None where it is straight (a new list)."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// In each text, the signature followed by `--` and a blank line is the form from which CPython
// builds `__text_signature__`. The order of the names there has to match the indices the functions
// pass to `a.get`: `l_phi` stands third in `pattern_extreme_dynamic` and is read at 2. The null
// row ends the table and must stay last.
PyMethodDef il_methods[] = {
    method<"il_at($self, xq)\n--\n\n"
           "The ordinate at abscissa `xq` (the distance along the load nodes of `x`), on the segment's cubic\n"
           "where it has `thirds`, else by linear interpolation; 0.0 outside the line.",
           il_il_at>(),
    method<"udl_extreme($self, q)\n--\n\n"
           "`(q·P, q·N)`: a uniform load `q` on the zones of matching sign, P and N the positive and negative\n"
           "areas of the line.",
           il_udl_extreme>(),
    method<"udl_outside($self, q, lo, hi)\n--\n\n"
           "`(q·P, q·N)` with the areas of the line outside the window [`lo`, `hi`].",
           il_udl_outside>(),
    method<"point_load_extreme($self, p)\n--\n\n"
           "`(max, min)` of a single point load `p` moving along the line (reached at a point of the line or\n"
           "inside a curved segment).",
           il_point_load_extreme>(),
    method<"moving_load_extreme($self, axles, steps=1000)\n--\n\n"
           "`(max, min)` of the point axles `[(offset, load), ...]` slid along the line in `steps` increments.",
           il_moving_load_extreme>(),
    method<"pattern_extreme($self, axles, segments, steps=1000)\n--\n\n"
           "`(max, min)` of a convoy pattern: point axles `[(offset, load), ...]` and uniform blocks\n"
           "`[(start, length, total), ...]` slid along the line in `steps` increments.",
           il_pattern_extreme>(),
    method<"pattern_effect_at($self, axles, segments, r)\n--\n\n"
           "The exact effect of the pattern with its reference at abscissa `r`.",
           il_pattern_effect_at>(),
    method<"pattern_extreme_dynamic($self, axles, segments, l_phi, steps=1000, maintenance=...)\n--\n\n"
           "`pattern_extreme` times the dynamic factor Φ for the determinant length `l_phi` (Φ3 for 'standard',\n"
           "the default, Φ2 for 'careful'): the route for SW/0 and SW/2.",
           il_pattern_extreme_dynamic>(),
    method<"lm1($self, qk, alpha_q, qk_axle, alpha_q_axle, axle_spacing, steps=1000)\n--\n\n"
           "`(max, min)` of one LM1 lane: the uniform load `qk`·`alpha_q` on the zones of matching sign plus the\n"
           "tandem of two axles `qk_axle`·`alpha_q_axle`, `axle_spacing` apart, swept in `steps` increments.",
           il_lm1>(),
    method<"lm2($self, qak, beta_q)\n--\n\n"
           "`(max, min)` of the LM2 single axle `qak`·`beta_q` (the point-load rule).",
           il_lm2>(),
    method<"lm2_class($self, class, one_wheel=False)\n--\n\n"
           "`(max, min)` of the LM2 axle of traffic class `class`: βQ·400 kN, or βQ·200 kN for one wheel alone.",
           il_lm2_class>(),
    method<"lm3($self, vehicle_axles, steps=1000)\n--\n\n"
           "`(max, min)` of an LM3 special vehicle `[(offset, load), ...]` alone, swept in `steps` increments.",
           il_lm3>(),
    method<"lm4($self, qfk)\n--\n\n"
           "`(max, min)` of the LM4 crowd load `qfk` on the zones of matching sign.",
           il_lm4>(),
    method<"lm3_with_lm1($self, vehicle_axles, clearance, lm1_q_freq, steps=1000)\n--\n\n"
           "`(max, min)` of an LM3 vehicle with the accompanying uniform load `lm1_q_freq` on the zones of\n"
           "matching sign outside its footprint widened by `clearance` / 2 on each side.",
           il_lm3_with_lm1>(),
    method<"lm3_vehicle_lane_extreme($self, axles_kn, segments_kn, clearance, acc_udl, steps=2000)\n--\n\n"
           "`(max, min)` of the special vehicle of one LM3 lane (axles and blocks in kN) with the accompanying\n"
           "uniform load `acc_udl` outside its footprint widened by `clearance` / 2 on each side.",
           il_lm3_vehicle_lane_extreme>(),
    method<"lm71($self, alpha, steps=2000)\n--\n\n"
           "`(max, min)` of LM71 in its most adverse application (relieving axles omitted), classification\n"
           "factor `alpha` one of `LM71_ALPHA_CLASSES`.",
           il_lm71>(),
    method<"lm71_dynamic($self, alpha, l_phi, steps=2000, maintenance=...)\n--\n\n"
           "`lm71` times the dynamic factor Φ for the determinant length `l_phi` (Φ3 for `maintenance`\n"
           "'standard', the default, Φ2 for 'careful').",
           il_lm71_dynamic>(),
    method_noargs<"unloaded_train($self)\n--\n\n"
                  "`(10·P, 10·N)`: the unloaded train, 10 kN/m on every zone of matching sign.",
                  il_unloaded_train>(),
    method<"worst_placement($self, carriageway, udl=0.0, axles=..., segments=..., weights=None, steps=1000, "
           "lane_mode=None, degressivity=None)\n--\n\n"
           "The governing placement of one lane load system (`udl`, axles `[(offset, load), ...]`, blocks\n"
           "`[(start, length, total), ...]`) on every lane of `carriageway`, combined with the transverse\n"
           "`weights` (times the `degressivity` scheme's) by the per-lane cumul or by `lane_mode`: the\n"
           "longitudinal modes load the single worst lane with its weight (the maximum and the minimum each\n"
           "on its own lane), front abreast loads side by side the lanes adverse to each extreme, each lane's\n"
           "`udl` on the zones adverse for its own weight. A `udl` with `degressivity` 'fasc61_a' is refused\n"
           "(System A's floor depends on the count of loaded lanes and on the loaded length). Returns a\n"
           "`GoverningPlacement`.",
           il_worst_placement>(),
    method<"worst_placement_per_lane($self, carriageway, lane_loads, weights=None, steps=1000)\n--\n\n"
           "The per-lane cumul of one `(udl, axles)` load per carriageway lane, in lane order. Returns a\n"
           "`GoverningPlacement`.",
           il_worst_placement_per_lane>(),
    method<"lm1_worst_placement($self, carriageway, class, weights=None, steps=1000, lane_mode=None, "
           "degressivity=None)\n--\n\n"
           "The governing placement of LM1 of traffic class `class` on the lanes of `carriageway` (tandems on\n"
           "lanes 1 to 3, uniform loads on all), in every `lane_mode` with lanes 1, 2, 3 where they do most\n"
           "harm: by default and in 'cumul' (with a load per lane number, the per-lane cumul of the numbered\n"
           "lanes is their numbering) the most adverse numbering of the lane loads on the lanes; 'longitudinal'\n"
           "and 'front abreast' try each lane load on each lane. The per-lane sum with lane 1 on the first lane\n"
           "is `worst_placement_per_lane(carriageway, carriageway.lm1_lane_loads(class))`. The lane loads carry\n"
           "the class's alpha factors: `degressivity` 'en_class' adds nothing to them. Returns a\n"
           "`GoverningPlacement`.",
           il_lm1_worst_placement>(),
    method<"lm4_worst_placement($self, carriageway, weights=None)\n--\n\n"
           "The governing placement of the LM4 crowd load, 5 kN/m² over each lane's width. Returns a\n"
           "`GoverningPlacement`.",
           il_lm4_worst_placement>(),
    method<"lm1_en_worst_placement($self, roulable_width, class, weights=None, steps=1000)\n--\n\n"
           "LM1 of traffic class `class` on the EN 1991-2 notional lanes of `roulable_width`: lanes 1, 2, 3\n"
           "where they do most harm, the other lanes' uniform load where adverse, and the residual area.\n"
           "Returns an `EnLm1Placement`.",
           il_lm1_en_worst_placement>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// Ties the two static tables to the class. No constructor is listed, so instances come from C++
// code through `wrap_influence_line`.
PyTypeObject* PyInfluenceLine::py_type() {
  return class_object<PyInfluenceLine>(
      {.name = "builtins.InfluenceLine",
       .doc = "An influence line (`vantelorix.InfluenceLine`): the effect per unit load at each load node, with the\n"
              "abscissae of the nodes. Made by `Model.influence_line` and `Model.influence_line_about`; answers\n"
              "ordinates, areas and the extremes of moving loads and the railway load models.",
       .methods = il_methods,
       .getsets = il_getsets});
}

// The caller's line is moved from and must not be read afterwards.
PyObject* wrap_influence_line(vlx_analysis::statics::InfluenceLine&& line) {
  return wrap(PyInfluenceLine{std::move(line)});
}

}  // namespace vantelorix
