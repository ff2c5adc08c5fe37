// SparseLdlt over CHOLMOD's simplicial LDL^T.
#include "solver/sparse_ldlt.hpp"

#include <cmath>

#include "solver/cholmod_backend.hpp"
#include "text/format.hpp"

namespace vlx_solver {
namespace {

using Layout = SymbolicStructure::Layout;

// Factors symmetric matrices that may be indefinite, so negative pivots are accepted and only zero
// or non-finite ones are refused. The symbolic half gives a structure that many factors can share;
// the numeric half fills a private copy of it, either new or already held by the factor being
// renewed. Both numeric entry points first check that matrix and structure fit, then end in
// ldlt_numeric, which overwrites the values and scans D. A misfit panics, while a numeric or
// backend failure is returned.
void require_square(const CscMatrix& a) {
  if (a.rows() != a.cols()) {
    vlx_base::panic(vlx_text::format("LDLT of a non-square {} x {} matrix", a.rows(), a.cols()));
  }
}

// The order matters: the null test comes before the structure is dereferenced, and the dimension
// is settled before the patterns are compared.
void require_fits(const SharedStructure& s, const CscMatrix& a) {
  require_square(a);
  if (!s) vlx_base::panic("LDLT without a symbolic structure");
  if (s->layout() != Layout::Simplicial) {
    vlx_base::panic("LDLT needs a structure from SparseLdlt::symbolic");
  }
  if (a.rows() != s->dim()) {
    vlx_base::panic(
        vlx_text::format("LDLT of a {} x {} matrix on a structure of dimension {}", a.rows(),
                         a.cols(), s->dim()));
  }
  if (!detail::pattern_within(*s, a)) {
    vlx_base::panic("LDLT of a matrix whose pattern lies outside the analysed one");
  }
}

// CHOLMOD does not stop LDL^T at a zero pivot (a zero pivot makes later
// columns infinite or NaN), so D is scanned in elimination order and the
// first zero or non-finite pivot is the one reported.
vlx_base::Status<SolveError> ldlt_numeric(cholmod_factor* l, const CscMatrix& a) {
  detail::CholmodSession session(Layout::Simplicial);
  cholmod_sparse view = detail::lower_symmetric_view(a);
  cholmod_l_factorize(&view, l, session.get());
  // Only negative statuses, CHOLMOD's errors, stop here; a warning goes on to the scan, which
  // decides from the pivots themselves.
  if (session.status() < CHOLMOD_OK) {
    return vlx_base::Err{SolveError::backend_failure(session.failure_text())};
  }
  const std::vector<double> d = detail::factor_diagonal(l);
  for (size_t k = 0; k < d.size(); ++k) {
    // Without pivoting an invertible matrix can fail too: [[0, 1], [1, 0]] has a zero first pivot
    // in either order.
    if (d[k] == 0.0 || !std::isfinite(d[k])) {
      return vlx_base::Err{SolveError::singular_matrix(vlx_text::format(
          "LDLT pivot exactly zero or non-finite: {}",
          vlx_text::format("pivot {} at position {} in elimination order", d[k], k)))};
    }
  }
  return vlx_base::Unit{};
}

}  // namespace

vlx_base::Result<SharedStructure, SolveError> SparseLdlt::symbolic(const CscMatrix& a) {
  require_square(a);
  detail::CholmodSession session(Layout::Simplicial);
  SharedStructure s = detail::analyze(a, session);
  if (!s) return vlx_base::Err{SolveError::backend_failure(session.failure_text())};
  return s;
}

vlx_base::Result<LdltFactor, SolveError> SparseLdlt::factor(const CscMatrix& a) {
  VLX_TRY(s, symbolic(a));
  return factor_with_symbolic(s, a);
}

vlx_base::Result<LdltFactor, SolveError> SparseLdlt::factor_with_symbolic(
    const SharedStructure& structure, const CscMatrix& a) {
  require_fits(structure, a);
  auto values = std::make_unique<detail::NumericFactor>();
  {
    // This session ends before ldlt_numeric opens its own.
    detail::CholmodSession session(Layout::Simplicial);
    values->factor = detail::copy_structure(*structure, session);
    if (values->factor == nullptr) {
      return vlx_base::Err{SolveError::backend_failure(session.failure_text())};
    }
  }
  auto st = ldlt_numeric(values->factor, a);
  // On failure the local `values` releases the half-made factor, and the structure remains usable
  // for another attempt.
  if (!st.ok()) return vlx_base::Err{std::move(st).error()};
  return LdltFactor(std::move(values), structure);
}

vlx_base::Status<SolveError> SparseLdlt::refactor(const SharedStructure& structure,
                                                  LdltFactor& f, const CscMatrix& a) {
  require_fits(structure, a);
  // With the structure f already holds, this block is skipped and the old values are overwritten
  // without a new copy.
  if (f.structure_ != structure) {
    // Another structure: its ordering and column layout come with it, so the
    // values start from a copy of it.
    auto values = std::make_unique<detail::NumericFactor>();
    detail::CholmodSession session(Layout::Simplicial);
    values->factor = detail::copy_structure(*structure, session);
    if (values->factor == nullptr) {
      return vlx_base::Err{SolveError::backend_failure(session.failure_text())};
    }
    // Replaced only once the copy has succeeded, so a failed copy leaves f as it was. Values and
    // structure change together, because the next refactor trusts structure_ to describe the
    // layout of values_.
    f.values_ = std::move(values);
    f.structure_ = structure;
  }
  // From here f's old values are lost even when the call fails.
  return ldlt_numeric(f.values_->factor, a);
}

void SparseLdlt::solve_in_place(const LdltFactor& f, Eigen::Ref<Eigen::MatrixXd> rhs) {
  detail::solve_columns(f.numeric().factor, rhs);
}

}  // namespace vlx_solver
