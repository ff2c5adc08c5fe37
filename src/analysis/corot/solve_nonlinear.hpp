// Load-controlled Newton on the co-rotational system: equal load substeps,
// the consistent tangent (one symbolic LDLT analysis per run, a numeric
// refactorisation for every later tangent), full Newton steps halved only
// on an inadmissible state or a divergence, and a residual-and-energy
// convergence test.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/corot/nonlinear_error.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::corot {

struct NonlinearOptions {
  uint64_t max_iterations = 30;  // per substep
  double tol_rel = 1e-10;
  double tol_abs = 0.0;
  double tol_energy_rel = 1e-12;
  double tol_energy_abs = 0.0;
  uint64_t substeps = 1;
  uint64_t max_backtracks = 40;
};

// The converged state.
struct NonlinearResults {
  std::vector<double> displacements;  // 6 per node, node order; rotation entries are rotation vectors
  std::vector<double> reactions;      // summed internal forces minus the nodal loads, 6 per node
  std::vector<std::pair<vlx_model::Id, std::array<double, 12>>> bar_forces;  // local end forces (6: N)
  std::vector<std::pair<vlx_model::Id, std::array<double, 7>>> bar_deformations;  // ubar, s_i, s_j
  std::vector<double> residual_trace;  // entry residual of each substep, then after each accepted step
  std::vector<vlx_model::Id> node_ids;
  uint64_t iterations = 0;
};

// The option checks in order; the first failure as its text.
vlx_base::Status<NonlinearError> check_options(const NonlinearOptions& options);

// Asked between Newton iterations; returning true stops the run with the
// Interrupted error.
vlx_base::Result<NonlinearResults, NonlinearError> solve_nonlinear(
    const vlx_model::Model& model, const NonlinearOptions& options,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::corot
