// A live tendon's force lowered by a loss, at one place or along its bar,
// with the loads of the change.
#include "analysis/phasing/tendon_force_change.hpp"

#include <algorithm>

#include "analysis/phasing/tendon_flow.hpp"
#include "analysis/phasing/tendon_loads.hpp"
#include "base/panic.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Status;
using vlx_model::Load;
using vlx_model::prestress::Tendon;

vlx_base::Status<PhasingError> lose_tendon_force(LiveTendon& live, size_t index, double loss, TendonForceCause cause) {
  const double before = live.tendon.force;
  const double after = before - loss;
  const auto& l = live.losses;
  const double strength = l.fpk > 0.0 && l.ap > 0.0 ? l.fpk * l.ap : 0.0;
  const bool none_left = !(after > 0.0);
  // Only a force the change takes beyond the steel's strength is the
  // event's: one already above it was tensioned so.
  if (none_left || (strength > 0.0 && after > strength && !(before > strength)))
    return Err{PhasingError::tendon_force_rejected(TendonForceRejectKind{
        live.tendon.bar, index, live.t0, before, after, none_left ? 0.0 : strength, cause})};
  live.tendon.force = after;
  return vlx_base::Unit{};
}

namespace {

// Lowers a live tendon's force by `mid` at the bar's middle and by `mid` +
// extra(xi) elsewhere, extra linear between the knots `xs` (ascending).
template <class Extra>
Status<PhasingError> lose_tendon_along(const PhasingCtx& ctx, LiveTendon& live, size_t index, double mid,
                                       const Extra& extra, std::vector<double> xs, double length,
                                       TendonForceCause cause, std::vector<Load>& loads,
                                       std::span<const PhaseHinge> hinges) {
  KnotCursor cursor{live.profile};
  const auto before = [&](double xi) {
    const auto& pr = live.profile;
    if (pr.empty()) return 0.0;
    if (xi <= pr.front()[0]) return pr.front()[1];
    if (xi >= pr.back()[0]) return pr.back()[1];
    const size_t i = cursor.after(xi);
    const ForceKnot &a = pr[i - 1], &b = pr[i];
    return a[1] + (b[1] - a[1]) * (xi - a[0]) / (b[0] - a[0]);
  };
  const auto own = static_cast<std::ptrdiff_t>(xs.size());
  for (const auto& k : live.profile) xs.push_back(k[0]);
  // Both come ascending as a rule: merged, not sorted.
  if (std::is_sorted(xs.begin(), xs.begin() + own) && std::is_sorted(xs.begin() + own, xs.end()))
    std::inplace_merge(xs.begin(), xs.begin() + own, xs.end());
  else
    std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  const double strength = live.losses.fpk > 0.0 && live.losses.ap > 0.0 ? live.losses.fpk * live.losses.ap : 0.0;
  std::vector<ForceKnot> after, change;
  after.reserve(xs.size());
  change.reserve(xs.size());
  for (double xi : xs) {
    after.push_back({xi, before(xi) - extra(xi)});
    change.push_back({xi, -extra(xi)});
    const double left = live.tendon.force - mid + after.back()[1];
    const double here = live.tendon.force + before(xi);
    // Nowhere along the bar may the change leave no prestress, or take the
    // steel beyond its strength (one already above it was tensioned so).
    if (!(left > 0.0) || (strength > 0.0 && left > strength && !(here > strength)))
      return Err{PhasingError::tendon_force_rejected(TendonForceRejectKind{
          live.tendon.bar, index, live.t0, here, left, left > 0.0 ? strength : 0.0, cause})};
  }
  Tendon t = live.tendon;
  t.force = -mid;
  auto set = tendon_full_load_set(ctx, t, live.losses.pretension, length, change, hinges);
  if (!set) return Err{std::move(set).error()};
  if (auto r = lose_tendon_force(live, index, mid, cause); !r) return r;
  live.profile = std::move(after);
  for (auto& l : *set) loads.push_back(std::move(l));
  return vlx_base::Unit{};
}

}  // namespace

Status<PhasingError> lose_tendon_force_along(const PhasingCtx& ctx, LiveTendon& live, size_t index,
                                             const std::array<double, 3>& loss, double length, TendonForceCause cause,
                                             std::vector<Load>& loads, std::span<const PhaseHinge> hinges) {
  const double mid = loss[1];
  // The loss beyond the middle's, linear over each half of the bar.
  const auto extra = [&](double xi) {
    return xi <= 0.5 ? (loss[0] - mid) * (1.0 - 2.0 * xi) : (loss[2] - mid) * (2.0 * xi - 1.0);
  };
  return lose_tendon_along(ctx, live, index, mid, extra, {0.0, 0.5, 1.0}, length, cause, loads, hinges);
}

Status<PhasingError> lose_tendon_force_along(const PhasingCtx& ctx, LiveTendon& live, size_t index,
                                             std::span<const ForceKnot> loss, double length, TendonForceCause cause,
                                             std::vector<Load>& loads, std::span<const PhaseHinge> hinges) {
  if (loss.size() < 2) vlx_base::panic("a loss along a bar has its two ends at least");
  // The loss at the middle, the knots' own where one lies there.
  KnotCursor cursor{loss};
  const auto at = [&](double xi) {
    if (xi <= loss.front()[0]) return loss.front()[1];
    if (xi >= loss.back()[0]) return loss.back()[1];
    const size_t i = cursor.after(xi);
    const ForceKnot &a = loss[i - 1], &b = loss[i];
    return a[0] == xi ? a[1] : a[1] + (b[1] - a[1]) * (xi - a[0]) / (b[0] - a[0]);
  };
  const double mid = at(0.5);
  const auto extra = [&](double xi) { return at(xi) - mid; };
  std::vector<double> xs;
  xs.reserve(loss.size() + 1 + live.profile.size());
  for (const auto& k : loss) xs.push_back(k[0]);
  if (!std::binary_search(xs.begin(), xs.end(), 0.5)) xs.insert(std::upper_bound(xs.begin(), xs.end(), 0.5), 0.5);
  return lose_tendon_along(ctx, live, index, mid, extra, std::move(xs), length, cause, loads, hinges);
}

}  // namespace vlx_analysis::phasing
