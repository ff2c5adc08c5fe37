#include "analysis/arc_length/kt_factor.hpp"

#include <cassert>
#include <cstdlib>

#include <Eigen/Core>

#include "solver/sparse_ldlt.hpp"

namespace vlx_analysis::nonlinear {

NewtonScratch NewtonScratch::make(size_t n, size_t n_full) {
  NewtonScratch s;
  s.r.assign(n, 0.0);
  s.f.assign(n, 0.0);
  s.du.assign(n, 0.0);
  s.f_int.assign(n_full, 0.0);
  s.rhs.assign(n, 0.0);
  return s;
}

vlx_base::Status<vlx_solver::SolveError> refactor_kt(vlx_solver::SharedStructure& structure,
                                                     std::optional<vlx_solver::LdltFactor>& factor,
                                                     const vlx_solver::CscMatrix& k) {
  using vlx_solver::SparseLdlt;
  if (structure && factor) return SparseLdlt::refactor(structure, *factor, k);
  factor.reset();
  auto s = SparseLdlt::symbolic(k);
  if (!s) return vlx_base::Err{std::move(s).error()};
  structure = std::move(s).value();
  auto f = SparseLdlt::factor_with_symbolic(structure, k);
  if (!f) return vlx_base::Err{std::move(f).error()};
  factor.emplace(std::move(f).value());
  return vlx_base::Unit{};
}

std::vector<double> solve_kt(const std::optional<vlx_solver::LdltFactor>& factor, NewtonScratch& scratch,
                             std::span<const double> b) {
  if (!factor) std::abort();  // broken invariant: solved before any factor
  std::copy(b.begin(), b.end(), scratch.rhs.begin());
  Eigen::Map<Eigen::MatrixXd> m(scratch.rhs.data(), static_cast<Eigen::Index>(scratch.rhs.size()), 1);
  vlx_solver::SparseLdlt::solve_in_place(*factor, m);
  return scratch.rhs;
}

uint64_t negative_pivots(const vlx_solver::LdltFactor& factor) {
  uint64_t n = 0;
  for (double d : factor.d_values())
    if (d < 0.0) ++n;
  return n;
}

}  // namespace vlx_analysis::nonlinear
