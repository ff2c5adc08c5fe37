// The `Carriageway` class: its lane division, the EN class factors and LM1
// lane loads of its lanes, and the LM3 placement with accompanying LM1 on an
// influence line.
#include "py/traffic/carriageway.hpp"

#include <tuple>
#include <unordered_set>
#include <vector>

#include "analysis/traffic/en_lanes.hpp"
#include "analysis/traffic/il_queries.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/binding/methods.hpp"
#include "py/binding/unlocked.hpp"
#include "py/traffic/influence_line.hpp"
#include "py/traffic/placements.hpp"
#include "py/traffic/traffic_parsers.hpp"
#include "py/traffic/traffic_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace tr = vlx_analysis::traffic;

// The lane test sits in the conversion, so a function that takes its carriageway argument this way
// cannot skip it. Methods of the class itself receive the carriageway as `self` and do not come
// through here.
Borrowed<PyCarriageway> extract_carriageway_argument(const Args& a, size_t i) {
  auto cw = a.instance<PyCarriageway>(i);
  // A placement over no lane loads nothing, and its zero would read as "no
  // effect" rather than as a carriageway too narrow for a lane.
  if (cw->cw.lanes.empty())
    raise_value_error(vlx_text::format(
        "the carriageway of chargeable width {} m holds no traffic lane (Fascicule 61 Titre II Art. 2.2: n = "
        "floor(width/3), a lane at least 3 m wide), so a placement over its lanes would load nothing; place "
        "the traffic of a single narrow lane on the influence line itself (InfluenceLine.lm1, lm4, "
        "moving_load_extreme)",
        cw->cw.chargeable_width));
  return cw;
}

// The carriageway runs over bars of this model: none, or an id the model
// does not hold, is refused by name before anything is built.
PyObject* model_add_carriageway(const PyModel& m, Args& a) {
  // All arguments are converted before any is judged, so a wrong type is reported ahead of a bad
  // class or an unknown bar.
  std::vector<int64_t> bars = a.get<std::vector<int64_t>>(0);
  const double width = a.get<double>(1);
  const uint8_t cls = options_from(a, traffic_options::add_carriageway).bridge_class;
  // The range test has to come before the cast below, which shifts the class to a zero-based
  // enumerator: class 1 becomes 0 and class 3 becomes 2, while class 0 would become -1.
  if (cls < 1 || cls > 3) raise_value_error(vlx_text::format("bridge class must be 1, 2 or 3 (got {})", cls));
  if (bars.empty()) raise_value_error("bars is empty: a carriageway runs over at least one deck-line bar");
  // Collecting the ids once keeps the check linear in bars plus model size. The loop stops at the
  // first unknown id and names its position, counted from 0. A bar listed twice passes this test.
  std::unordered_set<int64_t> known;
  for (const auto& b : m.model.bars) known.insert(b.id);
  for (size_t k = 0; k < bars.size(); ++k)
    if (!known.count(bars[k]))
      raise_value_error(vlx_text::format("bars[{}] = {} is not a bar of the model", k, bars[k]));
  // The list is moved away here, so `bars` must not be read afterwards; the checks that quote its
  // entries therefore come first. The width is judged by `make`, whose error is raised on the next
  // line before the value is taken.
  auto c = tr::Carriageway::make(std::move(bars), static_cast<tr::BridgeClass>(cls - 1), width);
  if (!c) traffic_err(c.error());
  return wrap(PyCarriageway{std::move(c).value()});
}

namespace {

// Keeps the lane order of the carriageway, so entry k belongs to lane k. Both the `lane_widths`
// property and the LM1 loads depend on that.
std::vector<double> lane_widths(const tr::Carriageway& c) {
  std::vector<double> w;
  for (const tr::Lane& l : c.lanes) w.push_back(l.width);
  return w;
}

PyObject* cw_lane_count(const PyCarriageway& s) { return py_u64(s.cw.lanes.size()); }
PyObject* cw_lane_widths(const PyCarriageway& s) { return py_f64_list(lane_widths(s.cw)); }
PyObject* cw_lane_centres(const PyCarriageway& s) {
  std::vector<double> c;
  for (const tr::Lane& l : s.cw.lanes) c.push_back(l.centre);
  return py_f64_list(c);
}
PyObject* cw_chargeable_width(const PyCarriageway& s) { return py_f64(s.cw.chargeable_width); }
PyObject* cw_carried_bars(const PyCarriageway& s) {
  return py_list(s.cw.carried_bars, [](int64_t id) { return py_i64(id); });
}

// The carriageway is not used: the factors depend on the class alone. The tuple order matches the
// `alphas` argument of the module function `lm1_lane_loads_from_alphas`, so the result can be
// passed straight to it.
PyObject* cw_lm_alphas(const PyCarriageway&, Args& a) {
  const tr::EurocodeAlpha f = class_alphas_or_raise(eurocode_class(a.get<uint8_t>(0)));
  return py_tuple(py_f64(f.aQ1), py_f64(f.aQi), py_f64(f.aq1), py_f64(f.aqi), py_f64(f.aqr), py_f64(f.betaQ));
}

// Classes 1 and 2 keep the factor 1.0. For the others, 3 lanes on a chargeable width of 10 m give
// 3 / 10 × 3 = 0.9, which lowers the uniform loads because the lanes cover 9 of the 10 m. The
// width test prevents a division by zero and leaves the factor at 1.0.
PyObject* cw_lm1_lane_loads(const PyCarriageway& s, Args& a) {
  const tr::EurocodeClass c = eurocode_class(a.get<uint8_t>(0));
  const tr::EurocodeAlpha f = class_alphas_or_raise(c);
  double t = 1.0;
  if (c != tr::EurocodeClass::C1 && c != tr::EurocodeClass::C2 && s.cw.chargeable_width > 0.0)
    t = (static_cast<double>(s.cw.lanes.size()) / s.cw.chargeable_width) * 3.0;
  return lane_loads_to_python(tr::lm1_lane_loads_from_alphas(f, lane_widths(s.cw), t));
}

// The arguments after the vehicle: lanes, class, clearance, weights, steps,
// converted in that order.
using Lm3Args = traffic_options::Lm3Lanes;
// Shared by both LM3 methods so that they read the same options and refuse a bad clearance or
// weight in the same order. The class is only read here; the callers convert it.
Lm3Args lm3_args(const Args& a) {
  const Lm3Args r = options_from(a, traffic_options::carriageway_lm3);
  finite_arg("clearance", r.clearance);
  finite_weights(r.weights);
  return r;
}

// Common end of both LM3 methods; the vehicle's loads must already be in kN. The references have
// to stay valid during the whole search, which holds because the callers keep the borrowed line
// and the vehicle alive until this returns.
PyObject* run_lm3(const tr::Carriageway& cw, const vlx_analysis::statics::InfluenceLine& line,
                  const vlx_analysis::ConvoyPattern& vehicle, const Lm3Args& r, tr::EurocodeClass c) {
  // The order of the abscissas is checked first, while the interpreter lock is still held, since
  // raising a Python error requires it.
  if (auto e = tr::abscissa_order_error(line)) raise_value_error(*e);
  // The search runs without the interpreter lock, so nothing inside the lambda may touch a Python
  // object. A failure comes back as a value and is turned into an exception only after the lock is
  // held again.
  auto p = without_gil([&](vlx_base::StopCheck& stop) {
    return tr::lm3_custom(line, cw, vehicle, r.lanes, r.clearance, c, r.weights, r.sweep.steps, stop);
  });
  if (!p) placement_err(p.error());
  return wrap(PyLm3Placement{std::move(p).value()});
}

// The options are converted and checked before the vehicle name is looked up, so a call with both
// a non-finite clearance and an unknown vehicle reports the clearance.
PyObject* cw_lm3(const PyCarriageway& s, Args& a) {
  auto il = a.instance<PyInfluenceLine>(0);
  const std::string name = a.get<std::string>(1);
  const Lm3Args r = lm3_args(a);
  const tr::SpecialVehicle v = special_vehicle(name);
  const tr::EurocodeClass c = eurocode_class(r.cls);
  return run_lm3(s.cw, il->line, tr::special_vehicle_pattern_kn(v), r, c);
}

// Builds the vehicle from the caller's tonnes, then follows the same path as `lm3`. The finite
// checks come before the load test and the scaling, so neither of those has to deal with NaN or
// infinity.
PyObject* cw_lm3_custom(const PyCarriageway& s, Args& a) {
  auto il = a.instance<PyInfluenceLine>(0);
  const auto axles = a.get<std::vector<std::tuple<double, double>>>(1);
  const auto blocks = a.get<std::vector<std::tuple<double, double, double>>>(2);
  const Lm3Args r = lm3_args(a);
  const tr::EurocodeClass c = eurocode_class(r.cls);
  vlx_analysis::ConvoyPattern p;
  p.axles = finite_axles("axles", axles);
  p.segments = finite_blocks("blocks", blocks);
  // Without a load the placement would be the accompanying LM1 alone.
  bool loaded = false;
  // One non-zero axle or block is enough. An axle of load 0 does not count, nor does a block of 5
  // t with length 0. Negative loads do count, as the test is only for a difference from zero.
  for (const auto& ax : p.axles) loaded = loaded || ax.second != 0.0;
  for (const vlx_analysis::LoadBlock& b : p.segments) loaded = loaded || (b.total != 0.0 && b.length > 0.0);
  if (!loaded)
    raise_value_error(
        "axles and blocks carry no load: the special vehicle of lm3_custom needs at least one non-zero axle or "
        "block of length > 0");
  // Only loads are scaled, never offsets or lengths: an axle of 10 t becomes 98.1 kN. `lm3` needs
  // no such step because its pattern is already in kN.
  for (auto& ax : p.axles) ax.second *= 9.81;
  for (auto& b : p.segments) b.total *= 9.81;
  return run_lm3(s.cw, il->line, p, r, c);
}

// Never changes the division into lanes. On a mismatch the error carries the width, the actual
// count and the requested one, in that order; the last two are both integers, so swapping them
// would still compile.
PyObject* cw_check_lane_count(const PyCarriageway& s, Args& a) {
  const uint64_t requested = a.get<uint64_t>(0);
  const uint64_t n = s.cw.lanes.size();
  if (requested != n) traffic_err(tr::TrafficError{tr::LaneCountMismatch{s.cw.chargeable_width, n, requested}});
  return py_none();
}

// As with the method table below, the entries need static storage, because the class keeps
// pointers to them, and the null entry must stay last.
PyGetSetDef cw_getsets[] = {
    property<PyCarriageway, cw_lane_count>("lane_count", "Number of notional traffic lanes (Fasc. 61 Art. 2.2)."),
    property<PyCarriageway, cw_lane_widths>("lane_widths", "Per-lane width (m)."),
    property<PyCarriageway, cw_lane_centres>("lane_centres",
                                             "Per-lane transverse centre position from the carriageway axis (m, signed)."),
    property<PyCarriageway, cw_chargeable_width>("chargeable_width", "Largeur chargeable (m)."),
    property<PyCarriageway, cw_carried_bars>("carried_bars", "Carried deck-line bar ids."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef cw_methods[] = {
    method<"lm_alphas($self, class)\n--\n\n"
           "The EN 1991-2 adjustment factors of traffic class `class` (1, 2, 4, 5, 6) as\n"
           "`(αQ1, αQi, αq1, αqi, αqr, βQ)`; βQ is the LM2 factor.",
           cw_lm_alphas>(),
    method<"lm1_lane_loads($self, class)\n--\n\n"
           "The LM1 load of each lane for traffic class `class`, in lane order, as `(udl, axles)`: the uniform\n"
           "line load (kN/m) and the tandem `[(offset, load), ...]` (none from the fourth lane on). The tonnage\n"
           "classes 4, 5, 6 scale the uniform loads by (lanes / chargeable width) × 3.",
           cw_lm1_lane_loads>(),
    method<"lm3($self, il, vehicle, lanes=..., class=1, clearance=0.0, weights=None, steps=2000)\n--\n\n"
           "LM3: the special vehicle `vehicle` (C1, C2, D2F1, D3F1, D3F2, E2F1, E3F1, E3F2, VS_48_GRUE) on the\n"
           "one lane of `lanes` (default `[0]`) at its worst position along the `InfluenceLine` `il`, with LM1 at\n"
           "its frequent value on the other lanes and on its own lane outside its footprint widened by\n"
           "`clearance` / 2 each side. Returns an `Lm3Placement`.",
           cw_lm3>(),
    method<"lm3_custom($self, il, axles, blocks, lanes=..., class=1, clearance=0.0, weights=None, steps=2000)\n--\n\n"
           "As `lm3` with a vehicle given in tonnes: axles `[(offset, load), ...]` and blocks\n"
           "`[(start, length, total), ...]`, converted to kN (× 9.81).",
           cw_lm3_custom>(),
    method<"check_lane_count($self, requested)\n--\n\n"
           "None when `requested` equals the lane count; otherwise the lane-count refusal (the count is derived\n"
           "from the chargeable width, not chosen).",
           cw_check_lane_count>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// Passes no constructor, since carriageways are made by model_add_carriageway, which checks the
// bars against a model first.
PyTypeObject* PyCarriageway::py_type() {
  return class_object<PyCarriageway>(
      {.name = "builtins.Carriageway",
       .doc = "A road carriageway (`vantelorix.Carriageway`): the deck-line bars it runs over, its chargeable width\n"
              "and its division into lanes (n = floor(width / 3), two lanes from 5 to 6 m). Made by\n"
              "`Model.add_carriageway`; it never changes the model.",
       .methods = cw_methods,
       .getsets = cw_getsets});
}

}  // namespace vantelorix
