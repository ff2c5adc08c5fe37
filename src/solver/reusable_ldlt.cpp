// ReusableLdlt over SparseLdlt and SparseCholesky.
#include "solver/reusable_ldlt.hpp"

#include <Eigen/Core>

#include "base/panic.hpp"
#include "solver/sparse_cholesky.hpp"
#include "solver/sparse_ldlt.hpp"
#include "text/format.hpp"

namespace vlx_solver {

// Keeps up to two factorisation paths for a sequence of matrices and hides from the caller which
// one produced the current factor. An update tries the Cholesky path where the method allows it,
// then under CholeskyFirst falls back to LDLT, whose structure and factor are kept separately.
// Solves and the pivot count choose their path by whether chol_ holds a factor, and both refuse to
// run until an update has succeeded.
void ReusableLdlt::use_cholesky_structure(SharedStructure structure) {
  if (method_ == Method::Ldlt) vlx_base::panic("a Cholesky structure given to an LDLT-only factor");
  if (cholesky_analysed_) vlx_base::panic("a Cholesky structure given after the first update");
  chol_structure_ = std::move(structure);
  cholesky_analysed_ = true;
}

vlx_base::Status<SolveError> ReusableLdlt::update(const CscMatrix& a) {
  // Cleared first, so that every early error return below leaves solves refused.
  ready_ = false;
  if (method_ == Method::Cholesky) {
    chol_.reset();
    if (!cholesky_analysed_) {
      auto s = SparseCholesky::symbolic(a);
      if (!s) return vlx_base::Err{std::move(s).error()};
      chol_structure_ = std::move(s).value();
      cholesky_analysed_ = true;
    }
    auto f = SparseCholesky::factor_with_symbolic(chol_structure_, a);
    if (!f) return vlx_base::Err{std::move(f).error()};
    chol_.emplace(std::move(f).value());
    ready_ = true;
    return vlx_base::Unit{};
  }
  if (method_ == Method::CholeskyFirst) {
    // The previous Cholesky factor must go before a fallback: solve_in_place prefers chol_ and
    // would otherwise solve with the old matrix.
    chol_.reset();
    if (!cholesky_analysed_) {
      // Set before the attempt, so a refused analysis is not repeated; chol_structure_ then stays
      // empty and later updates go straight to LDLT.
      cholesky_analysed_ = true;
      // A pattern the supernodal analysis refuses leaves the LDLT path alone.
      if (auto s = SparseCholesky::symbolic(a)) chol_structure_ = std::move(s).value();
    }
    if (chol_structure_) {
      if (auto f = SparseCholesky::factor_with_symbolic(chol_structure_, a)) {
        chol_.emplace(std::move(f).value());
        ready_ = true;
        return vlx_base::Unit{};
      }
    }
  }
  auto st = update_ldlt(a);
  ready_ = st.ok();
  return st;
}

vlx_base::Status<SolveError> ReusableLdlt::update_ldlt(const CscMatrix& a) {
  // ldlt_ is filled only by a successful first factorisation. Until then each call analyses anew;
  // afterwards even a failed refactor keeps it for the next update.
  if (ldlt_) return SparseLdlt::refactor(ldlt_structure_, *ldlt_, a);
  auto s = SparseLdlt::symbolic(a);
  if (!s) return vlx_base::Err{std::move(s).error()};
  ldlt_structure_ = std::move(s).value();
  ++ldlt_analyses_;
  auto f = SparseLdlt::factor_with_symbolic(ldlt_structure_, a);
  if (!f) return vlx_base::Err{std::move(f).error()};
  ldlt_.emplace(std::move(f).value());
  return vlx_base::Unit{};
}

void ReusableLdlt::solve_in_place(std::span<double> block, uint64_t columns) const {
  if (!ready_) vlx_base::panic("solve on a tangent factor that holds no factorisation");
  if (columns == 0) {
    if (!block.empty()) vlx_base::panic("values given for a block of no columns");
    return;
  }
  if (block.size() % columns != 0) {
    vlx_base::panic(vlx_text::format("a block of {} values does not split into {} columns", block.size(), columns));
  }
  // A view without a copy, so the solve writes into the caller's block: 6 values in 2 columns map
  // as 3 x 2.
  Eigen::Map<Eigen::MatrixXd> m(block.data(), static_cast<Eigen::Index>(block.size() / columns),
                                static_cast<Eigen::Index>(columns));
  if (chol_) {
    SparseCholesky::solve_in_place(*chol_, m);
  } else {
    SparseLdlt::solve_in_place(*ldlt_, m);
  }
}

uint64_t ReusableLdlt::negative_pivots() const {
  if (!ready_) vlx_base::panic("pivots of a tangent factor that holds no factorisation");
  // A Cholesky factor is accepted only with strictly positive pivots, hence 0 without a scan.
  return chol_ ? 0 : ldlt_->inertia().negative;
}

}  // namespace vlx_solver
