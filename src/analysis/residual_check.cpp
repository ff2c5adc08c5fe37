// Residual norms per kind of equation and the test on them.
#include "analysis/residual_check.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vlx_analysis {
namespace {

// Measures an out-of-balance vector separately for forces and for moments and judges it against a
// bound. equation_kinds labels the free equations, ResidualTally folds entries into maxima per
// label, and check_residual turns the finished norms into one verdict. relative_change applies the
// same split to the step between two iterates. NaN drops out of a maximum, so a separate flag
// carries it into the results.
constexpr double kMinNormal = std::numeric_limits<double>::min();

// Larger of m and |x|, a NaN x leaving m.
double max_abs(double m, double x) {
  const double a = std::fabs(x);
  return a > m ? a : m;
}

}  // namespace

ResidualCheck check_residual(const ResidualNorms& nr, double tol_rel, double tol_abs, bool with_floor,
                             std::array<double, 2> scale_min) {
  ResidualCheck out{true, 0.0, 0.0};
  double worst = -1.0;
  for (int kind = 0; kind < 2; ++kind) {
    const double scale = scale_min[kind] > nr.scale[kind] ? scale_min[kind] : nr.scale[kind];
    const double p = tol_rel * scale;
    // An infinite tol_rel on a zero scale gives NaN, and std::max would hand that NaN back, so
    // tol_abs takes over.
    const double tol = std::isnan(p) ? tol_abs : std::max(p, tol_abs);
    const double res = with_floor ? nr.resolved[kind] : nr.r_kind[kind];
    const bool pass = res <= tol;
    // The kind reported is the one that fails, or the one nearest its bound.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // A bound of 0 cannot be divided by: a positive residual then ranks as infinite, a zero one as
    // 0. A residual of 3 against a bound of 2 ranks 1.5.
    const double ratio = std::isnan(res) ? kInf : tol > 0.0 ? res / tol : res > 0.0 ? kInf : 0.0;
    if (ratio > worst) {
      worst = ratio;
      out.residual = res;
      out.tol = tol;
    }
    out.ok = out.ok && pass;
  }
  return out;
}

std::vector<unsigned char> equation_kinds(const vlx_assembly::DofMap& map) {
  std::vector<unsigned char> kinds(map.n_free, 0);
  // Six DOFs per node: full DOF 10 has remainder 4, so its equation is a moment.
  for (size_t i = 0; i < map.n_full(); ++i)
    if (const auto e = map.equation(i)) kinds[*e] = i % 6 >= 3 ? 1 : 0;
  return kinds;
}

void ResidualTally::add(int kind, double r, double floor, double scale) {
  const double a = std::fabs(r);
  if (std::isnan(a)) nan_ = true;
  n_.r_inf = max_abs(n_.r_inf, a);
  n_.r_kind[kind] = max_abs(n_.r_kind[kind], a);
  // An infinite floor would hide its entry from the resolved maximum, so it counts as 0.
  const double fl = std::isfinite(floor) ? floor : 0.0;
  n_.floor[kind] = max_abs(n_.floor[kind], fl);
  if (!(a <= fl)) n_.resolved[kind] = max_abs(n_.resolved[kind], a);
  n_.scale[kind] = max_abs(n_.scale[kind], scale);
}

ResidualNorms ResidualTally::norms() const {
  ResidualNorms out = n_;
  // A kind without entries has scale 0; raising it lets callers divide by it.
  for (double& s : out.scale)
    if (!(s >= kMinNormal)) s = kMinNormal;
  if (nan_) {
    const double q = std::numeric_limits<double>::quiet_NaN();
    out.r_inf = q;
    for (int kind = 0; kind < 2; ++kind) out.r_kind[kind] = out.resolved[kind] = q;
  }
  return out;
}

std::array<double, 2> relative_change(std::span<const double> u, std::span<const double> prev,
                                      std::span<const unsigned char> kinds) {
  std::array<double, 2> d{0.0, 0.0}, m{0.0, 0.0};
  bool nan = false;
  const size_t n = std::min({u.size(), prev.size(), kinds.size()});
  for (size_t i = 0; i < n; ++i) {
    const int k = kinds[i];
    const double c = u[i] - prev[i];
    if (std::isnan(c)) nan = true;
    d[k] = max_abs(d[k], c);
    m[k] = max_abs(m[k], u[i]);
  }
  std::array<double, 2> out;
  for (int k = 0; k < 2; ++k) out[k] = nan ? std::numeric_limits<double>::quiet_NaN() : d[k] / std::max(m[k], kMinNormal);
  return out;
}

}  // namespace vlx_analysis
