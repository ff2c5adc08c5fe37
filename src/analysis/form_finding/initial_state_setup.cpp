// Checks and set-up of initial-state form finding.
#include "analysis/form_finding/initial_state_setup.hpp"

#include <cmath>
#include <unordered_map>

#include "assembly/bar_kinematics.hpp"
#include "assembly/elastic_springs.hpp"
#include "assembly/load_vectors.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "model/validate.hpp"

namespace vlx_analysis::form_finding {

using vlx_base::Err;
using vlx_base::Result;
using E = FormFindingError;
using Kind = FormFindingUnknown::Kind;

namespace {

// Returns the first broken rule, or nullopt when all hold. Only the arguments are looked at here;
// whether the ids exist in the model is found out later, in prepare_initial_state.
std::optional<E> check_inputs(const std::vector<FormFindingUnknown>& unknowns,
                              const std::vector<FormFindingTarget>& targets, const std::vector<double>& init,
                              const FormFindingOptions& o) {
  if (o.max_iterations == 0) return E::bad_options("max_iterations must be >= 1");
  if (!std::isfinite(o.tol_dev_rel) || !(o.tol_dev_rel > 0.0))
    return E::bad_options("tol_dev_rel must be finite and > 0");
  if (!std::isfinite(o.svd_rank_tol) || !(o.svd_rank_tol > 0.0) || o.svd_rank_tol >= 1.0)
    return E::bad_options("svd_rank_tol must be in (0, 1)");
  if (unknowns.empty()) return E::no_unknown();
  if (targets.empty()) return E::no_target();
  if (init.size() != unknowns.size()) return E::init_length(init.size(), unknowns.size());
  // Fewer targets than unknowns are refused even with least_squares set. Three targets for two
  // unknowns pass only with it, and two for two pass either way.
  if (targets.size() < unknowns.size()) return E::under_determined(targets.size(), unknowns.size());
  if (targets.size() > unknowns.size() && !o.least_squares) return E::over_determined(targets.size(), unknowns.size());
  if (targets.size() > kGaussNewtonCap) return E::gauss_newton_cap(targets.size(), unknowns.size(), kGaussNewtonCap);
  {
    // One set per kind, picked by the bool as index 0 or 1, because a cable and a bar may carry
    // the same id without being the same unknown.
    std::unordered_map<int64_t, char> seen[2];
    for (size_t i = 0; i < unknowns.size(); ++i)
      if (!seen[unknowns[i].kind == Kind::Bar].emplace(unknowns[i].id, 0).second) return E::duplicate_unknown(i);
  }
  std::unordered_map<int64_t, uint8_t> seen;  // node -> bit set of targeted components
  for (size_t i = 0; i < targets.size(); ++i) {
    const auto& t = targets[i];
    // Has to come before the shift below, which uses comp as a bit number and so needs it in 0..2.
    if (t.comp >= 3) return E::non_translation_target(t.node, t.comp);
    // A node not met before starts at 0. Targets on x and then z of one node give 1 and then 5; a
    // second z target finds 5 & 4 set and is refused.
    uint8_t& bits = seen[t.node];
    const uint8_t bit = static_cast<uint8_t>(1u << t.comp);
    if (bits & bit) return E::duplicate_target(i);
    bits |= bit;
  }
  return std::nullopt;
}

// First position of each id.
template <class Rec>
std::unordered_map<int64_t, size_t> first_positions(const std::vector<Rec>& recs) {
  std::unordered_map<int64_t, size_t> out;
  out.reserve(recs.size());
  // emplace leaves an existing entry alone, so a repeated id keeps its first position; repeats are
  // not reported here.
  for (size_t k = 0; k < recs.size(); ++k) out.emplace(recs[k].id, k);
  return out;
}

std::optional<size_t> find(const std::unordered_map<int64_t, size_t>& m, int64_t id) {
  auto it = m.find(id);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

E tangent_error(AnalysisError e) { return E::tangent(std::move(e)); }

}  // namespace

Result<InitialStateWork, FormFindingError> prepare_initial_state(const vlx_model::Model& model,
                                                                 const std::vector<FormFindingUnknown>& unknowns,
                                                                 const std::vector<FormFindingTarget>& targets,
                                                                 const std::vector<double>& init,
                                                                 const FormFindingOptions& options) {
  if (auto bad = check_inputs(unknowns, targets, init, options)) return Err{std::move(*bad)};

  InitialStateWork w;
  w.working = model.clone();
  // The code below and write_unknowns take load_cases.front() as the one case solved, which needs
  // exactly one to exist.
  if (w.working.load_cases.size() != 1)
    return Err{E::equilibrium(cable_static::CableStaticError::case_count(w.working.load_cases.size()))};

  const auto cable_pos = first_positions(w.working.cable_elements);
  const auto bar_pos = first_positions(w.working.bars);
  const auto node_pos = first_positions(w.working.nodes);
  auto& loads = w.working.load_cases.front().loads;
  w.unknowns.reserve(unknowns.size());
  for (size_t j = 0; j < unknowns.size(); ++j) {
    const auto& u = unknowns[j];
    const double x = init[j];
    ResolvedUnknown r;
    r.kind = u.kind;
    r.id = u.id;
    if (u.kind == Kind::Cable) {
      auto p = find(cable_pos, u.id);
      if (!p) return Err{E::missing_cable(u.id)};
      // A cable's unstrained length must be positive, whereas a bar's delta below may be zero or
      // negative, a negative one lengthening the bar.
      if (!std::isfinite(x) || !(x > 0.0)) return Err{E::init_out_of_range(j, x)};
      r.pos = *p;
    } else {
      auto p = find(bar_pos, u.id);
      if (!p) return Err{E::missing_bar(u.id)};
      if (!std::isfinite(x)) return Err{E::init_out_of_range(j, x)};
      const auto& bar = w.working.bars[*p];
      auto a = find(node_pos, bar.n1), b = find(node_pos, bar.n2);
      // A bar with an end node that cannot be found is reported as a missing bar.
      if (!a || !b) return Err{E::missing_bar(u.id)};
      const auto& pa = w.working.nodes[*a].pos;
      const auto& pb = w.working.nodes[*b].pos;
      const double dx = pb.x - pa.x, dy = pb.y - pa.y, dz = pb.z - pa.z;
      const double l2 = dx * dx + dy * dy + dz * dz;
      const double l = std::sqrt(l2);
      // The length is a divisor here, in write_unknowns and in the unit loads below, so coincident
      // end nodes and a length that overflows are both refused.
      if (!std::isfinite(l) || !(l2 > 0.0)) return Err{E::bad_options("bar of zero length")};
      r.pos = *p;
      r.length = l;
      // Taken before the push_back, so it is the position the new load will get. An index stays
      // valid when later bars make the vector reallocate, which a pointer would not.
      r.load_index = loads.size();
      vlx_model::ImposedStrain s;
      s.bar = u.id;
      // A shortening of 0.01 on a chord of 5 gives a strain of -0.002. It is added beside the
      // loads already in the case and does not replace them.
      s.eps_x = -x / l;
      loads.push_back(s);
    }
    w.unknowns.push_back(r);
  }
  w.targets.reserve(targets.size());
  for (const auto& t : targets) {
    auto p = find(node_pos, t.node);
    if (!p) return Err{E::missing_target_node(t.node)};
    const auto& pos = w.working.nodes[*p].pos;
    // The last branch can stand for z alone because check_inputs has refused any comp above 2.
    const double coord = t.comp == 0 ? pos.x : t.comp == 1 ? pos.y : pos.z;
    w.targets.push_back({*p, t.comp, coord, t.value});
  }
  w.span_scale = span_scale(w.working);
  // With a span scale of 200 and tol_dev_rel at 1e-9 the deviations are held to 2e-7 in model
  // length units.
  w.tol_abs = options.tol_dev_rel * w.span_scale;

  // Runs after the bar loads were added, so that the index and everything built from it belong to
  // the working copy as it will be solved.
  auto index = vlx_model::validate(w.working);
  if (!index)
    return Err{E::equilibrium(cable_static::CableStaticError::analysis(AnalysisError(std::move(index).error())))};
  w.index = std::move(index).value();
  auto map = vlx_assembly::DofMap::build(w.working, w.index);
  if (!map) return Err{tangent_error(AnalysisError(std::move(map).error()))};
  w.map = std::move(map).value();
  w.rotations = vlx_assembly::node_rotations(w.working, w.index);
  auto bars = vlx_assembly::bar_kinematics(w.working, w.index, w.rotations);
  if (!bars) return Err{tangent_error(AnalysisError(std::move(bars).error()))};
  auto springs = vlx_assembly::elastic_springs(w.working, w.index);
  if (!springs) return Err{tangent_error(AnalysisError(std::move(springs).error()))};
  auto k = vlx_assembly::assemble_stiffness(*bars, w.map, *springs);
  if (!k) return Err{tangent_error(AnalysisError(std::move(k).error()))};
  w.k = std::move(k).value();

  // Validation succeeded, so node ids are unique and the positions above are the index's.
  w.bar_rates.assign(unknowns.size(), {});
  // The imposed strain is linear in delta, so the load vector of a unit delta alone is the
  // derivative of the right-hand side. Cable unknowns keep an empty vector, which leaves bar_rates
  // aligned with the unknown order.
  for (size_t j = 0; j < w.unknowns.size(); ++j) {
    const auto& r = w.unknowns[j];
    if (r.kind != Kind::Bar) continue;
    vlx_model::LoadCase unit{0, std::nullopt, {}};
    vlx_model::ImposedStrain s;
    s.bar = r.id;
    // The strain at delta = 1: a chord of 4 gives -0.25.
    s.eps_x = -1.0 / r.length;
    unit.loads.push_back(s);
    // The case holds nothing but this strain, so no other load of the model enters the rate. The
    // bar kinematics and DOF map are those the stiffness was built with, so both share one
    // numbering of the free DOFs.
    auto lv = vlx_assembly::assemble_loads(unit, w.index, *bars, w.map, w.rotations);
    if (!lv) return Err{tangent_error(AnalysisError(std::move(lv).error()))};
    w.bar_rates[j] = std::move(lv->rhs);
  }
  return w;
}

// Values are overwritten, not added, so repeated calls do not build up. x must hold an entry for
// each unknown in the order given to prepare_initial_state; neither its size nor its range is
// checked here.
void write_unknowns(InitialStateWork& work, const std::vector<double>& x) {
  auto& loads = work.working.load_cases.front().loads;
  for (size_t j = 0; j < work.unknowns.size(); ++j) {
    const auto& r = work.unknowns[j];
    if (r.kind == Kind::Cable)
      work.working.cable_elements[r.pos].l0 = x[j];
    else
      std::get<vlx_model::ImposedStrain>(loads[r.load_index]).eps_x = -x[j] / r.length;
  }
}

}  // namespace vlx_analysis::form_finding
