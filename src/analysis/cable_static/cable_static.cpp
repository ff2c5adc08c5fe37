// The cable-statics driver: checks, frame assembly, cable setup, load
// substeps of the coupled Newton iteration, recovery.
#include "analysis/cable_static/cable_static.hpp"

#include <algorithm>
#include <cmath>
#include <span>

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

namespace vlx_analysis::cable_static {

using vlx_base::Err;
using vlx_base::Result;
using vlx_model::Model;

namespace {

// Solves a frame with cables for one load case by raising the load in equal fractions and running
// a coupled Newton iteration at each. Options, case count, model and stiffness sources are checked
// first, and a failure returns as an error value. The frame stiffness, the load vector and the
// cable slots are built once; a point p then carries displacements, cable forces and residual from
// one substep to the next. After the last substep the reactions and bar forces are recovered from
// p, and the cable pulls are put into the reactions.
std::optional<std::string> check_options(const CableStaticOptions& o) {
  if (o.max_iterations == 0) return "max_iterations must be >= 1";
  if (o.substeps == 0) return "substeps must be >= 1";
  if (o.max_backtracks == 0) return "max_backtracks must be >= 1";
  // An infinite tolerance passes the > 0 test, so finiteness is tested on its own.
  if (!std::isfinite(o.tol_rel) || !(o.tol_rel > 0.0)) return "tol_rel must be finite and > 0";
  return std::nullopt;
}

// Steps at most taken at the rounding floor, each while it still lowers the
// residual.
constexpr uint64_t kSettleSteps = 4;

CableStaticError analysis(AnalysisError e) { return CableStaticError::analysis(std::move(e)); }

// Build and solve failures own their error, which is moved out; the unchecked dereference relies
// on iterate filling the optional that matches the kind. A failed line search has neither and is
// reported as non-convergence, with the residual and bound of p, which iterate leaves at the last
// accepted point.
CableStaticError step_error(StepFailure f, uint64_t substep, uint64_t substeps, uint64_t k, const CoupledPoint& p) {
  switch (f.kind) {
    case StepFailure::Kind::Build: return analysis(AnalysisError(std::move(*f.build)));
    case StepFailure::Kind::Solve: return analysis(AnalysisError(std::move(*f.solve)));
    case StepFailure::Kind::LineSearch: break;
  }
  return CableStaticError::not_converged(substep, substeps, k, p.residual, p.tol);
}

bool all_finite(const std::vector<double>& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

Result<CableStaticResults, CableStaticError> solve_cable_static_impl(const Model& model,
                                                                     const CableStaticOptions& options,
                                                                     const std::vector<double>* u0,
                                                                     vlx_base::StopCheck& stop) {
  if (auto bad = check_options(options)) return Err{CableStaticError::bad_options(std::move(*bad))};
  if (model.cable_elements.empty()) return Err{CableStaticError::no_cables()};
  if (model.load_cases.size() != 1) return Err{CableStaticError::case_count(model.load_cases.size())};
  const vlx_model::LoadCase& lc = model.load_cases.front();

  auto index = vlx_model::validate(model);
  if (!index) return Err{analysis(AnalysisError(std::move(index).error()))};
  auto map = vlx_assembly::DofMap::build(model, *index);
  if (!map && map.error().kind == vlx_assembly::AssemblyError::Kind::NoFreeDofs) {
    // Cables between fixed anchors: nothing moves, each cable hangs in its
    // catenary between them and its end forces go to the reactions.
    vlx_assembly::DofMap fixed;
    fixed.n_nodes = model.nodes.size();
    // Six blocked entries per node, so two nodes give 12 entries and no equation. Other build
    // errors leave map failed and return just below.
    fixed.entries.assign(6 * model.nodes.size(), vlx_assembly::DofMap::kFixed);
    map = std::move(fixed);
  }
  if (!map) return Err{analysis(AnalysisError(std::move(map).error()))};
  const auto rotations = vlx_assembly::node_rotations(model, *index);
  auto bars = vlx_assembly::bar_kinematics(model, *index, rotations);
  if (!bars) return Err{analysis(AnalysisError(std::move(bars).error()))};
  auto springs = vlx_assembly::elastic_springs(model, *index);
  if (!springs) return Err{analysis(AnalysisError(std::move(springs).error()))};
  auto k = vlx_assembly::assemble_stiffness(*bars, *map, *springs);
  if (!k) return Err{analysis(AnalysisError(std::move(k).error()))};
  auto loads = vlx_assembly::assemble_loads(lc, *index, *bars, *map, rotations);
  if (!loads) return Err{analysis(AnalysisError(std::move(loads).error()))};

  std::vector<double> f = loads->rhs;
  // Folded into the full load once, so that scaling f by lambda scales this share together with
  // the imposed values it comes from.
  statics::fold_spring_kfp_into(*springs, *map, loads->imposed, f);
  std::vector<vlx_solver::Triplet> triplets = base_triplets(*k);

  std::vector<CableSetup> cables;
  cables.reserve(model.cable_elements.size());
  for (const auto& ce : model.cable_elements) {
    CableSetup c;
    c.id = ce.id;
    // Dereferenced without a check: this relies on validate having accepted the model.
    c.n1 = *vlx_model::lookup(index->nodes, ce.n1);
    c.n2 = *vlx_model::lookup(index->nodes, ce.n2);
    c.l0 = ce.l0;
    c.ea = ce.ea;
    c.w = ce.w;
    cables.push_back(std::move(c));
  }
  // Must follow the frame triplets, the order CoupledNewton expects. Each tangent rewrites these
  // slots in place, which keeps the sparsity pattern fixed.
  reserve_cable_slots(cables, *map, triplets);
  if (auto dof = free_dof_without_stiffness(model, *map, *bars, *springs, cables))
    return Err{CableStaticError::free_dof_without_stiffness(dof->first, dof->second)};

  const size_t n = map->n_free;
  CoupledPoint p;
  p.u = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(n));
  if (u0) {
    // A two-node model needs exactly 12 values. Finiteness matters too, since a NaN would pass
    // into p.u and from there into the cable evaluations.
    if (u0->size() != 6 * model.nodes.size())
      return Err{CableStaticError::warm_start_length(6 * model.nodes.size(), u0->size())};
    if (!all_finite(*u0)) return Err{CableStaticError::bad_options("warm-start displacement vector must be finite")};
    free_displacements(*map, rotations, *u0, std::span<double>(p.u.data(), n));
  }

  const NodeCoords coords = node_coords(model);
  // Holds references to the locals above, so they must outlive newton. The two null pointers mean
  // no base state: the cables enter the residual with their whole force, not a difference.
  const CoupledProblem problem{*map, rotations, *k, coords, cables, options.catenary, nullptr, nullptr,
                               options.tol_rel};
  CoupledNewton newton(problem, std::move(triplets));
  {
    // Without imposed displacements these forces stay valid for the first residual, because the
    // loop then skips its own evaluation.
    auto first = newton.eval(p.u, {});
    if (!first) return Err{CableStaticError::cable(first.error().id, std::move(first.error().error))};
    p.forces = std::move(first).value();
  }

  uint64_t total_iterations = 0;
  const uint64_t substeps = options.substeps;
  statics::ImposedList imposed;
  std::vector<double> f_step(f.size());
  for (uint64_t s = 1; s <= substeps; ++s) {
    // With 4 substeps lambda runs 0.25, 0.5, 0.75, 1; the last is exactly 1, so the final state
    // carries the full load.
    const double lambda = static_cast<double>(s) / static_cast<double>(substeps);
    for (size_t i = 0; i < f.size(); ++i) f_step[i] = lambda * f[i];
    imposed = loads->imposed;
    for (auto& entry : imposed) entry.second *= lambda;
    // Imposed values move anchors even while p.u stands still, so the forces kept from the
    // previous substep would no longer match the positions.
    if (!imposed.empty()) {
      auto again = newton.eval(p.u, imposed);
      if (!again) return Err{CableStaticError::cable(again.error().id, std::move(again.error().error))};
      p.forces = std::move(again).value();
    }
    // Measures p against the new load and resets p.converged; without it the flag from the
    // previous substep would skip the loop.
    newton.residual(p, f_step);
    // Every entry is measured above its rounding floor: a residual that
    // rounding alone leaves is an answer, wherever the model sits.
    uint64_t iter = 0;
    while (!p.converged) {
      if (stop.requested()) return Err{CableStaticError::interrupted()};
      // Tested after convergence and before the step: with a limit of 60, a state that converges
      // on the 60th iteration is still accepted.
      if (iter == options.max_iterations)
        return Err{CableStaticError::not_converged(s, substeps, options.max_iterations, p.residual, p.tol)};
      ++iter;
      ++total_iterations;
      auto step = newton.iterate(p, f_step, imposed, options.max_backtracks);
      if (!step) return Err{step_error(std::move(step).error(), s, substeps, iter, p)};
    }
    // A state that arrives converged (a warm start) is taken as it is.
    if (iter > 0) newton.settle(p, f_step, imposed, kSettleSteps, total_iterations);
  }

  const auto unreleased = statics::released_bar_copies(*bars);
  const statics::RecoveryFrame frame{*index, *map, rotations, *bars, unreleased};
  const statics::SelfWeightTable weights(*bars, model.load_cases);
  // Takes the unscaled loads and imposed values, which agree with p.u because the last lambda is
  // 1.
  statics::CaseResult result =
      statics::recover_solved_case(frame, model, lc, p.u, loads->full, loads->bar_end_loads, loads->imposed, weights,
                                   statics::standing_span_bars(model, *bars));
  // Recovery is not handed the cable forces, so the pulls at the anchors enter the reactions here,
  // ahead of the finiteness check that covers them.
  sub_cable_pull_global(cables, p.forces, result.reactions);
  result.non_superposable = true;
  if (!all_finite(result.u_full) || !all_finite(result.reactions))
    return Err{analysis(AnalysisError(vlx_solver::SolveError::non_finite_solution("cable-static converged state")))};

  CableStaticResults out;
  out.cable_forces.reserve(cables.size());
  for (size_t i = 0; i < cables.size(); ++i) {
    const auto& cf = p.forces[i];
    CableForceRecord rec;
    rec.cable_id = cables[i].id;
    rec.f1 = cf.f1;
    rec.f2 = cf.f2;
    rec.h = cf.planar.h;
    rec.t1 = cf.planar.t1();
    rec.t2 = cf.planar.t2();
    rec.regime = cf.planar.regime;
    rec.taut_series = cf.planar.taut_series;
    out.cable_forces.push_back(rec);
  }
  out.results.cases.push_back(std::move(result));
  out.results.node_index = statics::StaticPipeline::node_index(model.nodes);
  out.results.dofs_per_node = 6;
  out.iterations = total_iterations;
  // A residual that met its bound without the floors leaves p.floor empty. It is filled here,
  // under the full load left in f_step, so the result has one floor per free equation.
  if (p.floor.empty()) newton.fill_floor(p, f_step);
  out.residual_floor = std::move(p.floor);
  return out;
}

}  // namespace vlx_analysis::cable_static
