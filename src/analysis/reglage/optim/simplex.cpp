// Standard-form encoding and the two-phase tableau simplex.
#include "analysis/reglage/optim/simplex.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vlx_analysis::reglage::optim {

using vlx_base::Err;
using vlx_base::Result;

namespace {

constexpr double kPivotTol = 1e-11;

// Appends one row over the columns x+, x-, t and slacks. Negating a row flips its slack as well:
// with n = 1, -x <= -2 is first [-1, 1, 1] with right side -2 and is stored as [1, -1, -1] with
// right side 2. The slack then cannot serve as a starting basic variable, which is why the tableau
// adds artificial columns.
void push_row(StandardLp& lp, const LinRow& row, size_t n, size_t cols, double t_coef, std::optional<size_t> slack) {
  std::vector<double> r(cols, 0.0);
  for (size_t j = 0; j < n && j < row.coefficients.size(); ++j) {
    r[j] = row.coefficients[j];
    r[n + j] = -row.coefficients[j];
  }
  if (t_coef != 0.0) r[2 * n] = t_coef;
  if (slack) r[*slack] = 1.0;
  double rhs = row.rhs;
  const bool neg = rhs < 0.0;
  if (neg) {
    for (double& v : r) v = -v;
    rhs = -rhs;
  }
  lp.rows.push_back(std::move(r));
  lp.rhs.push_back(rhs);
  lp.labels.push_back(row.label);
  lp.negated.push_back(neg);
}

// Dense tableau of nc_ structural columns, m_ artificial columns and the right side last.
// basis_[r] names the column that is basic in row r; pivot() keeps that column a unit vector. The
// artificial columns start as the identity and are carried through each pivot, so they hold the
// inverse of the basis matrix, from which simplex() reads the duals.
class Tableau {
 public:
  Tableau(const StandardLp& lp) : m_(lp.rows.size()), nc_(lp.cost.size()), width_(nc_ + m_ + 1) {
    t_.assign(m_, std::vector<double>(width_, 0.0));
    basis_.resize(m_);
    for (size_t r = 0; r < m_; ++r) {
      std::copy(lp.rows[r].begin(), lp.rows[r].end(), t_[r].begin());
      t_[r][nc_ + r] = 1.0;
      t_[r][width_ - 1] = lp.rhs[r];
      basis_[r] = nc_ + r;
    }
  }

  double rhs(size_t r) const { return t_[r][width_ - 1]; }
  double at(size_t r, size_t j) const { return t_[r][j]; }
  size_t basic(size_t r) const { return basis_[r]; }
  size_t rows() const { return m_; }
  size_t structural() const { return nc_; }
  size_t columns() const { return nc_ + m_; }

  void pivot(size_t p, size_t j) {
    auto& rp = t_[p];
    const double d = rp[j];
    for (double& v : rp) v /= d;
    for (size_t r = 0; r < m_; ++r) {
      if (r == p) continue;
      // Copied by value, because the loop below overwrites t_[r][j] while the factor is still
      // needed.
      const double e = t_[r][j];
      if (e == 0.0) continue;  // NaN counts as non-zero
      auto& rr = t_[r];
      for (size_t c = 0; c < width_; ++c) rr[c] -= e * rp[c];
    }
    basis_[p] = j;
  }

  // Runs one phase with column costs `cost` (one per tableau column); only
  // columns below `enter_limit` may enter.
  Result<vlx_base::Unit, OptimError> run(const std::vector<double>& cost, size_t enter_limit, const char* phase) {
    const uint64_t cap = 100 * static_cast<uint64_t>(m_ + columns()) + 200;
    std::vector<bool> is_basic(columns(), false);
    for (uint64_t it = 0; it < cap; ++it) {
      std::fill(is_basic.begin(), is_basic.end(), false);
      for (size_t r = 0; r < m_; ++r) is_basic[basis_[r]] = true;
      std::optional<size_t> enter;
      for (size_t j = 0; j < enter_limit; ++j) {
        if (is_basic[j]) continue;
        // The reduced cost is worked out afresh from the tableau, with no stored cost row to
        // update, so the second phase can start on other costs without preparation. The first
        // column with a negative value enters, not the steepest one.
        double rc = cost[j];
        for (size_t r = 0; r < m_; ++r) rc -= cost[basis_[r]] * t_[r][j];
        if (rc < -kPivotTol) {
          enter = j;
          break;
        }
      }
      if (!enter) return vlx_base::Unit{};
      const size_t j = *enter;
      std::optional<size_t> leave;
      double best = 0.0;
      for (size_t r = 0; r < m_; ++r) {
        const double e = t_[r][j];
        if (!(e > kPivotTol)) continue;
        const double ratio = rhs(r) / e;
        if (!leave) {
          leave = r;
          best = ratio;
          continue;
        }
        const double slack = kPivotTol * (1.0 + std::fabs(best));
        // Near-equal ratios go to the row whose basic column has the lowest index. Together with
        // the lowest-index entering column this is Bland's rule, which prevents cycling on
        // degenerate steps where the ratio is 0.
        if (ratio < best - slack || (ratio <= best + slack && basis_[r] < basis_[*leave])) {
          leave = r;
          best = ratio;
        }
      }
      if (!leave) return Err{OptimError::pivot_cap("simplex: unbounded direction (encoding invariant broken)", it)};
      pivot(*leave, j);
    }
    return Err{OptimError::pivot_cap(phase, cap)};
  }

 private:
  size_t m_, nc_, width_;
  std::vector<std::vector<double>> t_;
  std::vector<size_t> basis_;
};

void add_once(std::vector<ConstraintRef>& out, const ConstraintRef& c) {
  if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
}

}  // namespace

StandardLp encode_lp(size_t n, const std::vector<LinRow>& equalities, const std::vector<LinRow>& inequalities,
                     LpKind kind, const std::vector<double>& weights) {
  const bool linf = kind == LpKind::Linf;
  const size_t n_ineq = inequalities.size() + (linf ? 2 * n : 0);
  // For Linf with n = 2 and 3 inequality rows, t is column 4, the slacks start at 5 and there are
  // 3 + 4 of them, so 12 columns in all.
  const size_t first_slack = 2 * n + (linf ? 1 : 0);
  const size_t cols = first_slack + n_ineq;
  StandardLp lp;
  size_t slack = first_slack;
  for (const auto& row : equalities) push_row(lp, row, n, cols, 0.0, std::nullopt);
  for (const auto& row : inequalities) push_row(lp, row, n, cols, 0.0, slack++);
  if (linf) {
    for (size_t k = 0; k < n; ++k) {
      LinRow up{{ConstraintRef::Kind::UnknownUpper, k}, std::vector<double>(n, 0.0), 0.0};
      up.coefficients[k] = weights[k];
      push_row(lp, up, n, cols, -1.0, slack++);
      LinRow lo{{ConstraintRef::Kind::UnknownLower, k}, std::vector<double>(n, 0.0), 0.0};
      lo.coefficients[k] = -weights[k];
      push_row(lp, lo, n, cols, -1.0, slack++);
    }
  }
  lp.cost.assign(cols, 0.0);
  if (kind == LpKind::L1) {
    // The columns of x+ and x- are opposite, so a basis cannot hold both; at most one part is
    // non-zero and the cost equals the weight times |x_k|.
    for (size_t k = 0; k < n; ++k) lp.cost[k] = lp.cost[n + k] = weights[k];
  } else if (linf) {
    lp.cost[2 * n] = 1.0;
  }
  return lp;
}

Result<LpSolution, OptimError> simplex(const StandardLp& lp) {
  Tableau tab(lp);
  const size_t m = tab.rows(), nc = tab.structural();
  // Starting at 1 keeps the tolerance from vanishing for small right sides; a largest entry of 500
  // gives 5e-7.
  double rhs_max = 1.0;
  for (double b : lp.rhs) rhs_max = std::max(rhs_max, std::fabs(b));
  const double tol = 1e-9 * rhs_max;

  std::vector<double> cost(nc + m, 0.0);
  // Phase 1 minimises the sum of the artificials, which can reach 0 only if the rows have a
  // solution with z >= 0.
  for (size_t r = 0; r < m; ++r) cost[nc + r] = 1.0;
  if (auto ph = tab.run(cost, nc + m, "simplex phase 1"); !ph) return Err{std::move(ph).error()};

  double infeas = 0.0;
  for (size_t r = 0; r < m; ++r)
    if (tab.basic(r) >= nc) infeas += tab.rhs(r);
  if (infeas > tol) {
    std::vector<ConstraintRef> offending;
    for (size_t r = 0; r < m; ++r)
      if (tab.basic(r) >= nc && tab.rhs(r) > tol) add_once(offending, lp.labels[r]);
    // The sum can exceed tol while no single artificial does, as with two of 6e-10 against 1e-9;
    // all labels are then reported.
    if (offending.empty())
      for (size_t r = 0; r < m; ++r) add_once(offending, lp.labels[r]);
    return Err{OptimError::infeasible(std::move(offending))};
  }

  // Artificials still basic sit at about 0 but could grow again in phase 2, so they are swapped
  // for a structural column. The pivot may be negative here because the right side is about 0. A
  // row without a usable entry depends on the others and keeps its artificial.
  for (size_t r = 0; r < m; ++r) {
    if (tab.basic(r) < nc) continue;
    for (size_t j = 0; j < nc; ++j) {
      if (std::fabs(tab.at(r, j)) > kPivotTol) {
        tab.pivot(r, j);
        break;
      }
    }
  }

  std::fill(cost.begin(), cost.end(), 0.0);
  std::copy(lp.cost.begin(), lp.cost.end(), cost.begin());
  // The limit nc bars artificial columns from entering again.
  if (auto ph = tab.run(cost, nc, "simplex phase 2"); !ph) return Err{std::move(ph).error()};

  LpSolution s;
  s.z.assign(nc, 0.0);
  for (size_t r = 0; r < m; ++r)
    if (tab.basic(r) < nc) s.z[tab.basic(r)] = tab.rhs(r);
  s.duals.assign(m, 0.0);
  for (size_t i = 0; i < m; ++i) {
    double d = 0.0;
    // Basic costs times the inverse basis matrix. The signs belong to the rows as stored, so a row
    // marked in lp.negated has its dual reversed against the source row.
    for (size_t r = 0; r < m; ++r) d += cost[tab.basic(r)] * tab.at(r, nc + i);
    s.duals[i] = d;
  }
  for (size_t j = 0; j < nc; ++j) s.objective += lp.cost[j] * s.z[j];
  return s;
}

}  // namespace vlx_analysis::reglage::optim
