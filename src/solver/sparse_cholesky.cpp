// SparseCholesky over CHOLMOD's supernodal LL^T.
#include "solver/sparse_cholesky.hpp"

#include <cmath>
#include <new>

#include "solver/cholmod_backend.hpp"
#include "text/format.hpp"

namespace vlx_solver {
namespace {

// Factors symmetric matrices in two halves, an analysis that yields a shareable structure and a
// numeric pass on a private copy of it, and solves with the result. The factor() variants run both
// halves and differ in what happens between them, while factor_with_symbolic first checks that a
// given structure fits. All routes meet in numeric(), which accepts a factor only after scanning
// its diagonal. Misuse by the caller panics, whereas a matrix that cannot be factored comes back
// as an error. The negligible-pivot check is a separate step that callers run on a finished
// factor.
void require_square_for_cholesky(const CscMatrix& a) {
  if (a.rows() != a.cols()) {
    vlx_base::panic(
        vlx_text::format("Cholesky of a non-square {} x {} matrix", a.rows(), a.cols()));
  }
}

// k counts from 0 in elimination order, so it is not a row number of the matrix unless the
// ordering is the natural one.
SolveError pivot_failure(size_t k) {
  return SolveError::not_positive_definite(vlx_text::format(
      "pivot at position {} in elimination order is not strictly positive and finite", k));
}

// The numeric half on a structure known to fit a.
vlx_base::Result<CholeskyFactor, SolveError> numeric(const SharedStructure& s, const CscMatrix& a) {
  detail::CholmodSession session(SymbolicStructure::Layout::Supernodal);
  auto values = std::make_unique<detail::NumericFactor>();
  // The numeric pass writes into this copy, so the shared structure stays unchanged and can serve
  // further factors.
  values->factor = detail::copy_structure(*s, session);
  if (values->factor == nullptr && session.status() == CHOLMOD_OUT_OF_MEMORY) throw std::bad_alloc();
  if (values->factor == nullptr) {
    return vlx_base::Err{SolveError::not_positive_definite(session.failure_text())};
  }
  cholmod_sparse view = detail::lower_symmetric_view(a);
  {
    // The inner scope ends the lock right after the factorisation; the pivot scan below runs
    // without it.
    auto blas = detail::lock_blas();
    cholmod_l_factorize(&view, values->factor, session.get());
  }
  // Out of memory is no property of the matrix: it goes up as std::bad_alloc.
  if (session.status() == CHOLMOD_OUT_OF_MEMORY) throw std::bad_alloc();
  // CHOLMOD errors are negative and its warnings positive. CHOLMOD_NOT_POSDEF is a warning, so it
  // passes this test and is handled through minor below.
  if (session.status() < CHOLMOD_OK) {
    return vlx_base::Err{SolveError::not_positive_definite(session.failure_text())};
  }
  // The dense kernels stop at a zero or negative pivot (minor) but let NaN
  // through, so the diagonal before minor is scanned as well.
  const size_t n = static_cast<size_t>(values->factor->n);
  // Columns from minor on were not completed, so their diagonal must not be judged; n means that
  // the factorisation ran to the end.
  const size_t minor = session.status() == CHOLMOD_NOT_POSDEF
                           ? static_cast<size_t>(values->factor->minor)
                           : n;
  const std::vector<double> d = detail::factor_diagonal(values->factor);
  for (size_t k = 0; k < std::min(minor, n); ++k) {
    // The negated comparison catches NaN as well as zero and negative values; isfinite adds
    // infinity. With n = 5, minor = 3 and a NaN at position 1, the error names position 1, not 3.
    if (!(d[k] > 0.0) || !std::isfinite(d[k])) return vlx_base::Err{pivot_failure(k)};
  }
  // Tested after the scan so that the earliest bad pivot is the one reported.
  if (minor < n) return vlx_base::Err{pivot_failure(minor)};
  return CholeskyFactor(std::move(values), s);
}

}  // namespace

vlx_base::Result<CholeskyFactor, SolveError> SparseCholesky::factor(const CscMatrix& a) {
  return factor(a, [] {});
}

vlx_base::Result<CholeskyFactor, SolveError> SparseCholesky::factor(const CscMatrix& a,
                                                                    const std::function<void()>& between) {
  VLX_TRY(s, symbolic(a));
  between();
  return numeric(s, a);
}

vlx_base::Result<std::optional<CholeskyFactor>, SolveError> SparseCholesky::factor_unless_stopped(
    const CscMatrix& a, const std::function<bool()>& go_on) {
  VLX_TRY(s, symbolic(a));
  // An empty optional is a success: the caller can tell its own stop from a failed factorisation,
  // which arrives as an error.
  if (!go_on()) return std::optional<CholeskyFactor>();
  VLX_TRY(f, numeric(s, a));
  return std::optional<CholeskyFactor>(std::move(f));
}

vlx_base::Result<SharedStructure, SolveError> SparseCholesky::symbolic(const CscMatrix& a) {
  require_square_for_cholesky(a);
  detail::CholmodSession session(SymbolicStructure::Layout::Supernodal);
  SharedStructure s = detail::analyze(a, session);
  if (!s) return vlx_base::Err{SolveError::not_positive_definite(session.failure_text())};
  return s;
}

vlx_base::Result<CholeskyFactor, SolveError> SparseCholesky::factor_with_symbolic(const SharedStructure& s,
                                                                                  const CscMatrix& a) {
  require_square_for_cholesky(a);
  if (!s) vlx_base::panic("Cholesky without a symbolic structure");
  // The dimension is settled before pattern_within compares the two patterns.
  if (s->layout() != SymbolicStructure::Layout::Supernodal || s->dim() != a.rows()) {
    vlx_base::panic("Cholesky needs a structure from SparseCholesky::symbolic of a matrix of its dimension");
  }
  if (!detail::pattern_within(*s, a)) {
    vlx_base::panic("Cholesky of a matrix whose pattern lies outside the analysed one");
  }
  return numeric(s, a);
}

std::vector<double> SparseCholesky::diagonal(const CscMatrix& a) {
  // A column with no stored diagonal entry keeps 0, and duplicates add up: entries 2 and 3 on the
  // same diagonal position give 5.
  std::vector<double> out(a.cols(), 0.0);
  const auto& cp = a.col_ptr();
  const auto& ri = a.row_idx();
  const auto& v = a.values();
  for (uint64_t j = 0; j < a.cols(); ++j)
    for (uint64_t p = cp[j]; p < cp[j + 1]; ++p)
      if (ri[p] == j) out[j] += v[p];
  return out;
}

vlx_base::Status<SolveError> SparseCholesky::check_negligible_pivots(const CholeskyFactor& f, const CscMatrix& a,
                                                                    double ratio) {
  return check_negligible_pivots(f, diagonal(a), ratio);
}

vlx_base::Status<SolveError> SparseCholesky::check_negligible_pivots(const CholeskyFactor& f,
                                                                    const std::vector<double>& diagonal,
                                                                    double ratio) {
  const cholmod_factor* l = f.numeric().factor;
  const std::vector<double> d = detail::factor_diagonal(l);
  if (diagonal.size() != d.size()) vlx_base::panic("pivot check against a diagonal of another dimension");
  // Perm maps an elimination position to the matrix row eliminated there, which is needed because
  // `diagonal` is in matrix order while d is in elimination order. A null Perm is read as the
  // natural order.
  const auto* perm = static_cast<const SuiteSparse_long*>(l->Perm);
  for (size_t k = 0; k < d.size(); ++k) {
    const double diag = diagonal[perm ? static_cast<size_t>(perm[k]) : k];
    // d holds the diagonal of L, and the pivot of L*L^T is its square. An entry of 1e-8 is a pivot
    // of 1e-16, which fails against a diagonal of 1 at ratio 1e-13, although 1e-8 itself would
    // pass.
    const double pivot = d[k] * d[k];
    // A pivot equal to the limit passes. With a positive ratio the test can hold only for a
    // positive diag, since the squared pivot is not negative, so the division in the message never
    // meets zero.
    if (pivot < ratio * diag)
      return vlx_base::Err{SolveError::not_positive_definite(vlx_text::format(
          "pivot at position {} in elimination order is {:.2e} of its diagonal: a zero-energy mode left by "
          "rounding",
          k, pivot / diag))};
  }
  return vlx_base::Unit{};
}

void SparseCholesky::solve_in_place(const CholeskyFactor& f, Eigen::Ref<Eigen::MatrixXd> rhs) {
  detail::solve_columns(f.numeric().factor, rhs);
}

void SparseCholesky::solve_lower_in_place(const CholeskyFactor& f, Eigen::Ref<Eigen::MatrixXd> rhs) {
  detail::lower_solve_columns(f.numeric().factor, rhs);
}

void SparseCholesky::solve_upper_in_place(const CholeskyFactor& f, Eigen::Ref<Eigen::MatrixXd> rhs) {
  detail::upper_solve_columns(f.numeric().factor, rhs);
}

}  // namespace vlx_solver
