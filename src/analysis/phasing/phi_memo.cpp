/*
 * Memoises creep coefficients and Kelvin chain rows for a kernel and a law that are held by
 * reference and must outlive the memo. Lookups go through bit-pattern keys; a miss loads the
 * chain's row first if one is needed, then evaluates the kernel. Only get() stores the
 * coefficient, while value() can still add a row.
 */
#include "analysis/phasing/phi_memo.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "analysis/phasing/creep_kernel.hpp"
#include "base/panic.hpp"

namespace vlx_analysis::phasing {

namespace {
// Keys compare bits, not numbers: 0.0 and -0.0 are separate entries, and dates differing in the
// last bit do not share one.
std::pair<uint64_t, uint64_t> key(double t, double tau) {
  return {std::bit_cast<uint64_t>(t), std::bit_cast<uint64_t>(tau)};
}
}  // namespace

const std::vector<double>& PhiMemo::row(double tau) {
  const uint64_t k = std::bit_cast<uint64_t>(tau);
  auto it = rows_.find(k);
  if (it != rows_.end()) return it->second;
  auto a = kernel_.chain->coeffs_at(tau);
  if (!a) vlx_base::panic("kelvin_chain: a date the chain refuses: " + a.error().message());
  // The returned reference survives later insertions, since unordered_map rehashing does not move
  // its elements.
  return rows_.emplace(k, std::move(*a)).first->second;
}

double PhiMemo::evaluate(double t, double tau) const {
  switch (kernel_.kind) {
    case CreepKernel::Kind::OneShot: return law_.creep_coefficient(t, tau);
    case CreepKernel::Kind::Volterra: return kernel_phi(kernel_, law_, t, tau);
    case CreepKernel::Kind::KelvinChain: {
      // kernel_phi's sum, with the row read once per loading date.
      if (!(t > tau)) return 0.0;
      const std::vector<double>& a = rows_.at(std::bit_cast<uint64_t>(tau));
      const size_t n = std::min(a.size(), kernel_.chain->taus.size());
      double s = 0.0;
      for (size_t j = 0; j < n; ++j) s += a[j] * (1.0 - std::exp(-(t - tau) / kernel_.chain->taus[j]));
      return s;
    }
  }
  vlx_base::panic("unknown creep kernel");
}

double PhiMemo::value(double t, double tau) {
  if (kernel_.kind == CreepKernel::Kind::KelvinChain && t > tau) row(tau);
  return evaluate(t, tau);
}

double PhiMemo::get(double t, double tau) {
  const auto k = key(t, tau);
  auto it = values_.find(k);
  if (it != values_.end()) return it->second;
  // Must precede evaluate(), whose rows_.at() throws on an absent row; for t <= tau it returns 0
  // without reading one.
  if (kernel_.kind == CreepKernel::Kind::KelvinChain && t > tau) row(tau);
  const double v = evaluate(t, tau);
  values_.emplace(k, v);
  return v;
}

}  // namespace vlx_analysis::phasing
