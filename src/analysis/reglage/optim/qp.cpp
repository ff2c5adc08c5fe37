// The primal active-set QP of the L2 objective: diagonal Hessian 2 w^2, the
// equality rows always active, inequality rows entering when they block a
// step and leaving on a negative multiplier.  Each iteration rebuilds and
// eliminates the dense KKT system from scratch.
#include <algorithm>
#include <cmath>
#include <optional>

#include "analysis/reglage/optim/candidate.hpp"
#include "analysis/reglage/optim/simplex.hpp"

namespace vlx_analysis::reglage::optim {

using vlx_base::Err;
using vlx_base::Result;

namespace {

// Gaussian elimination with partial pivoting (first largest on ties) on the
// n x n row-major matrix a; false when the system is singular: its largest
// entry is 0 or a pivot is at most 1e-14 of that entry.
bool gauss_solve(std::vector<double>& a, std::vector<double>& b, size_t n) {
  double largest = 0.0;
  for (double v : a) largest = std::max(largest, std::fabs(v));
  if (largest == 0.0) return false;
  for (size_t c = 0; c < n; ++c) {
    size_t p = c;
    double best = std::fabs(a[c * n + c]);
    for (size_t r = c + 1; r < n; ++r) {
      const double v = std::fabs(a[r * n + c]);
      if (v > best) {
        best = v;
        p = r;
      }
    }
    // Written as a negated comparison so that a NaN pivot is rejected too; the scan for the
    // largest entry does not catch one, since std::max keeps its first argument when the second is
    // NaN.
    if (!(best > 1e-14 * largest)) return false;
    if (p != c) {
      for (size_t k = 0; k < n; ++k) std::swap(a[p * n + k], a[c * n + k]);
      std::swap(b[p], b[c]);
    }
    const double d = a[c * n + c];
    for (size_t r = c + 1; r < n; ++r) {
      const double f = a[r * n + c] / d;
      if (f == 0.0) continue;
      for (size_t k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
      b[r] -= f * b[c];
    }
  }
  // Back substitution runs upwards and overwrites b with the solution, so every b[k] with k > c is
  // already a solved unknown.
  for (size_t c = n; c-- > 0;) {
    double s = b[c];
    for (size_t k = c + 1; k < n; ++k) s -= a[c * n + k] * b[k];
    b[c] = s / a[c * n + c];
  }
  return true;
}

}  // namespace

// Walks from a feasible x to the optimum, keeping the rows satisfied up to rounding. Each pass
// solves for a step p and the multipliers together, then moves, drops a row or stops. With n = 1,
// w = 1, the row -x <= -2 and x = 3, h is 2 and the first step is p = -3; the row blocks at alpha
// = 1/3, so x becomes 2. The next pass gives p = 0 and multiplier 4, and the loop ends.
Result<Candidate, OptimError> solve_qp(const NormRows& rows, const std::vector<double>& w, size_t n) {
  auto start = simplex(encode_lp(n, rows.equalities, rows.inequalities, LpKind::Feasibility, w));
  if (!start) return Err{std::move(start).error()};
  std::vector<double> x(n);
  for (size_t k = 0; k < n; ++k) x[k] = start->z[k] - start->z[n + k];

  std::vector<double> h(n);
  for (size_t k = 0; k < n; ++k) h[k] = 2.0 * w[k] * w[k];
  const auto& eq = rows.equalities;
  const auto& in = rows.inequalities;
  const size_t meq = eq.size();
  const uint64_t cap = 50 * static_cast<uint64_t>(n + meq + in.size() + 1);

  // Must stay sorted for the binary searches below; its order is also the order of the last KKT
  // rows and so of mu_w.
  std::vector<size_t> work;  // ascending inequality-row indices
  std::vector<double> lambda(meq, 0.0), mu_w;
  uint64_t iterations = 0;
  for (;;) {
    const size_t nw = work.size();
    const size_t dim = n + meq + nw;
    std::vector<double> a(dim * dim, 0.0), b(dim, 0.0);
    for (size_t k = 0; k < n; ++k) {
      a[k * dim + k] = h[k];
      // The negative gradient at x, so the solve yields the multipliers themselves and not their
      // changes.
      b[k] = -h[k] * x[k];
    }
    auto put_row = [&](size_t r, const LinRow& row) {
      for (size_t k = 0; k < n && k < row.coefficients.size(); ++k) {
        a[r * dim + k] = row.coefficients[k];
        a[k * dim + r] = row.coefficients[k];
      }
      // The row's remaining gap rather than 0, so a full step also removes rounding error that x
      // has gathered on an active row.
      b[r] = row.rhs - dot(row.coefficients, x);
    };
    for (size_t i = 0; i < meq; ++i) put_row(n + i, eq[i]);
    for (size_t q = 0; q < nw; ++q) put_row(n + meq + q, in[work[q]]);
    if (!gauss_solve(a, b, dim)) return Err{OptimError::singular_kkt("QP working-set KKT system")};
    ++iterations;
    std::vector<double> p(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    lambda.assign(b.begin() + static_cast<std::ptrdiff_t>(n), b.begin() + static_cast<std::ptrdiff_t>(n + meq));
    mu_w.assign(b.begin() + static_cast<std::ptrdiff_t>(n + meq), b.end());

    if (max_abs(p) > 1e-12 * (max_abs(x) + 1.0)) {
      double alpha = 1.0;
      std::optional<size_t> blocking;
      for (size_t j = 0; j < in.size(); ++j) {
        if (std::binary_search(work.begin(), work.end(), j)) continue;
        const double ap = dot(in[j].coefficients, p);
        if (!(ap > 1e-11)) continue;
        // A row already overshot by rounding would give a negative ratio; clamping it to 0 stops
        // the step instead of reversing it.
        const double aj = std::max(0.0, (in[j].rhs - dot(in[j].coefficients, x)) / ap);
        // The margin leaves the lowest index as the blocking row on a tie, and lets a row reached
        // just at alpha = 1 stay out of the working set.
        if (aj < alpha - 1e-15 * (alpha + 1.0)) {
          blocking = j;
          alpha = aj;
        }
      }
      for (size_t k = 0; k < n; ++k) x[k] += alpha * p[k];
      if (blocking) work.insert(std::lower_bound(work.begin(), work.end(), *blocking), *blocking);
    } else {
      if (work.empty()) break;
      std::optional<size_t> drop;
      double most = -1e-11;
      for (size_t q = 0; q < nw; ++q) {
        if (mu_w[q] < most) {
          most = mu_w[q];
          drop = q;
        }
      }
      if (!drop) break;
      work.erase(work.begin() + static_cast<std::ptrdiff_t>(*drop));
    }
    if (iterations >= cap) return Err{OptimError::pivot_cap("QP active set", cap)};
  }

  Candidate c;
  c.mu.assign(in.size(), 0.0);
  // Both exits of the loop leave work as it was when mu_w was solved, so the positions still
  // match; rows outside the set keep multiplier 0.
  for (size_t q = 0; q < work.size(); ++q) c.mu[work[q]] = mu_w[q];
  c.lambda = std::move(lambda);
  std::vector<double> g(n);
  for (size_t k = 0; k < n; ++k) g[k] = h[k] * x[k];
  auto kkt = check_kkt(x, g, rows, max_abs(g), c.lambda, c.mu);
  if (!kkt) return Err{std::move(kkt).error()};
  c.kkt = *kkt;
  for (size_t k = 0; k < n; ++k) c.objective += (w[k] * x[k]) * (w[k] * x[k]);
  c.x = std::move(x);
  return c;
}

}  // namespace vlx_analysis::reglage::optim
