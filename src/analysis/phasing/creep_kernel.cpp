// The Kelvin chain of a phasing run and the loading ages it serves.
#include "analysis/phasing/creep_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "base/panic.hpp"

namespace vlx_analysis::phasing {

namespace hd = vlx_model::hereditary;
using vlx_model::creep::TimeDependentConcrete;

namespace {

// How far the chain's creep coefficient may stray from the law's, as a
// share of the largest the law reaches over the sampled durations: at every
// fitted age and halfway (in ln(age)) between neighbours.  The default ages
// stay well within it wherever the law bends smoothly with the loading age
// (a few tenths of a per cent); where it bends sharply (the age adjustment
// of a slow cement between 1 and 3 days, say) rows are added in between, and
// where even that fails (a law the series cannot fit) the ages stop.
constexpr double kFollowShare = 0.05;
// Neighbours closer than this ratio are not split further.
constexpr double kNarrowest = 1.01;

using Row = std::vector<double>;

// Every third fitted duration and the longest: where the chain's creep is
// compared with the law's.
std::vector<double> sampled(const std::vector<double>& durations) {
  std::vector<double> out;
  for (size_t j = 0; j < durations.size(); j += 3) out.push_back(durations[j]);
  if (!durations.empty() && out.back() != durations.back()) out.push_back(durations.back());
  return out;
}

// Whether a chain on `ages` with `rows` follows the law for a load applied
// at t0, over the sampled durations.
bool follows(const hd::KelvinFitOptions& grid, std::vector<double> ages, std::vector<Row> rows,
             const TimeDependentConcrete& law, double t0, const std::vector<double>& durations) {
  hd::KelvinChain chain;
  chain.taus = grid.taus;
  chain.ages = std::move(ages);
  chain.coeffs = std::move(rows);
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

// The row of one loading age, fitted alone (the same bits as in a fit of
// several ages), if the law and the fit serve it and the chain follows the
// law there.
std::optional<Row> row_at(const hd::KelvinFitOptions& grid, const TimeDependentConcrete& law, double age,
                          const std::vector<double>& at) {
  auto one = hd::KelvinChain::fit(law, hd::KelvinFitOptions{{age}, grid.taus, grid.durations});
  if (!one) return std::nullopt;
  Row r = one->coeffs.front();
  if (!follows(grid, {age}, {r}, law, age, at)) return std::nullopt;
  return r;
}

// The rows to put between ages a < b so that the chain follows the law
// halfway between every two neighbours, in ascending order, appended to
// `out`; false when an interval narrower than kNarrowest still misses.
bool fill_between(const hd::KelvinFitOptions& grid, const TimeDependentConcrete& law, const std::vector<double>& at,
                  double a, const Row& ra, double b, const Row& rb, std::vector<std::pair<double, Row>>& out) {
  const double m = std::sqrt(a * b);
  if (follows(grid, {a, b}, {ra, rb}, law, m, at)) return true;
  if (!(b > kNarrowest * a)) return false;
  auto rm = row_at(grid, law, m, at);
  if (!rm || !fill_between(grid, law, at, a, ra, m, *rm, out)) return false;
  out.emplace_back(m, *rm);
  return fill_between(grid, law, at, m, *rm, b, rb, out);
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

vlx_base::Result<CreepKernel, hd::HereditaryError> CreepKernel::kelvin_chain_for(const TimeDependentConcrete& law) {
  auto fitted = hd::KelvinChain::fit_default(law);
  if (!fitted) return vlx_base::Err{std::move(fitted).error()};
  const hd::KelvinFitOptions grid = hd::KelvinFitOptions::wide();
  const std::vector<double> at = sampled(grid.durations);
  // The rows of the grid's ages: the default fit's at its own ages (a run
  // at 1 to 3650 days reads them as that fit gives them), each other age
  // fitted alone; none where the chain misses the law at that age.
  auto row_of = [&](double age) -> std::optional<Row> {
    const auto& d = fitted->ages;
    auto it = std::find(d.begin(), d.end(), age);
    if (it == d.end()) return row_at(grid, law, age, at);
    const Row& r = fitted->coeffs[static_cast<size_t>(it - d.begin())];
    if (!follows(grid, {age}, {r}, law, age, at)) return std::nullopt;
    return r;
  };
  // From 28 days outwards each side stops at the first age, or the first
  // stretch between two ages, the chain cannot serve: the ages served are
  // one interval.
  constexpr double kStart = 28.0;
  auto start = row_of(kStart);
  if (!start) return vlx_base::Err{hd::HereditaryError{hd::HereditaryError::Unfollowed{kStart, kFollowShare}}};
  std::vector<std::pair<double, Row>> rows{{kStart, *start}};
  for (auto a = grid.ages.rbegin(); a != grid.ages.rend(); ++a) {
    if (!(*a < kStart)) continue;
    auto r = row_of(*a);
    std::vector<std::pair<double, Row>> between;
    if (!r || !fill_between(grid, law, at, *a, *r, rows.front().first, rows.front().second, between)) break;
    between.insert(between.begin(), {*a, *r});
    rows.insert(rows.begin(), between.begin(), between.end());
  }
  for (double a : grid.ages) {
    if (!(a > kStart)) continue;
    auto r = row_of(a);
    std::vector<std::pair<double, Row>> between;
    if (!r || !fill_between(grid, law, at, rows.back().first, rows.back().second, a, *r, between)) break;
    rows.insert(rows.end(), between.begin(), between.end());
    rows.emplace_back(a, *r);
  }
  hd::KelvinChain chain;
  chain.taus = grid.taus;
  for (auto& [age, r] : rows) {
    chain.ages.push_back(age);
    chain.coeffs.push_back(std::move(r));
  }
  CreepKernel k = kelvin_chain(std::move(chain));
  // Below its youngest fitted age the chain gives that age's row: right
  // down to a load at age 0 when the law's creep is the same there.
  if (k.lowest_age == grid.ages.front() &&
      follows(grid, {k.chain->ages.front()}, {k.chain->coeffs.front()}, law, 0.0, at))
    k.lowest_age = 0.0;
  return k;
}

double kernel_phi(const CreepKernel& kernel, const vlx_model::creep::TimeDependentConcrete& law, double t,
                  double tau) {
  switch (kernel.kind) {
    case CreepKernel::Kind::Volterra: return law.creep_coefficient(t, tau);
    case CreepKernel::Kind::KelvinChain: {
      if (!(t > tau)) return 0.0;
      auto a = kernel.chain->coeffs_at(tau);
      if (!a) vlx_base::panic("kelvin_chain: a date the chain refuses: " + a.error().message());
      const size_t n = std::min(a->size(), kernel.chain->taus.size());
      double s = 0.0;
      for (size_t j = 0; j < n; ++j) s += (*a)[j] * (1.0 - std::exp(-(t - tau) / kernel.chain->taus[j]));
      return s;
    }
    case CreepKernel::Kind::OneShot: break;
  }
  vlx_base::panic("internal error: entered unreachable code: kernel_phi is only reachable from the hereditary Date arm");
}

}  // namespace vlx_analysis::phasing
