// The cable increment: fixed settings (tolerance 1e-10, 60 iterations, 40
// line-search trials, no substeps).
#include "analysis/cable_static/cable_increment.hpp"

#include <cmath>

#include "analysis/cable_static/cable_setup.hpp"
#include "analysis/cable_static/coupled_newton.hpp"
#include "analysis/statics/case_recovery.hpp"
#include "analysis/statics/case_span_actions.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/elastic_springs.hpp"
#include "assembly/load_vectors.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "model/validate.hpp"
#include "text/format.hpp"

namespace vlx_analysis::cable_static {

using vlx_base::Err;
using vlx_base::Result;
using vlx_model::Model;

namespace {

// Finds the displacement increment du at which the frame and its cables balance together, starting
// from an accumulated state, then recovers reactions and bar results from it.
// solve_cable_increment validates the input, assembles the linear frame parts, and hands a Newton
// iteration the constant frame stiffness plus triplets reserved for the cable tangents. Baseline
// holds the pulls the cables had before the increment; it enters both the Newton problem and the
// reactions, so that only the change of pull counts. With no free DOF and no load there is nothing
// to iterate, and fully_blocked answers from two cable evaluations at the base state.
constexpr double kTolRel = 1e-10;
constexpr unsigned kMaxIterations = 60;
constexpr unsigned kMaxBacktracks = 40;

IncrementError cable_error(CableFailure f) {
  return IncrementError::cable_element(f.id, std::move(f.error));
}

// Leaves slots empty: reserve_cable_slots fills them for the Newton solve, while the baseline and
// fully blocked paths need only the forces.
std::vector<CableSetup> setups_of(const std::vector<CableSpec>& cables) {
  std::vector<CableSetup> out;
  out.reserve(cables.size());
  for (const auto& c : cables) {
    CableSetup s;
    s.id = c.id;
    s.n1 = c.pos1;
    s.n2 = c.pos2;
    s.l0 = c.l0;
    s.ea = c.ea;
    s.w = c.w;
    out.push_back(std::move(s));
  }
  return out;
}

// The cables that carried a force in the base state, with their base l0,
// solved at the base positions.
struct Baseline {
  // Parallel lists: forces[i] belongs to cables[i]. They can be shorter than the caller's cable
  // list, so never pair them with it by index.
  std::vector<CableSetup> cables;
  std::vector<CableElementForces> forces;
};

Result<Baseline, IncrementError> baseline(const NodeCoords& coords,
                                                 const std::vector<CableSpec>& cables,
                                                 const std::vector<double>& u_base,
                                                 const vlx_cable::kernel::CableSolveOptions& catenary) {
  std::vector<CableSpec> based;
  // A cable without l0_prev is left out, so its base pull counts as zero and its whole force
  // enters the increment. One going from l0 10.0 to 9.9 is solved here at 10.0, on a copy that
  // leaves the caller's spec at 9.9.
  for (const auto& c : cables)
    if (c.l0_prev) {
      based.push_back(c);
      based.back().l0 = *c.l0_prev;
    }
  Baseline out;
  out.cables = setups_of(based);
  auto f = cable_static::eval_cables(coords, out.cables, u_base, catenary);
  if (!f) return Err{cable_error(std::move(f).error())};
  out.forces = std::move(f).value();
  return out;
}

// The reaction share of the cables' change of pull, global axes.
void add_pull_change(const std::vector<CableSetup>& cables, const std::vector<CableElementForces>& forces,
                     const Baseline& base, std::vector<double>& reactions) {
  // Both calls subtract, so taking away `back` adds the base pull again. With an end force of 12
  // now and 10 before, the entry goes from 0 to -12, back is -10, and the result is -2. Summing by
  // node also spares matching the two lists, which may differ in length.
  cable_static::sub_cable_pull_global(cables, forces, reactions);
  std::vector<double> back(reactions.size(), 0.0);
  cable_static::sub_cable_pull_global(base.cables, base.forces, back);
  for (size_t i = 0; i < reactions.size(); ++i) reactions[i] -= back[i];
}

bool all_finite_values(const std::vector<double>& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

// With du zero, the cables stay at u_base, and the reactions change only through a new l0 or a
// cable that enters now. Displacements are therefore returned as zeros, six per node.
Result<statics::CaseResult, IncrementError> fully_blocked(const Model& model, const std::vector<double>& u_base,
                                                        const std::vector<CableSpec>& cables,
                                                        const vlx_cable::kernel::CableSolveOptions& catenary) {
  const auto coords = cable_static::node_coords(model);
  const auto setups = setups_of(cables);
  auto now = cable_static::eval_cables(coords, setups, u_base, catenary);
  if (!now) return Err{cable_error(std::move(now).error())};
  auto base = baseline(coords, cables, u_base, catenary);
  if (!base) return Err{std::move(base).error()};
  statics::CaseResult out;
  out.u_full.assign(6 * model.nodes.size(), 0.0);
  out.reactions.assign(6 * model.nodes.size(), 0.0);
  add_pull_change(setups, *now, *base, out.reactions);
  if (!all_finite_values(out.reactions))
    return Err{AnalysisError(vlx_solver::SolveError::non_finite_solution("cable-increment fully-blocked state"))};
  out.case_id = -1;
  out.non_superposable = true;
  return out;
}

}  // namespace

Result<statics::CaseResult, IncrementError> solve_cable_increment(const Model& model, vlx_model::LoadCase increment,
                                                                const std::vector<double>& u_base,
                                                                const std::vector<CableSpec>& cables,
                                                                const vlx_cable::kernel::CableSolveOptions& catenary) {
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  if (auto st = vlx_model::validate_load_case(model, *index, increment); !st)
    return Err{AnalysisError(std::move(st).error())};
  const auto rotations = vlx_assembly::node_rotations(model, *index);
  auto map = vlx_assembly::DofMap::build(model, *index);
  if (!map) {
    // Only an increment without loads takes the short path; with loads, the missing free DOFs are
    // reported as an error like any other assembly failure.
    if (map.error().kind == vlx_assembly::AssemblyError::Kind::NoFreeDofs && increment.loads.empty())
      return fully_blocked(model, u_base, cables, catenary);
    return Err{AnalysisError(std::move(map).error())};
  }
  auto bars = vlx_assembly::bar_kinematics(model, *index, rotations);
  if (!bars) return Err{AnalysisError(std::move(bars).error())};
  auto springs = vlx_assembly::elastic_springs(model, *index);
  if (!springs) return Err{AnalysisError(std::move(springs).error())};
  auto k = vlx_assembly::assemble_stiffness(*bars, *map, *springs);
  if (!k) return Err{AnalysisError(std::move(k).error())};
  auto loads = vlx_assembly::assemble_loads(increment, *index, *bars, *map, rotations);
  if (!loads) return Err{AnalysisError(std::move(loads).error())};
  // df is a copy, so the spring terms folded in next do not alter loads->rhs.
  std::vector<double> df = loads->rhs;
  statics::fold_spring_kfp_into(*springs, *map, loads->imposed, df);

  std::vector<CableSetup> setups = setups_of(cables);
  // Checked before any solve, so that a free DOF nothing holds is reported by node and component
  // rather than met later as a singular matrix.
  if (auto dof = cable_static::free_dof_without_stiffness(model, *map, *bars, *springs, setups))
    return Err{IncrementError::rejected(vlx_text::format(
        "node {} component {} is free but carries no stiffness source (no bar, no spring; cables carry no moment "
        "and no rotational stiffness) \u2014 block it with a support",
        dof->first, dof->second))};

  std::vector<vlx_solver::Triplet> triplets = cable_static::base_triplets(*k);
  // Must follow base_triplets: the slots store indices into this list, counted from the end of K's
  // entries. Adding, removing or reordering triplets afterwards would make the slots write to the
  // wrong entries.
  cable_static::reserve_cable_slots(setups, *map, triplets);
  const auto coords = cable_static::node_coords(model);
  auto base = baseline(coords, cables, u_base, catenary);
  if (!base) return Err{std::move(base).error()};
  // The frozen base forces in node axes, as the Newton problem takes them. The reactions use
  // base->forces again further down, but in global axes.
  std::vector<double> b(6 * model.nodes.size(), 0.0);
  cable_static::cable_resisting_full(base->cables, base->forces, rotations, b);

  // Keeps the addresses of u_base and b, so both must stay alive and unchanged while newton runs.
  const cable_static::CoupledProblem problem{*map, rotations, *k, coords, setups, catenary, &u_base, &b, kTolRel};
  cable_static::CoupledNewton newton(problem, std::move(triplets));
  cable_static::CoupledPoint p;
  // Starts at du = 0 in the free equations. Imposed displacements are passed separately, and the
  // cable forces of this point are stored before the first residual is formed.
  p.u = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(map->n_free));
  {
    auto first = newton.eval(p.u, loads->imposed);
    if (!first) return Err{cable_error(std::move(first).error())};
    p.forces = std::move(first).value();
  }
  newton.residual(p, df);
  for (unsigned iter = 0; !p.converged;) {
    // Tested before counting up, so 60 full iterations may run and the error reports 60. If the
    // start already satisfies the tolerance, the loop body does not run at all.
    if (iter == kMaxIterations)
      return Err{IncrementError::not_converged(kMaxIterations, p.residual, p.tol)};
    ++iter;
    auto step = newton.iterate(p, df, loads->imposed, kMaxBacktracks);
    if (!step) {
      auto f = std::move(step).error();
      if (f.kind == cable_static::StepFailure::Kind::Build) return Err{AnalysisError(std::move(*f.build))};
      if (f.kind == cable_static::StepFailure::Kind::Solve) return Err{AnalysisError(std::move(*f.solve))};
      // Any other step failure is reported as no convergence, with the iteration that failed
      // counted in and the residual and tolerance held in p.
      return Err{IncrementError::not_converged(iter, p.residual, p.tol)};
    }
  }

  const auto unreleased = statics::released_bar_copies(*bars);
  const statics::RecoveryFrame frame{*index, *map, rotations, *bars, unreleased};
  const std::vector<vlx_model::LoadCase> one{increment};
  const statics::SelfWeightTable weights(*bars, one);
  statics::CaseResult out =
      statics::recover_solved_case(frame, model, increment, p.u, loads->full, loads->bar_end_loads, loads->imposed,
                                   weights, statics::standing_span_bars(model, *bars));
  // Recovery is not given the cable forces, so their change is added to its reactions here.
  // p.forces follows the order of setups.
  add_pull_change(setups, p.forces, *base, out.reactions);
  out.non_superposable = true;
  // A NaN or infinity in either vector turns the whole result into an error, so no partly valid
  // state is returned.
  if (!all_finite_values(out.u_full) || !all_finite_values(out.reactions))
    return Err{AnalysisError(vlx_solver::SolveError::non_finite_solution("cable-increment converged state"))};
  return out;
}

}  // namespace vlx_analysis::cable_static
