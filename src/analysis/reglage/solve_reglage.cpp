// Validation of a reglage problem, in a fixed order (the first failure is
// returned), its compilation, and the choice of path.
#include <cmath>
#include <variant>

#include "analysis/reglage/paths.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "model/validate.hpp"

namespace vlx_analysis::reglage {

using vlx_base::Err;
using vlx_base::Result;
using E = ReglageError;

namespace {

// Checks a reglage problem and rewrites it for the solution paths: ids become positions in the
// model's lists, observables become flat slots, and goals become values with a scale.
// solve_reglage is the entry; it calls compile_reglage, attaches the stop check and hands the
// result to one path. The compiled input refers to the caller's model, unknowns, targets and
// options instead of owning them, so these must outlive it. Unknowns and targets keep the caller's
// order throughout, which lets errors and results be matched by index.
bool finite_positive(double v) { return std::isfinite(v) && v > 0.0; }

std::optional<E> check_options(const ReglageOptions& o) {
  if (o.max_outer == 0) return E::bad_options("max_outer must be >= 1");
  if (!finite_positive(o.tol_drift_rel)) return E::bad_options("tol_drift_rel must be finite and > 0");
  if (!finite_positive(o.tol_feas_rel)) return E::bad_options("tol_feas_rel must be finite and > 0");
  // Written as a negated condition so that NaN, which fails both comparisons, is refused too.
  if (!(o.svd_rank_tol > 0.0 && o.svd_rank_tol < 1.0)) return E::bad_options("svd_rank_tol must be in (0, 1)");
  return std::nullopt;
}

// The text of a load kind other than a nodal force.
// The class name, the bar-distributed ones marked as such.
std::string load_kind_text(const vlx_model::Load& l) {
  const std::string name(vlx_model::load_class_name(l));
  using vlx_model::LoadKind;
  switch (vlx_model::kind_of(l)) {
    case LoadKind::BarUniform:
    case LoadKind::BarLinear:
    case LoadKind::BarParabolic:
    case LoadKind::BarWindLoad: return "distributed (" + name + ")";
    default: return name;
  }
}

// The compiled goal of target i, or its Target error.
Result<CompiledTarget, E> compile_goal(const RegGoal& g, size_t i) {
  CompiledTarget t;
  if (g.kind == RegGoal::Kind::Range) {
    // NaN on either side makes the comparison false and lands here.
    if (!(g.lower <= g.upper)) return Err{E::target(i, "range needs lower <= upper (NaN rejected)")};
    // A range of zero width becomes an equality, so range(5, 5) counts towards the limit on
    // equalities like equal(5).
    if (g.lower == g.upper) {
      t.equality = true;
      t.value = g.lower;
    } else if (std::isinf(g.lower) && std::isinf(g.upper)) {
      // Only the range open on both sides gets here; one from 3 to infinity passes.
      return Err{E::target(i, "range needs at least one finite side")};
    } else {
      t.equality = false;
      t.value = g.lower;
      t.upper = g.upper;
    }
  } else {
    t.equality = true;
    // An Equal goal is read from lower alone.
    t.value = g.lower;
  }
  // A range with two equal infinite sides is an equality on an infinite value.
  if (t.equality && !std::isfinite(t.value)) return Err{E::target(i, "equality value must be finite")};
  t.upper = t.equality ? t.value : t.upper;
  // The scale is at least 1, so small goals are measured absolutely: an equality at 0.02 has scale
  // 1, a range from -200 to 50 has 200. Infinite sides are left out, since dividing by an infinite
  // scale would turn any finite violation into 0.
  t.scale = 1.0;
  if (std::isfinite(t.value)) t.scale = std::max(t.scale, std::fabs(t.value));
  if (!t.equality && std::isfinite(t.upper)) t.scale = std::max(t.scale, std::fabs(t.upper));
  return t;
}

}  // namespace

Result<PathInput, ReglageError> compile_reglage(const vlx_model::Model& model,
                                                const std::vector<RegUnknownSpec>& unknowns,
                                                const std::vector<RegTarget>& targets, ReglageObjective objective,
                                                const ReglageOptions& options) {
  if (auto bad = check_options(options)) return Err{std::move(*bad)};
  if (unknowns.empty()) return Err{E::no_unknown()};
  if (targets.empty()) return Err{E::no_target()};
  // Comes before the pairwise duplicate search below, which it limits to 256 * 255 / 2 = 32640
  // comparisons.
  if (unknowns.size() > kMaxUnknowns || targets.size() > kMaxTargets)
    return Err{E::size_caps(unknowns.size(), targets.size())};
  for (size_t k = 0; k < unknowns.size(); ++k) {
    const auto& u = unknowns[k];
    // Only kind and id are compared: the same case with other bounds is a duplicate, while case 4
    // and cable 4 are not.
    for (size_t j = 0; j < k; ++j)
      if (unknowns[j].unknown == u.unknown) return Err{E::duplicate_unknown(k)};
    if (!finite_positive(u.weight)) return Err{E::bad_weight(k, u.weight)};
    // NaN needs its own test because lower > upper is false for it. Equal bounds pass and fix the
    // factor.
    if (std::isnan(u.lower) || std::isnan(u.upper) || u.lower > u.upper) return Err{E::bad_bounds(k)};
  }
  // Refused wherever the support stands, even if no target looks at its node.
  for (const auto& s : model.supports)
    if (std::holds_alternative<vlx_model::SupportUnilateral>(s.kind)) return Err{E::unilateral_support(s.node)};

  auto index = vlx_model::validate(model);
  // A model that fails validation is reported as a LinearAnalysis error, also when it has cables.
  if (!index) return Err{E::linear_analysis(AnalysisError(std::move(index).error()))};
  auto map = vlx_assembly::DofMap::build(model, *index);
  if (!map) return Err{E::linear_analysis(AnalysisError(std::move(map).error()))};
  const bool cables = !model.cable_elements.empty();

  PathInput in{model, unknowns, targets, objective, options, {}, {}, {}, {}, &vlx_base::StopCheck::never()};
  for (const auto& spec : unknowns) {
    const auto& u = spec.unknown;
    CompiledUnknown c;
    c.kind = u.kind;
    if (u.kind == RegUnknown::Kind::CableL0) {
      auto p = vlx_model::lookup(index->cable_elements, u.id);
      if (!p) return Err{E::missing_cable(u.id)};
      c.position = *p;
      c.base = model.cable_elements[*p].l0;
    } else {
      size_t p = 0;
      while (p < model.load_cases.size() && model.load_cases[p].id != u.id) ++p;
      if (p == model.load_cases.size()) return Err{E::missing_case(u.id)};
      c.position = p;
      // Only a model with cables restricts the loads of an unknown case to nodal forces; without
      // cables the case is accepted as it is.
      if (cables)
        for (const auto& l : model.load_cases[p].loads)
          if (vlx_model::kind_of(l) != vlx_model::LoadKind::NodalForce)
            return Err{E::non_nodal_unknown_case(u.id, load_kind_text(l))};
    }
    in.compiled_unknowns.push_back(c);
  }
  const auto rotations = vlx_assembly::node_rotations(model, *index);

  using OK = RegObservable::Kind;
  size_t equalities = 0;
  for (size_t i = 0; i < targets.size(); ++i) {
    const auto& ob = targets[i].observable;
    // The goal is compiled before the observable is looked up, so a bad goal on a missing node
    // gives the goal's error.
    auto compiled = compile_goal(targets[i].goal, i);
    if (!compiled) return Err{std::move(compiled).error()};
    CompiledTarget t = *compiled;
    t.observable = ob.kind;
    switch (ob.kind) {
      case OK::Displacement:
      case OK::Reaction: {
        auto p = vlx_model::lookup(index->nodes, ob.id);
        if (!p) return Err{E::missing_node(ob.id)};
        const bool disp = ob.kind == OK::Displacement;
        // Must precede the slot: at node position 2, DOF 6 would give slot 18, which is DOF 0 of
        // position 3.
        if (ob.a > 5) return Err{E::target(i, disp ? "displacement dof must be 0..6" : "reaction dof must be 0..6")};
        t.slot = 6 * *p + ob.a;
        // A displacement may sit on a blocked DOF only without cables, whereas a reaction needs a
        // blocked DOF on both paths.
        const bool free = map->is_free(t.slot);
        if (disp && cables && !free) return Err{E::blocked_displacement(ob.id, ob.a)};
        if (!disp && free) return Err{E::reaction_not_rigid(ob.id, ob.a)};
        if (!disp && cables && rotations[*p]) return Err{E::rotated_reaction(ob.id)};
        break;
      }
      case OK::BarForce: {
        auto p = vlx_model::lookup(index->bars, ob.id);
        if (!p) return Err{E::missing_bar(ob.id)};
        if (ob.a > 1) return Err{E::target(i, "bar end must be 0 (origin) or 1 (extremity)")};
        if (ob.b > 5) return Err{E::target(i, "bar force component must be 0..6")};
        t.slot = *p;
        // Flattens end and component into 0 to 11: end 1, component 4 gives 10.
        t.component = 6 * ob.a + ob.b;
        break;
      }
      case OK::CableTension: {
        auto p = vlx_model::lookup(index->cable_elements, ob.id);
        if (!p) return Err{E::missing_target_cable(ob.id)};
        t.slot = *p;
        break;
      }
    }
    if (t.equality) ++equalities;
    in.compiled_targets.push_back(t);
  }
  // Counts alone decide here: three equalities on two unknowns are refused even if their values
  // agree. Ranges do not count.
  if (equalities > unknowns.size()) return Err{E::over_determined(equalities, unknowns.size())};

  for (const auto& u : unknowns) {
    in.weights.push_back(u.weight);
    in.bounds.emplace_back(u.lower, u.upper);
  }
  return in;
}

Result<ReglageResults, ReglageError> solve_reglage(const vlx_model::Model& model,
                                                   const std::vector<RegUnknownSpec>& unknowns,
                                                   const std::vector<RegTarget>& targets, ReglageObjective objective,
                                                   const ReglageOptions& options, vlx_base::StopCheck& stop) {
  auto in = compile_reglage(model, unknowns, targets, objective, options);
  if (!in) return Err{std::move(in).error()};
  // Replaces the never-stopping default set during compilation, so it has to happen before a path
  // runs.
  in->stop = &stop;
  // One cable element is enough for the cable path, even if the unknowns are all case factors.
  return model.cable_elements.empty() ? solve_linear_path(*in) : solve_cable_path(*in);
}

}  // namespace vlx_analysis::reglage
