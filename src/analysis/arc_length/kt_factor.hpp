// The tangent factor shared by the path-following loops on a CorotSystem:
// one symbolic LDLT analysis per run, a numeric refactorisation for every
// later tangent, and the work vectors of a Newton loop allocated once.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "solver/csc_matrix.hpp"
#include "solver/ldlt_factor.hpp"
#include "solver/solve_error.hpp"
#include "solver/symbolic_structure.hpp"

namespace vlx_analysis::nonlinear {

// Zeroed work storage of a Newton loop on a fixed system.
struct NewtonScratch {
  std::vector<double> r;       // residual, n
  std::vector<double> f;       // external load, n
  std::vector<double> du;      // correction, n
  std::vector<double> f_int;   // summed internal forces, n_full
  std::vector<double> rhs;     // one-column right-hand-side block, n

  static NewtonScratch make(size_t n, size_t n_full);
};

// Refactors numerically on the shared structure when a structure and a
// factor exist; otherwise analyses, factors and stores both.  A zero or
// non-finite pivot is the singular-matrix kind.
vlx_base::Status<vlx_solver::SolveError> refactor_kt(vlx_solver::SharedStructure& structure,
                                                     std::optional<vlx_solver::LdltFactor>& factor,
                                                     const vlx_solver::CscMatrix& k);

// x = K^-1 b through the scratch right-hand-side block (the factor must exist).
std::vector<double> solve_kt(const std::optional<vlx_solver::LdltFactor>& factor, NewtonScratch& scratch,
                             std::span<const double> b);

// Negative pivots of the factor's D.
uint64_t negative_pivots(const vlx_solver::LdltFactor& factor);

}  // namespace vlx_analysis::nonlinear
