// Per-kind convergence of a P-Delta fixed point above the rounding floor.
#include "analysis/second_order/fixed_point_check.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "analysis/statics/static_pipeline.hpp"
#include "solver/reusable_ldlt.hpp"

namespace vlx_analysis::second_order {
namespace {

// max |x_i| over the equations of each kind, NaN entries skipped.
std::array<double, 2> kind_max(std::span<const double> x, std::span<const unsigned char> kinds) {
  std::array<double, 2> m{0.0, 0.0};
  for (size_t i = 0; i < kinds.size() && i < x.size(); ++i) {
    const double a = std::fabs(x[i]);
    if (a > m[kinds[i]]) m[kinds[i]] = a;
  }
  return m;
}

}  // namespace

FixedPointCheck::FixedPointCheck(const vlx_assembly::DofMap& map, double tol_rel_du, double tol_rel_res)
    : kinds_(equation_kinds(map)), tol_du_(tol_rel_du), tol_res_(tol_rel_res) {
  // The work vectors have one slot per free equation and are reused by every pass; f, u and prev
  // must follow the same numbering.
  const size_t n = map.n_free;
  ku_.resize(n);
  gu_.resize(n);
  aku_.resize(n);
  agu_.resize(n);
  aru_.resize(n);
  floor_.resize(n);
}

// Passes must be judged in the order they are solved, on one object per fixed point:
// last_at_floor_ carries over from the previous call and is not reset here.
PassMeasure FixedPointCheck::judge(const vlx_solver::CscMatrix& k, const vlx_solver::CscMatrix& g,
                                   std::span<const double> f, std::span<const double> u,
                                   std::span<const double> prev, const vlx_solver::ReusableLdlt& tangent,
                                   const vlx_solver::CscMatrix* g_rounding) {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  statics::sparse_matvec(k, u, ku_);
  statics::sparse_matvec(g, u, gu_);
  // The signed products form the residual, the absolute ones its floor. Terms of 1e9 and -1e9
  // cancel to 0 in the first but count 2e9 in the second, a floor of about 3.6e-6.
  statics::sparse_abs_matvec(k, u, aku_);
  statics::sparse_abs_matvec(g, u, agu_);
  if (g_rounding)
    statics::sparse_abs_matvec(*g_rounding, u, aru_);
  else
    std::fill(aru_.begin(), aru_.end(), 0.0);
  ResidualTally tally;
  for (size_t e = 0; e < kinds_.size(); ++e) {
    const double r = f[e] - ku_[e] + gu_[e];
    // aru_ is already an amount of rounding, so it is added outside the ulps factor.
    const double floor = kRoundingUlps * eps * (std::fabs(f[e]) + aku_[e] + agu_[e]) + aru_[e];
    floor_[e] = floor;
    const double scale = std::max({std::fabs(f[e]), std::fabs(ku_[e]), std::fabs(gu_[e])});
    tally.add(kinds_[e], r, floor, scale);
  }
  const ResidualNorms norms = tally.norms();
  const ResidualCheck check = check_residual(norms, tol_res_, 0.0, true);
  const auto du = relative_change(u, prev, kinds_);
  // The resolution of u per kind: the tangent's response to the floors,
  // relative to u (NaN or none leaves the tolerance to decide).
  tangent.solve_in_place(floor_);
  // The solve has overwritten the floors in floor_ with the displacements they cause.
  const std::array<double, 2> reach = kind_max(floor_, kinds_), size = kind_max(u, kinds_);
  bool moved_within = true;
  for (int kind = 0; kind < 2; ++kind) {
    const double resolution = size[kind] > 0.0 ? reach[kind] / size[kind] : 0.0;
    // The looser bound applies: with a resolution of 1e-6 and a tolerance of 1e-8, a change of
    // 5e-7 passes. A NaN change fails.
    moved_within = moved_within && du[kind] <= (resolution > tol_du_ ? resolution : tol_du_);
  }

  PassMeasure out;
  // std::max(0.1, NaN) returns 0.1, so a sum is used to let the NaN show.
  out.rel_du = std::isnan(du[0]) || std::isnan(du[1]) ? du[0] + du[1] : std::max(du[0], du[1]);
  for (int kind = 0; kind < 2; ++kind) {
    const double rel = norms.resolved[kind] / norms.scale[kind];
    out.rel_res = std::isnan(rel) || std::isnan(out.rel_res) ? rel + out.rel_res : std::max(out.rel_res, rel);
  }
  const bool at_floor = norms.resolved[0] == 0.0 && norms.resolved[1] == 0.0;
  // last_at_floor_ still describes the previous pass here, so it must be updated after this line.
  // An unmoved u converges even when the residual check fails.
  out.converged = (check.ok && (moved_within || last_at_floor_)) || out.rel_du == 0.0;
  last_at_floor_ = at_floor;
  return out;
}

}  // namespace vlx_analysis::second_order
