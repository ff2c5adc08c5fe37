// Kelvin-chain fit and evaluation.
#include "model/hereditary.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "text/format.hpp"

namespace vlx_model::hereditary {

// Fits a creep law by sums of a_i (1 - exp(-d / tau_i)), with one row of coefficients per loading
// age, and evaluates the result in two ways. phi reads the sum directly for a single load. A
// KelvinState carries the same sum through a stress history with two numbers per tau, so past
// stresses need not be kept: state() starts it at zero, add_stress raises the targets with a row
// such as coeffs_at returns, and advance lets the partial strains follow. Times are in days
// throughout.
KelvinFitOptions KelvinFitOptions::defaults() {
  KelvinFitOptions o;
  o.ages = {1, 3, 7, 14, 28, 56, 112, 224, 448, 896, 1792, 3650};
  // Two taus per decade, from 0.01 to 100000 days.
  for (int k = 0; k <= 14; ++k) o.taus.push_back(std::pow(10.0, k / 2.0 - 2.0));
  const double span = std::log(30000.0 / 0.01);
  const double first = std::log(0.01);
  // 64 durations evenly spaced in the logarithm, each about 1.27 times the one before, so short
  // and long times weigh alike in the fit.
  for (int k = 0; k <= 63; ++k) o.durations.push_back(std::exp(static_cast<double>(k) * span / 63.0 + first));
  return o;
}

KelvinFitOptions KelvinFitOptions::wide() {
  KelvinFitOptions o = defaults();
  std::vector<double> ages;
  // Counting k down keeps the ages ascending, as check_grid demands: from 2^-10 to about 0.71 day,
  // below the first default age of 1.
  for (int k = 20; k >= 1; --k) ages.push_back(std::pow(2.0, -k / 2.0));
  ages.insert(ages.end(), o.ages.begin(), o.ages.end());
  // Goes on past the last default age, up to 3650 * 32 = 116800 days.
  for (int k = 1; k <= 10; ++k) ages.push_back(3650.0 * std::pow(2.0, k / 2.0));
  o.ages = std::move(ages);
  return o;
}

namespace {

// Grid checks, in order: every entry finite, non-empty and strictly
// ascending, first entry positive (hence all).
std::optional<HereditaryError> check_grid(const char* name, const std::vector<double>& g) {
  if (g.empty()) return HereditaryError{HereditaryError::BadGrid{name}};
  // Finiteness comes before order: a NaN fails the comparison below too and would be reported as a
  // bad grid.
  for (double v : g)
    if (!std::isfinite(v)) return HereditaryError{HereditaryError::NonFinite{name, v}};
  // Equal neighbours are refused as well; two equal ages would give coeffs_at a zero logarithmic
  // width to divide by.
  for (std::size_t k = 1; k < g.size(); ++k)
    if (!(g[k - 1] < g[k])) return HereditaryError{HereditaryError::BadGrid{name}};
  if (!(g[0] > 0.0)) return HereditaryError{HereditaryError::NonPositive{name, g[0]}};
  return std::nullopt;
}

}  // namespace

vlx_base::Result<KelvinChain, HereditaryError> KelvinChain::fit(
    const creep::TimeDependentConcrete& law, const KelvinFitOptions& options) {
  if (auto d = creep::parameter_defect(law)) return vlx_base::Err{HereditaryError{HereditaryError::BadLaw{*d}}};
  if (auto e = check_grid("ages", options.ages)) return vlx_base::Err{*e};
  if (auto e = check_grid("taus", options.taus)) return vlx_base::Err{*e};
  if (auto e = check_grid("durations", options.durations)) return vlx_base::Err{*e};

  const std::size_t n = options.taus.size();
  // One row per duration and one column per tau. The loading age does not enter, so one matrix
  // serves the fits at all ages.
  std::vector<std::vector<double>> basis(options.durations.size(), std::vector<double>(n));
  for (std::size_t j = 0; j < options.durations.size(); ++j)
    for (std::size_t i = 0; i < n; ++i)
      basis[j][i] = 1.0 - std::exp(-options.durations[j] / options.taus[i]);

  KelvinChain chain;
  chain.taus = options.taus;
  chain.ages = options.ages;
  for (double t0 : options.ages) {
    std::vector<double> b(options.durations.size());
    for (std::size_t j = 0; j < b.size(); ++j) {
      double t = t0 + options.durations[j];
      b[j] = law.creep_coefficient(t, t0);
      // A law that breaks down (NaN, overflow) would otherwise come back as
      // a chain of NaN coefficients that looks like a successful fit.
      if (!std::isfinite(b[j]))
        return vlx_base::Err{HereditaryError{HereditaryError::NonFinite{
            vlx_text::format("creep coefficient phi({}, {})", t, t0), b[j]}}};
    }
    VLX_TRY(row, nnls_active_set(basis, b, n));
    // Rows follow the order of ages; coeffs_at pairs the two by index.
    chain.coeffs.push_back(std::move(row));
  }
  return chain;
}

vlx_base::Result<KelvinChain, HereditaryError> KelvinChain::fit_default(
    const creep::TimeDependentConcrete& law) {
  return fit(law, KelvinFitOptions::defaults());
}

vlx_base::Result<std::vector<double>, HereditaryError> KelvinChain::coeffs_at(double t0) const {
  // A NaN age matches no bracket of the age grid.
  if (!std::isfinite(t0))
    return vlx_base::Err{HereditaryError{HereditaryError::NonFinite{"loading age t0", t0}}};
  if (ages.empty() || coeffs.empty()) return std::vector<double>{};
  const std::size_t m = std::min(ages.size(), coeffs.size());
  // Outside the age grid the end row is held, not extrapolated.
  if (t0 <= ages.front()) return coeffs.front();
  if (t0 >= ages[m - 1]) return coeffs[m - 1];
  // The two returns above leave t0 strictly inside the grid, so c runs from 1 to m - 1 and both
  // neighbours exist.
  std::size_t c = static_cast<std::size_t>(std::upper_bound(ages.begin(), ages.begin() + m, t0) -
                                           ages.begin());
  std::size_t lo = c - 1;
  std::size_t hi = c;
  // Linear in log age: t0 = 10 between 7 and 14 gives w = ln(10/7) / ln 2, about 0.51.
  double w = (std::log(t0) - std::log(ages[lo])) / (std::log(ages[hi]) - std::log(ages[lo]));
  const std::vector<double>& rl = coeffs[lo];
  const std::vector<double>& rh = coeffs[hi];
  std::vector<double> out(std::min(rl.size(), rh.size()));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = rl[i] + (rh[i] - rl[i]) * w;
  return out;
}

vlx_base::Result<double, HereditaryError> KelvinChain::phi(double t, double t0) const {
  if (!std::isfinite(t))
    return vlx_base::Err{HereditaryError{HereditaryError::NonFinite{"observation age t", t}}};
  if (!std::isfinite(t0))
    return vlx_base::Err{HereditaryError{HereditaryError::NonFinite{"loading age t0", t0}}};
  // A load not yet applied, or applied at this instant, has produced no creep.
  if (t0 >= t) return 0.0;
  VLX_TRY(a, coeffs_at(t0));
  double d = t - t0;
  double sum = 0.0;
  std::size_t k = std::min(a.size(), taus.size());
  for (std::size_t i = 0; i < k; ++i) sum += a[i] * (1.0 - std::exp(-d / taus[i]));
  return sum;
}

KelvinState KelvinChain::state() const {
  return KelvinState{taus, std::vector<double>(taus.size(), 0.0),
                     std::vector<double>(taus.size(), 0.0)};
}

void KelvinState::advance(double dt) {
  if (dt <= 0.0) return;  // a NaN step goes through and shows as NaN creep
  const std::size_t m = std::min({taus.size(), partial.size(), targets.size()});
  // Exact for targets constant over the step, so splitting a step changes nothing beyond rounding.
  // From partial 0 and target 1, dt = tau gives 1 - exp(-1), about 0.63.
  for (std::size_t i = 0; i < m; ++i) partial[i] = targets[i] + (partial[i] - targets[i]) * std::exp(-dt / taus[i]);
}

// Only the targets move, so creep does not jump with the stress; it follows in the next advance.
// One unit stress, then advance(d), reproduces phi for that row.
void KelvinState::add_stress(std::span<const double> coeffs, double dsigma) {
  const std::size_t m = std::min(coeffs.size(), targets.size());
  for (std::size_t i = 0; i < m; ++i) targets[i] += coeffs[i] * dsigma;
}

double KelvinState::creep() const {
  double sum = 0.0;
  for (double e : partial) sum += e;
  return sum;
}

}  // namespace vlx_model::hereditary
