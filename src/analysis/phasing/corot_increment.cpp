// The co-rotational path of a non-linear stage increment: the working model
// moved to the accumulated displacements, the loads solved on it stress-free
// by the co-rotational Newton solver.
#include <algorithm>
#include <cmath>

#include "analysis/corot/solve_nonlinear.hpp"
#include "analysis/phasing/gnl_increment.hpp"
#include "analysis/statics/recovery.hpp"
#include "analysis/second_order/increment.hpp"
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
    case K::Analysis: break;  // passed through unwrapped by the caller
  }
  return "analysis";
}

// The solver settings of every co-rotational increment.  The residual bound
// is the solver's own 1e-10 of its force scale: the rounding noise of the
// co-rotated internal forces grows with the stiffness, not with the load, and
// a tighter bound is out of reach for ordinary increments (a cantilever
// turned by half a radian, or any second increment on a bent structure, then
// stalls at the noise and would be refused as not converged).
corot::NonlinearOptions increment_options() {
  corot::NonlinearOptions o;
  o.max_iterations = 50;
  o.tol_rel = 1e-10;
  o.tol_abs = 0.0;
  o.tol_energy_rel = 1e-12;
  o.tol_energy_abs = 0.0;
  o.substeps = 10;
  o.max_backtracks = 40;
  return o;
}

bool all_finite(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

}  // namespace

Result<statics::CaseResult, PhasingError> solve_increment_corotational(const vlx_model::Model& working,
                                                                       const statics::CaseResult& acc,
                                                                       std::vector<vlx_model::Load> loads,
                                                                       vlx_base::StopCheck& stop) {
  // The structure as the accumulated state left it: positions moved, node
  // rotations not carried into the geometry; one case with the increment.
  vlx_model::Model moved = working;
  for (size_t k = 0; k < moved.nodes.size() && 6 * k + 2 < acc.u_full.size(); ++k) {
    moved.nodes[k].pos.x += acc.u_full[6 * k];
    moved.nodes[k].pos.y += acc.u_full[6 * k + 1];
    moved.nodes[k].pos.z += acc.u_full[6 * k + 2];
  }
  moved.load_cases.assign(1, vlx_model::LoadCase{kNoLoadCase, std::string(kIncrementLoads), std::move(loads)});

  auto solved = corot::solve_nonlinear(moved, increment_options(), stop);
  if (!solved) {
    const auto& e = solved.error();
    if (e.kind() == corot::NonlinearError::Kind::Interrupted) return Err{AnalysisError::interrupted()};
    if (const AnalysisError* a = e.analysis_error()) return Err{*a};
    return Err{PhasingError::corotational_increment(kind_word(e.kind()), e.message())};
  }

  // The bar records of the moved geometry, for the local end displacements.
  auto index = vlx_model::validate(moved);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  const vlx_assembly::NodeRotations rotations = vlx_assembly::node_rotations(moved, index.value());
  auto kin = vlx_assembly::bar_kinematics(moved, index.value(), rotations);
  if (!kin) return Err{AnalysisError(std::move(kin).error())};

  statics::CaseResult w;
  w.case_id = kNoLoadCase;
  w.non_superposable = true;
  w.u_full = std::move(solved->displacements);
  w.reactions = std::move(solved->reactions);
  const size_t nb = std::min(kin->size(), solved->bar_forces.size());
  w.bar_forces.reserve(nb);
  for (size_t i = 0; i < nb; ++i) {
    const auto& b = (*kin)[i];
    const statics::BarRecovery rec = statics::recover_bar_forces(b, second_order::bar_end_values(b, w.u_full));
    statics::BarForces bf;
    bf.bar = solved->bar_forces[i].first;
    bf.length = b.length;
    bf.f_local = solved->bar_forces[i].second;
    for (int k = 0; k < 12; ++k) bf.d_local[static_cast<size_t>(k)] = rec.d_local(k);
    w.bar_forces.push_back(bf);
    // The chord turns by a finite angle: the end values do not give the
    // values between the ends, so the bar is read at its ends only.
    w.ends_only.push_back(i);
  }
  if (!all_finite(w.u_full) || !all_finite(w.reactions))
    return Err{AnalysisError(
        vlx_solver::SolveError::non_finite_solution("corotational stage-increment converged state"))};
  return w;
}

}  // namespace vlx_analysis::phasing
