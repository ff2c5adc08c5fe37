#include "analysis/phasing/creep_substeps.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vlx_analysis::phasing {

SubstepPlan creep_substeps(double from, double to, std::vector<double> taus,
                           const std::function<double(double t, double tau)>& phi) {
  std::vector<LoadingDate> dates;
  dates.reserve(taus.size());
  for (double tau : taus) dates.push_back({tau, 0.0});
  return creep_substeps(from, to, std::move(dates), phi);
}

SubstepPlan creep_substeps(double from, double to, std::vector<LoadingDate> keys,
                           const std::function<double(double t, double tau)>& phi_at_age) {
  if (!(to > from)) return {{to}, std::nullopt};
  std::sort(keys.begin(), keys.end(), [](const LoadingDate& a, const LoadingDate& b) {
    return a.tau < b.tau || (a.tau == b.tau && a.shift < b.shift);
  });
  keys.erase(std::unique(keys.begin(), keys.end(),
                         [](const LoadingDate& a, const LoadingDate& b) { return a.tau == b.tau && a.shift == b.shift; }),
             keys.end());
  std::vector<LoadingDate>& taus = keys;
  auto phi = [&](double t, const LoadingDate& k) { return phi_at_age(aged(t, k.shift), aged(k.tau, k.shift)); };
  // The oldest loading in play, settled or not: where every one has settled
  // the steps still grow with the time since it, as the changes each step
  // makes creep young from within it.
  double oldest = to;
  for (const LoadingDate& k : taus)
    if (k.tau < to) oldest = std::min(oldest, k.tau);
  std::erase_if(taus, [&](const LoadingDate& k) {
    return !(k.tau < to) || !(phi(to, k) - phi(from, k) > kMaxCreepStep);
  });
  if (taus.empty() && !(oldest < from)) return {{to}, std::nullopt};

  // A step is halved until it satisfies the bound; the next one starts at
  // twice the accepted length, so the lengths follow the geometric growth of
  // the time since loading.  A creep coefficient that jumps (more than the
  // bound over an instant, as one that turns infinite does) is crossed by a
  // step of 1e-12 of the interval (a few units in the last place of `to` at
  // least, so that every step moves) rather than chased.  The creep of a young
  // load rises that steeply only over such an instant: within a millionth of
  // a 10,000-day interval the coefficient of a load at age 0 still moved by
  // 0.1 (ec2) to 1.1 (ceb90) a step, and how a script cut its dates moved
  // the answer.
  const double ulp = std::nextafter(std::abs(to), std::numeric_limits<double>::infinity()) - std::abs(to);
  const double h_min = std::max(1e-12 * (to - from), 8.0 * ulp);
  // phi at the step's start, per loading date: what the accepted trial of
  // the step before evaluated at its end (every date, unless it crossed a
  // jump and broke off early, when the rest are evaluated then).
  std::vector<double> ends;
  std::vector<double> at_s(taus.size()), at_next(taus.size());
  for (size_t k = 0; k < taus.size(); ++k) at_s[k] = phi(from, taus[k]);
  double s = from, h = to - from;
  if (!taus.empty()) {
    oldest = to;
    for (const LoadingDate& k : taus) oldest = std::min(oldest, k.tau);
  }
  while (s < to && ends.size() < kMaxSubsteps) {
    double next = to;
    size_t seen = 0;
    if (s > oldest) h = std::min(h, kMaxGrowth * (s - oldest));
    for (;;) {
      next = h >= to - s ? to : s + h;
      double worst = 0.0;
      seen = 0;
      for (size_t k = 0; k < taus.size() && worst <= kMaxCreepStep; ++k, ++seen) {
        at_next[k] = phi(next, taus[k]);
        const double d = at_next[k] - at_s[k];
        worst = std::isnan(d) ? worst : std::max(worst, d);
      }
      if (worst <= kMaxCreepStep || h <= h_min) break;
      h *= 0.5;
    }
    for (size_t k = seen; k < taus.size(); ++k) at_next[k] = phi(next, taus[k]);
    std::swap(at_s, at_next);
    ends.push_back(next);
    s = next;
    h *= 2.0;
  }
  if (!ends.empty() && ends.back() == to) return {std::move(ends), std::nullopt};
  // The sub-steps ran out short of `to`: the rest is one more step only when
  // no creep coefficient moves over it by more than the bound; otherwise the
  // plan names the one that moves most (a NaN change is none, as above).
  SubstepShortfall worst{};
  for (const LoadingDate& k : taus) {
    const double d = phi(to, k) - phi(s, k);
    if (d > kMaxCreepStep && d > worst.rest) worst = {k, s, d, phi(to, k)};
  }
  if (!(worst.rest > 0.0)) {
    ends.push_back(to);
    return {std::move(ends), std::nullopt};
  }
  return {std::move(ends), worst};
}

}  // namespace vlx_analysis::phasing
