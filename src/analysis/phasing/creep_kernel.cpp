// The Kelvin chain of a phasing run and the loading ages it serves.
#include "analysis/phasing/creep_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vlx_analysis::phasing {

namespace hd = vlx_model::hereditary;

namespace {

// How far the chain's creep coefficient may stray from the law's, as a
// share of the largest the law reaches over the sampled durations, at an
// age the run's chain is carried on to.  Well above what the chain misses
// where the law is smooth in the loading age (a few tenths of a per cent),
// well below where interpolating it stops meaning anything.
constexpr double kFollowShare = 0.05;

// Every third fitted duration and the longest: where the chain's creep is
// compared with the law's.
std::vector<double> sampled(const std::vector<double>& durations) {
  std::vector<double> out;
  for (size_t j = 0; j < durations.size(); j += 3) out.push_back(durations[j]);
  if (!durations.empty() && out.back() != durations.back()) out.push_back(durations.back());
  return out;
}

// Whether the chain follows the law for a load applied at t0.
bool follows(const hd::KelvinChain& chain, const vlx_model::creep::TimeDependentConcrete& law, double t0,
             const std::vector<double>& durations) {
  double worst = 0.0, reach = 0.0;
  for (double d : durations) {
    const double exact = law.creep_coefficient(t0 + d, t0);
    auto fitted = chain.phi(t0 + d, t0);
    if (!fitted || !std::isfinite(exact) || !std::isfinite(*fitted)) return false;
    worst = std::max(worst, std::abs(*fitted - exact));
    reach = std::max(reach, std::abs(exact));
  }
  return worst <= kFollowShare * reach;
}

// The chain with one more fitted age on one side, if the law and the fit
// serve it and the chain still follows the law at it and halfway to its
// neighbour.
bool carry_on(hd::KelvinChain& chain, const vlx_model::creep::TimeDependentConcrete& law,
              const hd::KelvinFitOptions& grid, double age, bool below) {
  hd::KelvinFitOptions one{{age}, grid.taus, grid.durations};
  auto row = hd::KelvinChain::fit(law, one);
  if (!row) return false;
  hd::KelvinChain next = chain;
  if (below) {
    next.ages.insert(next.ages.begin(), age);
    next.coeffs.insert(next.coeffs.begin(), row->coeffs.front());
  } else {
    next.ages.push_back(age);
    next.coeffs.push_back(row->coeffs.front());
  }
  const double neighbour = below ? next.ages[1] : next.ages[next.ages.size() - 2];
  const std::vector<double> at = sampled(grid.durations);
  if (!follows(next, law, age, at) || !follows(next, law, std::sqrt(age * neighbour), at)) return false;
  chain = std::move(next);
  return true;
}

}  // namespace

CreepKernel CreepKernel::kelvin_chain(hd::KelvinChain c) {
  CreepKernel k{Kind::KelvinChain, std::move(c)};
  if (!k.chain->ages.empty()) {
    k.lowest_age = k.chain->ages.front();
    k.highest_age = k.chain->ages.back();
  }
  return k;
}

vlx_base::Result<CreepKernel, hd::HereditaryError> CreepKernel::kelvin_chain_for(
    const vlx_model::creep::TimeDependentConcrete& law) {
  auto fitted = hd::KelvinChain::fit_default(law);
  if (!fitted) return vlx_base::Err{std::move(fitted).error()};
  hd::KelvinChain chain = std::move(fitted).value();
  const hd::KelvinFitOptions grid = hd::KelvinFitOptions::wide();
  const double first = chain.ages.front(), last = chain.ages.back();
  // Each side grows from the default ages outwards and stops at the first
  // age the chain cannot serve, so the ages served are one interval.
  for (auto a = grid.ages.rbegin(); a != grid.ages.rend(); ++a)
    if (*a < first && !carry_on(chain, law, grid, *a, true)) break;
  for (double a : grid.ages)
    if (a > last && !carry_on(chain, law, grid, a, false)) break;
  CreepKernel k = kelvin_chain(std::move(chain));
  // Below its lowest fitted age the chain gives that age's row: right down
  // to a load at age 0 when the law hardly depends on the age there.
  if (k.lowest_age == grid.ages.front() && follows(*k.chain, law, 0.0, sampled(grid.durations))) k.lowest_age = 0.0;
  return k;
}

}  // namespace vlx_analysis::phasing
