// Lane placements on an influence line: a lane load system, LM1, LM4 and the
// EN notional-lane LM1 over a carriageway, combined by the lane procedures
// with transverse weights.  Arguments are converted in signature order, then
// the class, the weights and the lane mode are resolved, and last the line
// is checked and the placement runs without the interpreter lock.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/traffic/en_lanes.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/binding/unlocked.hpp"
#include "py/memory_error.hpp"
#include "py/traffic/carriageway.hpp"
#include "py/traffic/influence_traffic.hpp"
#include "py/traffic/placements.hpp"
#include "py/traffic/traffic_parsers.hpp"
#include "py/traffic/traffic_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace tr = vlx_analysis::traffic;

namespace {

using Weights = std::optional<std::vector<double>>;

// A lane count whose placement tables exceed memory raises MemoryError with
// what they need.
template <class F>
PyObject* governing(F&& f) {
  auto r = raising_memory_error([&] { return without_gil([&](vlx_base::StopCheck& stop) { return f(stop); }); });
  if (!r) placement_err(r.error());
  return wrap(PyGoverningPlacement{std::move(r).value()});
}

std::vector<double> lane_widths(const tr::Carriageway& c) {
  std::vector<double> w;
  for (const tr::Lane& l : c.lanes) w.push_back(l.width);
  return w;
}

bool system_a_scheme(const tr::DegressivityScheme& s) {
  return s.kind == tr::DegressivityScheme::Kind::Fascicule61 && s.table == tr::DegressivityTable::A1;
}

tr::LaneLoad lane_load(double udl, const std::vector<std::tuple<double, double>>& axles) {
  tr::LaneLoad l;
  l.udl = udl;
  for (const auto& [o, p] : axles) l.axles.emplace_back(o, p);
  return l;
}

}  // namespace

PyObject* il_worst_placement(const PyInfluenceLine& self, Args& a) {
  auto cw = extract_carriageway_argument(a, 0);
  const auto o = options_from(a, traffic_options::worst_placement);
  const Weights& given = o.weights;
  const uint64_t steps = o.sweep.steps;
  const auto& mode_word = o.lane_mode;
  const auto& degressivity = o.degressivity;
  tr::LaneLoad load;
  load.udl = finite_arg("udl", o.udl);
  load.axles = finite_axles("axles", o.axles);
  load.segments = finite_blocks("segments", o.segments);
  finite_weights(given);
  const tr::Carriageway& c = cw->cw;
  const tr::LaneWeighting w =
      resolve_traffic_weights(given, degressivity, c.lanes.size(), c.bridge_class, std::nullopt);
  // a1 scales System A only until its floor governs, and the floor depends on
  // the count of loaded lanes and on the loaded length, which one udl does
  // not carry: a wrong number is refused rather than given.
  if (degressivity && load.udl != 0.0 &&
      system_a_scheme(degressivity_scheme(*degressivity, c.bridge_class, std::nullopt)))
    raise_value_error(
        "degressivity 'fasc61_a' on a uniform load: System A's lane intensity max(a1·A(l), 0.4 - 0.0002·l) is not a1 "
        "times one udl once its floor governs (the floor depends on the number of loaded lanes and on the loaded "
        "length); pass the intensity of each count instead: udl = vantelorix.system_a_intensity(class, "
        "loaded_lanes, loaded_length, lane_width) times the lane width, with weights 0 on the lanes left unloaded "
        "and no degressivity");
  std::optional<tr::LaneMode> mode;
  if (mode_word) mode = lane_mode_from(*mode_word);
  const auto& line = ordered_line(self);
  const std::vector<tr::LaneLoad> loads(c.lanes.size(), load);
  if (!mode)
    return governing([&](auto& stop) { return tr::worst_lane_placement_per_lane(line, c, loads, w, steps, stop); });
  return governing([&](auto& stop) { return tr::place_lanes(line, c, loads, *mode, w, steps, stop); });
}

PyObject* il_worst_placement_per_lane(const PyInfluenceLine& self, Args& a) {
  auto cw = extract_carriageway_argument(a, 0);
  const auto given = a.get<std::vector<std::tuple<double, std::vector<std::tuple<double, double>>>>>(1);
  const Weights w = a.get<Weights>(2);
  const uint64_t steps = options_from(a, traffic_options::worst_placement_per_lane).steps;
  std::vector<tr::LaneLoad> loads;
  for (size_t k = 0; k < given.size(); ++k) {
    const auto& [udl, axles] = given[k];
    finite_arg(vlx_text::format("lane_loads[{}] udl", k).c_str(), udl);
    tr::LaneLoad l;
    l.udl = udl;
    l.axles = finite_axles(vlx_text::format("lane_loads[{}] axles", k).c_str(), axles);
    loads.push_back(std::move(l));
  }
  finite_weights(w);
  const auto& line = ordered_line(self);
  const tr::Carriageway& c = cw->cw;
  return governing([&](auto& stop) { return tr::worst_lane_placement_per_lane(line, c, loads, w, steps, stop); });
}

PyObject* il_lm1_worst_placement(const PyInfluenceLine& self, Args& a) {
  auto cw = extract_carriageway_argument(a, 0);
  const uint8_t cls = a.get<uint8_t>(1);
  const Weights given = a.get<Weights>(2);
  const uint64_t steps = options_from(a, traffic_options::lm1_worst_placement).steps;
  const auto mode_word = a.get<std::optional<std::string>>(4);
  const auto degressivity = a.get<std::optional<std::string>>(5);
  finite_weights(given);
  const tr::Carriageway& c = cw->cw;
  const tr::EurocodeClass ec = eurocode_class(cls);
  const tr::EurocodeAlpha f = class_alphas_or_raise(ec);
  double t = 1.0;
  if (ec != tr::EurocodeClass::C1 && ec != tr::EurocodeClass::C2 && c.chargeable_width > 0.0)
    t = (static_cast<double>(c.lanes.size()) / c.chargeable_width) * 3.0;
  const std::vector<tr::LaneLoad> loads = tr::lm1_lane_loads_from_alphas(f, lane_widths(c), t);
  tr::LaneWeighting w = resolve_traffic_weights(given, degressivity, c.lanes.size(), c.bridge_class, ec);
  // The LM1 lane loads carry the class's alpha factors already: the EN
  // scheme applied once more would count them twice.
  if (degressivity && degressivity_scheme(*degressivity, c.bridge_class, ec).kind ==
                          tr::DegressivityScheme::Kind::EnClass)
    w = tr::LaneWeighting{given, {}};
  // The numbered lane loads go where they do most harm, whatever the
  // physical order of the lanes and in every lane mode: with a load per lane
  // number, the per-lane cumul of the numbered lanes is their numbering.  The
  // cumul in the order the lanes are given stays with
  // worst_placement_per_lane.
  tr::LaneMode mode = mode_word ? lane_mode_from(*mode_word) : tr::LaneMode::ConvoyFileNumbering;
  if (mode == tr::LaneMode::ConvoyFileCumul || mode == tr::LaneMode::DistributedVoieCumul)
    mode = tr::LaneMode::ConvoyFileNumbering;
  const auto& line = ordered_line(self);
  return governing([&](auto& stop) { return tr::place_lanes(line, c, loads, mode, w, steps, stop); });
}

PyObject* il_lm4_worst_placement(const PyInfluenceLine& self, Args& a) {
  auto cw = extract_carriageway_argument(a, 0);
  const Weights w = finite_weights(a.get<Weights>(1));
  const tr::Carriageway& c = cw->cw;
  std::vector<tr::LaneLoad> loads;
  for (const tr::Lane& l : c.lanes) loads.push_back(lane_load(5.0 * l.width, {}));
  const auto& line = ordered_line(self);
  return governing([&](auto& stop) { return tr::worst_lane_placement_per_lane(line, c, loads, w, 1, stop); });
}

PyObject* il_lm1_en_worst_placement(const PyInfluenceLine& self, Args& a) {
  const double width = a.get<double>(0);
  const uint8_t cls = a.get<uint8_t>(1);
  const Weights w = a.get<Weights>(2);
  const uint64_t steps = options_from(a, traffic_options::lm1_en_worst_placement).steps;
  finite_weights(w);
  const tr::EurocodeClass ec = eurocode_class(cls);
  auto lanes = tr::en_notional_lanes(width);
  if (!lanes) traffic_err(lanes.error());
  const auto& line = ordered_line(self);
  auto r = without_gil(
      [&](vlx_base::StopCheck& stop) { return tr::en_lm1_worst_placement(line, *lanes, ec, w, steps, stop); });
  if (!r) placement_err(r.error());
  return wrap(PyEnLm1Placement{std::move(r).value()});
}

}  // namespace vantelorix
