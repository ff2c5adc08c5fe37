// ReusableLdlt: the factor of an iteration whose matrix keeps one pattern
// and changes its values (a Newton tangent, a fixed-point operator): the
// ordering and elimination structure are analysed on the first matrix and
// every later one is only factorised numerically on them.
//
//   vlx_solver::ReusableLdlt kt;
//   for (...) {
//     if (auto st = kt.update(tangent); !st) return ...;   // SolveError
//     if (kt.negative_pivots() > 0) ...                     // past a limit point
//     kt.solve_in_place(x);                                 // x <- K^-1 x
//   }
//
// Three methods.  `Ldlt` factors L*D*L^T without pivoting, whatever the sign
// of the matrix.  `CholeskyFirst` tries the supernodal L*L^T on its own
// structure first (the fast path while the matrix stays positive definite)
// and falls back to L*D*L^T for a matrix the Cholesky factorisation refuses;
// each update tries Cholesky again.  `Cholesky` is the supernodal L*L^T
// alone: a matrix it refuses fails the update with NotPositiveDefinite (a
// probe of definiteness reads that as its answer).  All read only the lower
// triangle and run on the calling thread; later matrices must have a lower
// pattern within the first one's (a broken rule is a panic).
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "base/result.hpp"
#include "solver/cholesky_factor.hpp"
#include "solver/csc_matrix.hpp"
#include "solver/ldlt_factor.hpp"
#include "solver/solve_error.hpp"
#include "solver/symbolic_structure.hpp"

namespace vlx_solver {

class ReusableLdlt {
 public:
  enum class Method { Ldlt, CholeskyFirst, Cholesky };

  explicit ReusableLdlt(Method method = Method::Ldlt) : method_(method) {}
  ReusableLdlt(ReusableLdlt&&) noexcept = default;
  ReusableLdlt& operator=(ReusableLdlt&&) noexcept = default;
  ~ReusableLdlt() = default;

  // CholeskyFirst or Cholesky, before the first update: the Cholesky path uses this
  // supernodal structure (one already analysed for the same pattern, e.g. the
  // one of a linear factor) instead of analysing its own.
  void use_cholesky_structure(SharedStructure structure);

  // Factorises a: the analysis on the first call (and again after a first
  // factorisation that failed), a numeric refactorisation afterwards.  A
  // zero or non-finite LDLT pivot fails with SingularMatrix; under
  // `Cholesky`, a failed analysis or factorisation fails with its own error.
  // After a failure the object must not be solved with until an update
  // succeeds.
  vlx_base::Status<SolveError> update(const CscMatrix& a);

  // Replaces each column b of `block` (column-major, `columns` columns of
  // dim() rows) by x with A x = b.  Solving without a successful update is a
  // panic.
  void solve_in_place(std::span<double> block, uint64_t columns = 1) const;

  // Negative pivots of the current factor (Sylvester: negative eigenvalues
  // of the matrix); 0 when the Cholesky path accepted it.
  uint64_t negative_pivots() const;

  // Whether the current factor came from the Cholesky path.
  bool on_cholesky() const { return ready_ && chol_.has_value(); }
  // Number of LDLT symbolic analyses made so far (one in a normal run).
  uint64_t ldlt_analyses() const { return ldlt_analyses_; }
  Method method() const { return method_; }

 private:
  vlx_base::Status<SolveError> update_ldlt(const CscMatrix& a);

  Method method_;
  bool ready_ = false;
  bool cholesky_analysed_ = false;
  uint64_t ldlt_analyses_ = 0;
  SharedStructure chol_structure_;
  std::optional<CholeskyFactor> chol_;
  SharedStructure ldlt_structure_;
  std::optional<LdltFactor> ldlt_;
};

}  // namespace vlx_solver
