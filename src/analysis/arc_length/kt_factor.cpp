/*
 * Solves with the tangent factor that the trace keeps up to date, and looks for mechanisms in a
 * tangent with a separate factorisation that leaves the trace's own alone.
 */
#include "analysis/arc_length/kt_factor.hpp"

#include "analysis/loose_motion.hpp"
#include "model/index.hpp"
#include "solver/sparse_cholesky.hpp"

#include <algorithm>

namespace vlx_analysis::arc_length {

NewtonScratch NewtonScratch::make(size_t n, size_t n_full) {
  NewtonScratch s;
  s.r.assign(n, 0.0);
  s.f.assign(n, 0.0);
  s.du.assign(n, 0.0);
  s.f_int.assign(n_full, 0.0);
  s.rhs.assign(n, 0.0);
  return s;
}

std::vector<double> solve_kt(const vlx_solver::ReusableLdlt& factor, NewtonScratch& scratch,
                             std::span<const double> b) {
  // b is copied in, so it may be another scratch vector such as r; it must not be longer than rhs.
  // The result is a copy too, and survives the next solve.
  std::copy(b.begin(), b.end(), scratch.rhs.begin());
  factor.solve_in_place(scratch.rhs);
  return scratch.rhs;
}

bool keeps_a_mechanism(const vlx_solver::CscMatrix& kt) {
  auto chol = vlx_solver::SparseCholesky::factor(kt);
  // A tangent that Cholesky cannot factor counts as keeping a mechanism.
  return !chol ||
         !vlx_solver::SparseCholesky::check_negligible_pivots(*chol, kt, vlx_solver::SparseCholesky::kMechanismPivot);
}

std::string loose_at_zero_load(const vlx_model::Model& model, const corot::CorotSystem& sys,
                               const vlx_solver::CscMatrix& kt) {
  auto index = vlx_model::build_index(model);
  // The text only adds detail to a refusal, so a failed index gives an empty string.
  if (!index) return {};
  const auto what = loose_motion(model, index->nodes, sys.dofs(), kt);
  return what ? "; " + *what : std::string();
}

}  // namespace vlx_analysis::arc_length
