// The co-rotational path of a non-linear stage increment: the working model
// moved to the accumulated displacements, the loads solved on it stress-free
// by the co-rotational Newton solver.
#include <cmath>

#include "analysis/corot/solve_nonlinear.hpp"
#include "analysis/phasing/gnl_increment.hpp"
#include "analysis/recovery.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/node_rotations.hpp"
#include "model/validate.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;

namespace {

const char* kind_word(corot::NonlinearError::Kind k) {
  using K = corot::NonlinearError::Kind;
  switch (k) {
    case K::BadOptions: return "bad_options";
    case K::CaseCount: return "single_case_required";
    case K::VarSection: return "variable_section_unsupported";
    case K::Cables: return "cable_elements_unsupported";
    case K::NonRigidSupport: return "support_unsupported";
    case K::LoadClass: return "load_unsupported";
    case K::FreeNode: return "stiffness_free_dof";
    case K::Element: return "invalid_state";
    case K::NotConverged: return "not_converged";
    case K::Interrupted: return "interrupted";
    case K::Analysis: break;
  }
  return "analysis";
}

}  // namespace

Result<CaseResult, AnalysisError> solve_increment_corotational(const vlx_model::Model& working, const CaseResult& acc,
                                                               std::vector<vlx_model::Load> loads) {
  vlx_model::Model moved = working;
  for (size_t k = 0; k < moved.nodes.size() && 6 * k + 2 < acc.u_full.size(); ++k) {
    moved.nodes[k].pos.x += acc.u_full[6 * k];
    moved.nodes[k].pos.y += acc.u_full[6 * k + 1];
    moved.nodes[k].pos.z += acc.u_full[6 * k + 2];
  }
  moved.load_cases.assign(1, vlx_model::LoadCase{kNoLoadCase, std::nullopt, std::move(loads)});
  corot::NonlinearOptions options;
  options.max_iterations = 50;
  options.tol_rel = 1e-12;
  options.tol_abs = 0.0;
  options.tol_energy_rel = 1e-12;
  options.tol_energy_abs = 0.0;
  options.substeps = 10;
  options.max_backtracks = 40;
  auto solved = corot::solve_nonlinear(moved, options);
  if (!solved) {
    const auto& e = solved.error();
    if (const AnalysisError* a = e.analysis_error()) return Err{*a};
    return Err{AnalysisError::corotational_increment(kind_word(e.kind()), e.message())};
  }
  auto index = vlx_model::validate(moved);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  const vlx_assembly::NodeRotations rotations = vlx_assembly::node_rotations(moved, index.value());
  auto kin = vlx_assembly::bar_kinematics(moved, index.value(), rotations);
  if (!kin) return Err{AnalysisError(std::move(kin).error())};

  CaseResult w;
  w.case_id = kNoLoadCase;
  w.non_superposable = true;
  w.u_full = std::move(solved->displacements);
  w.reactions = std::move(solved->reactions);
  for (double v : w.u_full)
    if (!std::isfinite(v))
      return Err{AnalysisError(
          vlx_solver::SolveError::non_finite_solution("corotational stage-increment converged state"))};
  for (double v : w.reactions)
    if (!std::isfinite(v))
      return Err{AnalysisError(
          vlx_solver::SolveError::non_finite_solution("corotational stage-increment converged state"))};
  const size_t nb = std::min(kin->size(), solved->bar_forces.size());
  for (size_t i = 0; i < nb; ++i) {
    const auto& b = (*kin)[i];
    vlx_elements::Vec12 d;
    for (int c = 0; c < 6; ++c) {
      d(c) = w.u_full[b.n1 * 6 + c];
      d(6 + c) = w.u_full[b.n2 * 6 + c];
    }
    const BarRecovery rec = recover_bar_forces(b, d);
    BarForces bf;
    bf.bar = solved->bar_forces[i].first;
    bf.length = b.length;
    bf.f_local = solved->bar_forces[i].second;
    for (int k = 0; k < 12; ++k) bf.d_local[static_cast<size_t>(k)] = rec.d_local(k);
    w.bar_forces.push_back(bf);
    // Large rotations of the chord: nothing between the ends follows from
    // the end values, so the bar is read at its ends.
    w.ends_only.push_back(i);
  }
  return w;
}

}  // namespace vlx_analysis::phasing
