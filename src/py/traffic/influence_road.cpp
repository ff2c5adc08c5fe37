// EN 1991-2 road load models on one influence line: LM1 (uniform load plus
// tandem), LM2 (single axle, given or from the traffic class), LM3 (special
// vehicle, alone or with the accompanying LM1), LM4 (crowd).
#include <algorithm>
#include <tuple>
#include <vector>

#include "analysis/traffic/en_lanes.hpp"
#include "analysis/traffic/il_queries.hpp"
#include "analysis/traffic/sweeps.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/binding/unlocked.hpp"
#include "py/traffic/influence_traffic.hpp"
#include "py/traffic/placements.hpp"
#include "py/traffic/traffic_parsers.hpp"
#include "py/traffic/traffic_options.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace tr = vlx_analysis::traffic;

namespace {

using Axles = std::vector<std::pair<double, double>>;

// The result arrives with the lock already held again, which raising the `ValueError` requires.
vlx_analysis::Extremes swept(vlx_base::Result<vlx_analysis::Extremes, tr::SweepError> r) {
  if (!r) raise_value_error(r.error().message());
  return *r;
}

// Joins the unlocked run and the unwrapping. `f` must stay clear of Python objects and return its
// failure as a result, since it runs without the lock.
template <class F>
vlx_analysis::Extremes sweep(F&& f) {
  return swept(without_gil([&](vlx_base::StopCheck& stop) { return f(stop); }));
}

}  // namespace

// A uniform load on the zones of one sign: each bound takes the area whose
// product with q serves it, so an upward load gives its maximum on the
// negative zones (the same numbers as q·P, q·N for q >= 0).
namespace {
// Unlike the plain (q·P, q·N) of `udl_extreme`, the pair is always ordered. With areas 12 and -3,
// q = -10 gives products -120 and 30, returned as a maximum of 30 and a minimum of -120.
vlx_analysis::Extremes uniform_bounds(const tr::AreaPair& ar, double q) {
  const double p = q * ar.positive, n = q * ar.negative;
  return {std::max(p, n), std::min(p, n)};
}
}  // namespace

// The uniform load and the tandem are treated apart and then added, which is possible because the
// zones loaded by the one do not depend on where the other stands.
PyObject* il_lm1(const PyInfluenceLine& self, Args& a) {
  const double qk = a.get<double>(0), alpha_q = a.get<double>(1);
  const double qk_axle = a.get<double>(2), alpha_q_axle = a.get<double>(3), spacing = a.get<double>(4);
  const uint64_t steps = options_from(a, traffic_options::lm1).steps;
  finite_arg("qk", qk);
  finite_arg("alpha_q", alpha_q);
  finite_arg("qk_axle", qk_axle);
  finite_arg("alpha_q_axle", alpha_q_axle);
  finite_arg("axle_spacing", spacing);
  const auto& line = ordered_line(self);
  const double q = qk * alpha_q, t = qk_axle * alpha_q_axle;
  // `t` is the load of one axle, so the tandem weighs twice that: 300 with a factor of 0.9 puts
  // 270 on each axle and 540 in all.
  const Axles tandem{{0.0, t}, {spacing, t}};
  const vlx_analysis::Extremes m = sweep([&](auto& stop) { return tr::moving_load_extreme(line, tandem, steps, stop); });
  const tr::AreaPair ar = tr::signed_integrals(line);
  const vlx_analysis::Extremes u = uniform_bounds(ar, q);
  // Each bound adds its own worst cases, so the two may come from different tandem positions:
  // (108, -27) from the uniform load and (240, -60) from the tandem give (348, -87).
  return extremes_to_python({u.max + m.max, u.min + m.min});
}

PyObject* il_lm2(const PyInfluenceLine& self, Args& a) {
  // The declarations run in turn, so `qak` is converted and checked before `beta_q` is even
  // converted.
  const double qak = finite_arg("qak", a.get<double>(0)), beta_q = finite_arg("beta_q", a.get<double>(1));
  return point_load_pair(ordered_line(self), qak * beta_q);
}

PyObject* il_lm2_class(const PyInfluenceLine& self, Args& a) {
  const uint8_t cls = a.get<uint8_t>(0);
  const bool one_wheel = options_from(a, traffic_options::lm2_class).one_wheel;
  const tr::EurocodeAlpha f = class_alphas_or_raise(eurocode_class(cls));
  // One wheel carries half the axle: a `betaQ` of 0.8 gives 320 for the axle and 160 for the
  // wheel.
  return point_load_pair(ordered_line(self), f.betaQ * (one_wheel ? 200.0 : 400.0));
}

// Uses the same sweep as `moving_load_extreme`; only the argument name given for errors differs.
PyObject* il_lm3(const PyInfluenceLine& self, Args& a) {
  const auto given = a.get<std::vector<std::tuple<double, double>>>(0);
  const uint64_t steps = options_from(a, traffic_options::lm3).steps;
  const Axles axles = finite_axles("vehicle_axles", given);
  const auto& line = ordered_line(self);
  return extremes_to_python(sweep([&](auto& stop) { return tr::moving_load_extreme(line, axles, steps, stop); }));
}

// Goes through `uniform_bounds`, so a negative `qfk` still returns its larger value first.
PyObject* il_lm4(const PyInfluenceLine& self, Args& a) {
  const double qfk = finite_arg("qfk", a.get<double>(0));
  return extremes_to_python(uniform_bounds(tr::signed_integrals(ordered_line(self)), qfk));
}

// The accompanying load goes into the sweep and cannot be added afterwards as in `il_lm1`, because
// the stretch it leaves free moves with the vehicle. A vehicle 12 m long with a clearance of 50 m
// keeps 12 + 25 + 25 = 62 m free of it.
PyObject* il_lm3_with_lm1(const PyInfluenceLine& self, Args& a) {
  const auto given = a.get<std::vector<std::tuple<double, double>>>(0);
  const double clearance = a.get<double>(1), q = a.get<double>(2);
  const uint64_t steps = options_from(a, traffic_options::lm3_with_lm1).steps;
  const Axles axles = finite_axles("vehicle_axles", given);
  finite_arg("clearance", clearance);
  finite_arg("lm1_q_freq", q);
  const auto& line = ordered_line(self);
  return extremes_to_python(
      sweep([&](auto& stop) { return tr::lm3_with_lm1(line, axles, steps, clearance, q, stop); }));
}

// Differs from `il_lm3_with_lm1` in that the vehicle may also carry uniform blocks. The pattern is
// filled only after every argument has been converted.
PyObject* il_lm3_vehicle_lane_extreme(const PyInfluenceLine& self, Args& a) {
  vlx_analysis::ConvoyPattern p;
  const auto axles = a.get<std::vector<std::tuple<double, double>>>(0);
  const auto blocks = a.get<std::vector<std::tuple<double, double, double>>>(1);
  const double clearance = a.get<double>(2), acc_udl = a.get<double>(3);
  const uint64_t steps = options_from(a, traffic_options::lm3_vehicle_lane_extreme).steps;
  p.axles = finite_axles("axles_kn", axles);
  p.segments = finite_blocks("segments_kn", blocks);
  finite_arg("clearance", clearance);
  finite_arg("acc_udl", acc_udl);
  const auto& line = ordered_line(self);
  return extremes_to_python(
      sweep([&](auto& stop) { return tr::lm3_vehicle_lane_extreme(line, p, steps, clearance, acc_udl, stop); }));
}

}  // namespace vantelorix
