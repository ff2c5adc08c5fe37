// The `InfluenceLine` class: the line's data, its queries and the moving-load
// extremes (generic patterns and the railway models).  Every method that
// reads the line as a function of X first refuses abscissae that decrease;
// `x` and `values` stay readable.  Sweeps run without the interpreter lock.
#include "py/influence_line.hpp"

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "analysis/traffic/il_queries.hpp"
#include "analysis/traffic/railway.hpp"
#include "analysis/traffic/sweeps.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/railway.hpp"
#include "py/without_lock.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace tr = vlx_analysis::traffic;
namespace rw = vlx_analysis::traffic::railway;

namespace {

using Axles = std::vector<std::pair<double, double>>;

// Builds the two-float tuple that the extremes and areas below are returned as; the overloads fix
// which figure comes first, so callers need not.
PyObject* pair(double a, double b) { return py_tuple(py_f64(a), py_f64(b)); }
PyObject* pair(const tr::Extremes& e) { return pair(e.max, e.min); }
// The order follows the zone of the line, not the size: with areas 3 and -1, q = 2 gives (6, -2)
// while q = -2 gives (-6, 2).
PyObject* pair(const tr::AreaPair& p, double q) { return pair(q * p.positive, q * p.negative); }

// The line as a function of X, or the ValueError naming the first
// decreasing pair of abscissae.
const vlx_analysis::InfluenceLine& ordered(const PyInfluenceLine& self) {
  // Returns a reference into `self`, not a copy, and the sweeps read through it while the
  // interpreter lock is released. That works because the record is left unchanged once it is
  // wrapped.
  if (auto e = tr::abscissa_order_error(self.line)) raise_value_error(*e);
  return self.line;
}

// Converts a Python list of two-number tuples into plain C++ pairs, offset first and load second,
// keeping their order. An empty list gives empty axles.
Axles axles_arg(const Args& a, size_t i) {
  Axles out;
  for (const auto& [o, p] : a.get<std::vector<std::tuple<double, double>>>(i)) out.emplace_back(o, p);
  return out;
}

// Consumes two consecutive arguments, the axles at `i` and the segments at `i + 1`. Callers
// passing 0 therefore find their own next argument at index 2.
tr::ConvoyPattern pattern_args(const Args& a, size_t i) {
  tr::ConvoyPattern p;
  p.axles = axles_arg(a, i);
  // Each triple is start, length and total load, in that order. The total belongs to the whole
  // block and is not a load per metre.
  for (const auto& [s, l, t] : a.get<std::vector<std::tuple<double, double, double>>>(i + 1))
    p.segments.push_back({s, l, t});
  return p;
}

// Runs a sweep without the interpreter lock; Ctrl-C meanwhile ends the call.
template <class F>
auto unlocked_sweep(F&& f) {
  // From here to the end of the scope the lock is released, so `f` must not touch Python objects
  // or raise Python errors. Callers convert their arguments and check the abscissae first.
  WithoutLock unlocked;
  auto r = f();
  // The signals are looked at once `f` has returned. If one left a Python error set, the finished
  // result is dropped and the exception carries that error out.
  if (unlocked.check_signals()) throw PyErrSet{};
  return r;
}

// Takes the result after `unlocked_sweep` has returned, so the ValueError is raised with the
// interpreter lock held again.
tr::Extremes sweep_or_raise(vlx_base::Result<tr::Extremes, tr::SweepError> r) {
  if (!r) raise_value_error(r.error().message());
  return *r;
}

// Shared by the plain and the dynamic LM71 methods. The failure is one of two alternatives, each
// turned into a Python error by its own route.
tr::Extremes lm71_or_raise(const vlx_analysis::InfluenceLine& line, uint64_t steps, double alpha) {
  auto r = unlocked_sweep([&] { return rw::lm71_extreme(line, steps, alpha); });
  if (!r) {
    // `railway_err` has to leave by throwing. If it returned, the `std::get<tr::SweepError>` below
    // would find the other alternative and throw std::bad_variant_access.
    if (auto e = std::get_if<rw::RailwayError>(&r.error())) railway_err(*e);
    raise_value_error(std::get<tr::SweepError>(r.error()).message());
  }
  return *r;
}

PyObject* il_x(const PyInfluenceLine& s) { return py_f64_list(s.line.x); }
PyObject* il_values(const PyInfluenceLine& s) { return py_f64_list(s.line.values); }

PyObject* il_il_at(const PyInfluenceLine& self, Args& a) {
  const double xq = a.get<double>(0);
  return py_f64(tr::il_at(ordered(self), xq));
}

// Both areas come from one pass over the line and are scaled by `q` afterwards. No sweep is
// involved, so the lock is kept.
PyObject* il_udl_extreme(const PyInfluenceLine& self, Args& a) {
  const double q = a.get<double>(0);
  return pair(tr::signed_integrals(ordered(self)), q);
}

PyObject* il_udl_outside(const PyInfluenceLine& self, Args& a) {
  const double q = a.get<double>(0), lo = a.get<double>(1), hi = a.get<double>(2);
  return pair(tr::signed_integrals_excluding(ordered(self), lo, hi), q);
}

PyObject* il_point_load_extreme(const PyInfluenceLine& self, Args& a) {
  const double p = a.get<double>(0);
  // Reads `values` alone and skips `ordered`: between two nodes a linear line stays within their
  // ordinates, so the extremes lie at nodes whatever the abscissae are.
  const auto& v = self.line.values;
  // Without this return an empty line would leave the infinite starting values below in the
  // result.
  if (v.empty()) return pair(0.0, 0.0);
  double vmax = -std::numeric_limits<double>::infinity(), vmin = std::numeric_limits<double>::infinity();
  for (double y : v) {
    if (std::isnan(y)) continue;
    if (y > vmax) vmax = y;
    if (y < vmin) vmin = y;
  }
  // A negative load swaps the roles of the two ordinates. With vmax = 3, vmin = -1 and p = -2 the
  // maximum is -2 · -1 = 2 and the minimum is -2 · 3 = -6.
  if (p >= 0.0) return pair(p * vmax, p * vmin);
  return pair(p * vmin, p * vmax);
}

PyObject* il_moving_load_extreme(const PyInfluenceLine& self, Args& a) {
  const Axles axles = axles_arg(a, 0);
  const uint64_t steps = a.get_or<uint64_t>(1, 1000);
  // Bound before the lock is released, because a refused line raises a Python error. The lambda
  // then sees just C++ data: this reference, the converted axles and the step count.
  const auto& line = ordered(self);
  return pair(sweep_or_raise(unlocked_sweep([&] { return tr::moving_load_extreme(line, axles, steps); })));
}

PyObject* il_pattern_extreme(const PyInfluenceLine& self, Args& a) {
  const tr::ConvoyPattern p = pattern_args(a, 0);
  const uint64_t steps = a.get_or<uint64_t>(2, 1000);
  const auto& line = ordered(self);
  return pair(sweep_or_raise(unlocked_sweep([&] { return tr::pattern_extreme(line, p, steps); })));
}

// Evaluates one position instead of sweeping, so there is no step count and the lock stays held.
PyObject* il_pattern_effect_at(const PyInfluenceLine& self, Args& a) {
  const tr::ConvoyPattern p = pattern_args(a, 0);
  const double r = a.get<double>(2);
  return py_f64(tr::pattern_effect_at(ordered(self), p, r));
}

PyObject* il_pattern_extreme_dynamic(const PyInfluenceLine& self, Args& a) {
  const tr::ConvoyPattern p = pattern_args(a, 0);
  const double l_phi = a.get<double>(2);
  const uint64_t steps = a.get_or<uint64_t>(3, 1000);
  const std::string word = a.get_or<std::string>(4, "standard");
  const auto& line = ordered(self);
  // The sweep yields static extremes; the dynamic factor does not enter it. A sweep error is
  // therefore raised before the maintenance word is interpreted.
  const tr::Extremes e = sweep_or_raise(unlocked_sweep([&] { return tr::pattern_extreme(line, p, steps); }));
  const double phi = dynamic_phi(track_maintenance(word), l_phi);
  // One factor scales both ends: extremes of 120 and -30 with phi = 1.2 become 144 and -36.
  return pair(e.max * phi, e.min * phi);
}

PyObject* il_lm71(const PyInfluenceLine& self, Args& a) {
  const double alpha = a.get<double>(0);
  // The default is 2000 increments here and in `il_lm71_dynamic`, against 1000 for the generic
  // patterns.
  const uint64_t steps = a.get_or<uint64_t>(1, 2000);
  return pair(lm71_or_raise(ordered(self), steps, alpha));
}

PyObject* il_lm71_dynamic(const PyInfluenceLine& self, Args& a) {
  const double alpha = a.get<double>(0), l_phi = a.get<double>(1);
  const uint64_t steps = a.get_or<uint64_t>(2, 2000);
  const std::string word = a.get_or<std::string>(3, "standard");
  // `ordered(self)` is evaluated as an argument, so the order check is finished before
  // `lm71_or_raise` gives up the lock.
  const tr::Extremes e = lm71_or_raise(ordered(self), steps, alpha);
  const double phi = dynamic_phi(track_maintenance(word), l_phi);
  return pair(e.max * phi, e.min * phi);
}

// Same calculation as `il_udl_extreme` with q fixed at 10: areas of 3 and -1 give (30, -10).
PyObject* il_unloaded_train(const PyInfluenceLine& self) {
  return pair(tr::signed_integrals(ordered(self)), 10.0);
}

PyGetSetDef il_getsets[] = {
    property<PyInfluenceLine, il_x>("x", "The abscissae (global X, m) of the load nodes, in their order (a new list)."),
    property<PyInfluenceLine, il_values>("values",
                                         "The effect per unit load at each load node, in the same order (a new list)."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The defaults written in these signatures are text for Python's help; the values used are those
// in the `get_or` calls above, so change both together. The empty last entry ends the table for
// CPython.
PyMethodDef il_methods[] = {
    method<"il_at($self, xq)\n--\n\n"
           "The ordinate at abscissa `xq` by linear interpolation; 0.0 outside the line.",
           il_il_at>(),
    method<"udl_extreme($self, q)\n--\n\n"
           "`(q·P, q·N)`: a uniform load `q` on the zones of matching sign, P and N the positive and negative\n"
           "areas of the line.",
           il_udl_extreme>(),
    method<"udl_outside($self, q, lo, hi)\n--\n\n"
           "`(q·P, q·N)` with the areas of the line outside the window [`lo`, `hi`].",
           il_udl_outside>(),
    method<"point_load_extreme($self, p)\n--\n\n"
           "`(max, min)` of a single point load `p` moving along the line (reached at a load node).",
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
    method<"pattern_extreme_dynamic($self, axles, segments, l_phi, steps=1000, maintenance='standard')\n--\n\n"
           "`pattern_extreme` times the dynamic factor Φ for the determinant length `l_phi` (Φ3 for 'standard',\n"
           "Φ2 for 'careful'): the route for SW/0 and SW/2.",
           il_pattern_extreme_dynamic>(),
    method<"lm71($self, alpha, steps=2000)\n--\n\n"
           "`(max, min)` of LM71 in its most adverse application (relieving axles omitted), classification\n"
           "factor `alpha` one of `LM71_ALPHA_CLASSES`.",
           il_lm71>(),
    method<"lm71_dynamic($self, alpha, l_phi, steps=2000, maintenance='standard')\n--\n\n"
           "`lm71` times the dynamic factor Φ for the determinant length `l_phi`.",
           il_lm71_dynamic>(),
    method_noargs<"unloaded_train($self)\n--\n\n"
                  "`(10·P, 10·N)`: the unloaded train, 10 kN/m on every zone of matching sign.",
                  il_unloaded_train>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The description sets no `tp_new`; instances come from `wrap_influence_line`. CPython keeps
// pointers into the method and property tables, so they must outlive the type, as these static
// arrays do.
PyTypeObject* PyInfluenceLine::py_type() {
  return class_object<PyInfluenceLine>(
      {.name = "builtins.InfluenceLine",
       .doc = "An influence line (`vantelorix.InfluenceLine`): the effect per unit load at each load node, with the\n"
              "abscissae of the nodes. Made by `Model.influence_line` and `Model.influence_line_about`; answers\n"
              "ordinates, areas and the extremes of moving loads and the railway load models.",
       .methods = il_methods,
       .getsets = il_getsets});
}

PyObject* wrap_influence_line(vlx_analysis::InfluenceLine&& line) { return wrap(PyInfluenceLine{std::move(line)}); }

}  // namespace vantelorix
