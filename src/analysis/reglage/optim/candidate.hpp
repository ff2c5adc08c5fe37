// The two solvers behind `solve`: each returns its verified candidate on the
// normalised rows (weights already divided by the largest weight).
#pragma once
#include <vector>

#include "analysis/reglage/optim/optim_solve.hpp"

namespace vlx_analysis::reglage::optim {

struct Candidate {
  std::vector<double> x;
  std::vector<double> lambda;  // one per kept equality row
  std::vector<double> mu;      // one per kept inequality row
  double objective = 0.0;
  KktResiduals kkt;
};

// Primal active-set QP for sum (w x)^2 from the phase-1 vertex.
vlx_base::Result<Candidate, OptimError> solve_qp(const NormRows& rows, const std::vector<double>& w, size_t n);

// L1 or Linf through the simplex, with the subgradient checks of the norm.
vlx_base::Result<Candidate, OptimError> solve_lp(const NormRows& rows, const std::vector<double>& w, size_t n,
                                                 Objective objective);

}  // namespace vlx_analysis::reglage::optim
