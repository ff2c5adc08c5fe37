// L1 and Linf through the simplex: the encoding's duals become the row
// multipliers, and the candidate must satisfy the subgradient conditions of
// its norm before the common optimality residuals are taken.
#include <algorithm>
#include <cmath>

#include "analysis/reglage/optim/candidate.hpp"
#include "analysis/reglage/optim/simplex.hpp"

namespace vlx_analysis::reglage::optim {

using vlx_base::Err;
using vlx_base::Result;

namespace {

constexpr double kTol = 1e-9;

OptimError violated(const char* what, double residual) { return OptimError::kkt_violated(what, residual, kTol); }

}  // namespace

// Solves the encoded LP, decodes x and the multipliers, and returns them only after they pass the
// conditions of the norm itself and then check_kkt. The Linf branch divides by w[k], so it relies
// on nonzero weights.
Result<Candidate, OptimError> solve_lp(const NormRows& rows, const std::vector<double>& w, size_t n,
                                       Objective objective) {
  const bool l1 = objective == Objective::L1;
  const auto lp = encode_lp(n, rows.equalities, rows.inequalities, l1 ? LpKind::L1 : LpKind::Linf, w);
  auto sol = simplex(lp);
  if (!sol) return Err{std::move(sol).error()};

  Candidate c;
  c.x.resize(n);
  // Each unknown of either sign is split into two simplex variables, at k and n + k; their
  // difference is x.
  for (size_t k = 0; k < n; ++k) c.x[k] = sol->z[k] - sol->z[n + k];
  const size_t meq = rows.equalities.size(), min = rows.inequalities.size();
  // Duals come in row order, equalities first. The sign is chosen to fit g + sum lambda a + sum mu
  // a = 0, and it flips for rows marked as negated in the encoding.
  auto multiplier = [&](size_t r) { return lp.negated[r] ? sol->duals[r] : -sol->duals[r]; };
  c.lambda.resize(meq);
  for (size_t i = 0; i < meq; ++i) c.lambda[i] = multiplier(i);
  c.mu.resize(min);
  for (size_t j = 0; j < min; ++j) c.mu[j] = multiplier(meq + j);

  double norm = 0.0;
  for (size_t k = 0; k < n; ++k) {
    const double v = w[k] * std::fabs(c.x[k]);
    if (l1)
      norm += v;
    else if (v > norm)
      norm = v;
  }
  // Recomputes the norm from the decoded x, so a mismatch between the encoding and its decoding
  // cannot pass unnoticed.
  const double gap = std::fabs(sol->objective - norm);
  if (gap > 1e-7 * (std::fabs(norm) + 1.0))
    return Err{OptimError::kkt_violated("LP objective vs decoded norm (encoding invariant)", gap, 1e-7)};

  // g is built as minus the combined rows, so stationarity holds by construction. What remains to
  // be proved is that g is a subgradient of the norm at x, which the branches below test.
  std::vector<double> g(n, 0.0);
  for (size_t i = 0; i < meq; ++i)
    for (size_t k = 0; k < n; ++k) g[k] -= c.lambda[i] * rows.equalities[i].coefficients[k];
  for (size_t j = 0; j < min; ++j)
    for (size_t k = 0; k < n; ++k) g[k] -= c.mu[j] * rows.inequalities[j].coefficients[k];
  const double wmax = max_abs(w);
  const double lg = std::max(1.0, wmax);
  const double ly = kTol * lg;
  const double xs = max_abs(c.x) + 1.0;

  if (l1) {
    // For w = 0.5, g must be 0.5 at x = 2 and -0.5 at x = -2, while at x = 0 anything from -0.5 to
    // 0.5 will do. Entries no larger than kTol * xs count as zero and skip the tightness test.
    for (size_t k = 0; k < n; ++k) {
      const double ag = std::fabs(g[k]);
      if (ag > ly + w[k]) return Err{violated("L1 subgradient bound |g| <= w", (ag - w[k]) / lg)};
      const double sgn = std::signbit(c.x[k]) ? -1.0 : 1.0;
      const double tight = std::fabs(g[k] - sgn * w[k]);
      if (std::fabs(c.x[k]) > kTol * xs && tight > ly)
        return Err{violated("L1 subgradient tightness at x != 0", tight / lg)};
    }
  } else {
    // For a nonzero maximum, the shares |g / w| must sum to 1 and sit only on unknowns that reach
    // it. With unit weights, x = (3, -3) and g = (0.25, -0.75) pass with mass 1. When the norm is
    // about zero only the sign test applies.
    double mass = 0.0;
    for (size_t k = 0; k < n; ++k) {
      if (c.x[k] * g[k] < -ly * xs) return Err{violated("Linf subgradient sign vs x", -c.x[k] * g[k])};
      if (norm > ly) {
        const double s = std::fabs(g[k] / w[k]);
        mass += s;
        const double off = std::fabs(w[k] * std::fabs(c.x[k]) - norm);
        if (s > kTol && off > xs * ly) return Err{violated("Linf subgradient support on the argmax set", off)};
      }
    }
    if (norm > ly && std::fabs(mass - 1.0) > 100.0 * kTol)
      return Err{violated("Linf subgradient mass sum |s| = 1", std::fabs(mass - 1.0))};
  }

  // The norm tests say nothing about the constraints; this call adds feasibility, multiplier signs
  // and complementary slackness.
  auto kkt = check_kkt(c.x, g, rows, wmax, c.lambda, c.mu);
  if (!kkt) return Err{std::move(kkt).error()};
  c.kkt = *kkt;
  c.objective = norm;
  return c;
}

}  // namespace vlx_analysis::reglage::optim
