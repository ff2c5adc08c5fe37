// The full Newton update, halved only on an inadmissible trial.
#include "analysis/corot/newton_step.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vlx_analysis::corot {

double energy_bound(double tol_energy_rel, double e0, double tol_energy_abs, const std::array<double, 2>& floor,
                    const std::array<double, 2>& du_abs_sum) {
  // Estimates the work that rounding alone can produce: floors of 1e-6 and 1e-7 with displacement
  // sums of 2 and 10 give 3e-6. A non-finite estimate is dropped so that it cannot lift the bound.
  const double rounding = floor[0] * du_abs_sum[0] + floor[1] * du_abs_sum[1];
  return std::max({tol_energy_rel * e0, tol_energy_abs, std::isfinite(rounding) ? rounding : 0.0});
}

bool switch_charts(const CorotSystem& sys, std::span<double> u_free) {
  constexpr double kPi = 3.141592653589793;
  constexpr double kSwitchMargin = 0.25;
  const vlx_assembly::DofMap& dofs = sys.dofs();
  bool any = false;
  for (size_t node = 0; 6 * node + 5 < sys.n_full(); ++node) {
    std::optional<size_t> eq[3];
    double th[3] = {0.0, 0.0, 0.0};
    for (int c = 0; c < 3; ++c) {
      if (auto e = dofs.equation(6 * node + 3 + c)) {
        eq[c] = *e;
        th[c] = u_free[*e];
      }
    }
    const double t = std::sqrt(th[0] * th[0] + th[1] * th[1] + th[2] * th[2]);
    // Past pi by a margin, so that a node that settles near pi does not
    // switch back and forth between the two charts from one step to the next.
    if (!(t > kPi + kSwitchMargin)) continue;
    // The factor is negative here and gives a vector of length 2 pi - t: for t = 3.5 it is about
    // -0.795 and the new length about 2.783. Components without an equation count as zero, and
    // scaling keeps them zero.
    const double f = 1.0 - 2.0 * kPi / t;
    for (int c = 0; c < 3; ++c)
      if (eq[c]) u_free[*eq[c]] = th[c] * f;
    any = true;
  }
  return any;
}

std::optional<NewtonTrial> newton_update(const CorotSystem& sys, std::span<const double> u, std::span<const double> du,
                                         std::span<const double> f, uint64_t max_backtracks, std::vector<double>& u_t,
                                         std::vector<double>& r_t, std::vector<double>& u_full,
                                         std::vector<double>& f_int) {
  const size_t n = u.size();
  double s = 1.0;
  // Tries the step factors 1, 0.5, 0.25 and so on, max_backtracks trials at most, so a count of
  // zero returns nullopt at once. A trial is accepted once every element evaluates and the
  // residual is finite; the residual need not have decreased. On success the work vectors hold the
  // accepted trial.
  for (uint64_t trial = 0; trial < max_backtracks; ++trial, s *= 0.5) {
    for (size_t e = 0; e < n; ++e) u_t[e] = u[e] + s * du[e];
    auto ev = sys.eval_all(u_t, u_full);
    if (!ev) continue;
    const ResidualNorms nr = sys.residual(*ev, f, f_int, r_t);
    if (!std::all_of(r_t.begin(), r_t.end(), [](double x) { return std::isfinite(x); })) continue;
    return NewtonTrial{std::move(ev).value(), s, nr};
  }
  return std::nullopt;
}

}  // namespace vlx_analysis::corot
