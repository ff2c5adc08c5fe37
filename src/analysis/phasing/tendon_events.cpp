// The tendon events after tensioning: a manual fraction of the deferred
// loss, de-tensioning, grouting and the release of the casting bench.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "analysis/phasing/tendon_relaxation.hpp"
#include "analysis/phasing/phasage_run.hpp"
#include "analysis/phasing/tendon_calls.hpp"
#include "analysis/phasing/tendon_loads.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Status;
using vlx_base::Unit;
using vlx_model::prestress::BenchState;
using vlx_text::format;

namespace {

bool on_bench(const LiveTendon& t) {
  return t.losses.pretension && t.losses.pretension->state == BenchState::OnBench;
}

// Whether the pre-tensioned strand of piece a on bar x runs on, through
// their node `node`, into piece b on another bar y: the node is the one the
// two bars share, neither piece has a free end there (no transfer at that
// end, or its free end some way beyond the node) and both pass the same
// point at it.
bool strand_runs_through(const LiveTendon& a, const TendonBar& x, const LiveTendon& b, const TendonBar& y,
                         int64_t node) {
  if (x.n1 == x.n2 || (y.n1 != node && y.n2 != node)) return false;
  if ((y.n1 == x.n1 || y.n1 == x.n2) && (y.n2 == x.n1 || y.n2 == x.n2)) return false;
  const double tol = AlongTol::of(std::max(x.tol, y.tol), x.length + y.length).tol;
  const auto free_at = [tol](const LiveTendon& t, const TendonBar& bar, int64_t at) {
    const auto& bond = *t.losses.pretension;
    const bool origin = at == bar.n1;
    const bool transfer = origin ? bond.origin_transfer : bond.extremity_transfer;
    return transfer && !((origin ? bond.origin_offset : bond.extremity_offset) > tol);
  };
  if (free_at(a, x, node) || free_at(b, y, node)) return false;
  const tendon_calls::Call ca{0, 0, &a.tendon, &a.losses, 0.0}, cb{0, 0, &b.tendon, &b.losses, 0.0};
  const auto pa = tendon_calls::strand_offset(ca, x, node), pb = tendon_calls::strand_offset(cb, y, node);
  for (int c = 0; c < 3; ++c)
    if (!(std::abs(pa[c] - pb[c]) <= tol)) return false;
  return true;
}

}  // namespace

std::vector<bool> PhasageRun::whole_tendons(const std::set<int64_t>& named,
                                           const std::function<bool(const LiveTendon&)>& takes) const {
  const auto& live = state_.live_tendons;
  const size_t n = live.size();
  std::vector<bool> whole(n, false);
  // A tendon drawn over several bars: its pieces are consecutive, each after
  // the first going on from the one before.
  for (size_t k = 0; k < n; ++k) {
    if (!named.count(live[k].tendon.bar) || whole[k] || !takes(live[k])) continue;
    size_t lo = k, hi = k;
    while (lo > 0 && live[lo].goes_on) --lo;
    while (hi + 1 < n && live[hi + 1].goes_on) ++hi;
    for (size_t j = lo; j <= hi; ++j) whole[j] = takes(live[j]);
  }
  // A pre-tensioned strand drawn bar by bar runs on through a node where
  // neither of two pieces that meet there places a free end, so that no
  // piece is left apart from the rest at a node where the strand has none.
  std::vector<std::optional<TendonBar>> bar_of(n);
  for (size_t k = 0; k < n; ++k)
    if (live[k].losses.pretension && takes(live[k])) bar_of[k] = tendon_bar(live[k].tendon.bar);
  std::vector<size_t> walk;
  for (size_t k = 0; k < n; ++k)
    if (whole[k] && bar_of[k]) walk.push_back(k);
  while (!walk.empty()) {
    const size_t k = walk.back();
    walk.pop_back();
    const TendonBar& x = *bar_of[k];
    for (const int64_t node : {x.n1, x.n2})
      for (size_t j = 0; j < n; ++j) {
        if (whole[j] || !bar_of[j]) continue;
        if (strand_runs_through(live[k], x, live[j], *bar_of[j], node)) {
          whole[j] = true;
          walk.push_back(j);
        }
      }
  }
  return whole;
}

Status<PhasingError> PhasageRun::prestress_losses(const events::PrestressLosses& e,
                                                  std::span<const TendonShare> shares) {
  return state_.tension(ctx_, e.tendons, shares);
}

Status<PhasingError> PhasageRun::prestress_loss_ratio(const events::PrestressLossRatio& e) {
  PhasingState& st = state_;
  auto reject = [](std::string text) {
    return Err{PhasingError::prestress_loss_ratio_rejected(PrestressLossRatioRejectKind{std::move(text)})};
  };
  if (!(std::isfinite(e.ratio) && e.ratio > 0.0 && e.ratio <= 1.0))
    return reject(format(
        "PrestressLossRatio: ratio {} is not a real fraction in (0, 1] (a manual deferred-loss fraction must be > 0 and <= 1)",
        e.ratio));
  if (e.bars.empty()) return reject("PrestressLossRatio names no bar (empty list)");
  for (int64_t b : e.bars) {
    const bool has = std::any_of(st.live_tendons.begin(), st.live_tendons.end(),
                                 [&](const LiveTendon& t) { return t.tendon.bar == b && t.losses.ap > 0.0; });
    if (!has)
      return reject(format(
          "PrestressLossRatio: bar {} carries no live loss-bearing tendon (Ap > 0) to apply a deferred-loss fraction to (tension a lossy tendon on it first)",
          b));
  }
  const std::set<int64_t> named(e.bars.begin(), e.bars.end());
  const std::vector<bool> reached = whole_tendons(named, [](const LiveTendon& t) { return t.losses.ap > 0.0; });
  const auto& law = ctx_.law();
  // Each piece's share first, from the state before the event.
  const size_t n = st.live_tendons.size();
  std::vector<std::optional<double>> share(n);
  std::vector<double> length(n, 0.0);
  for (size_t k = 0; k < n; ++k) {
    const LiveTendon& live = st.live_tendons[k];
    const auto& l = live.losses;
    if (!reached[k]) continue;
    auto it = ctx_.bar_pos().find(live.tendon.bar);
    if (it == ctx_.bar_pos().end()) continue;
    if (!st.active_bars.count(live.tendon.bar))
      return Err{PhasingError::tendon_on_deactivated_bar(live.tendon.bar, st.date)};
    const size_t pos = it->second;
    const double t1 = live.t0 + 36500.0;
    const bool mat = !law.material || *law.material == ctx_.model().bars[pos].material;
    // The concrete around the tendon ages from its bar's casting.
    const double sh = st.age_shift(live.tendon.bar, ctx_.t0_start());
    const double phi = mat ? law.creep_coefficient(aged(t1, sh), aged(live.t0, sh)) : 0.0;
    const double deps = mat ? law.shrinkage(aged(t1, sh)) - law.shrinkage(aged(live.t0, sh)) : 0.0;
    const double E = ctx_.bar_e()[pos];
    const auto rig = effective_rig(ctx_.model(), ctx_.index(), ctx_.bar_e(), ctx_.rigidities(), st.section_overrides, pos);
    const double sigma =
        tendon_level_stress_coupled(st.acc, pos, live.tendon, l.bonded, E, rig,
                                    varying_section(ctx_.model(), ctx_.index(), st.section_overrides, pos));
    const double ec = E / law.creep_strain_ratio();
    const double C = ec > 0.0 ? phi * (l.ep / ec) * -sigma : 0.0;
    share[k] = e.ratio * l.ap * (l.ep * deps + C + relaxation_final(l));
    length[k] = st.acc.bar_forces.length(pos);
  }
  // An unbonded post-tensioned tendon over several bars slides in its duct:
  // all its pieces take one share, the mean over its length, as a date's
  // loss takes the mean of the concrete's strain over the whole tendon.
  for (size_t lo = 0; lo < n;) {
    size_t hi = lo + 1;
    while (hi < n && st.live_tendons[hi].goes_on) ++hi;
    double sum = 0.0, along = 0.0;
    bool unbonded = hi - lo > 1;
    for (size_t k = lo; k < hi && unbonded; ++k) {
      const auto& l = st.live_tendons[k].losses;
      unbonded = !l.bonded && !l.pretension && share[k] && length[k] > 0.0;
      if (unbonded) sum += *share[k] * length[k], along += length[k];
    }
    if (unbonded && along > 0.0)
      for (size_t k = lo; k < hi; ++k) share[k] = sum / along;
    lo = hi;
  }
  std::vector<vlx_model::Load> loads;
  for (size_t k = 0; k < n; ++k) {
    if (!share[k] || *share[k] == 0.0) continue;
    LiveTendon& live = st.live_tendons[k];
    const double dp = *share[k];
    vlx_model::prestress::Tendon t = live.tendon;
    t.force = -dp;
    const size_t pos = ctx_.bar_pos().at(live.tendon.bar);
    auto set = tendon_full_load_set(ctx_, t, live.losses.pretension, st.acc.bar_forces.length(pos), {},
                                    st.view().hinges);
    if (!set) return Err{std::move(set).error()};
    for (auto& x : *set) loads.push_back(std::move(x));
    if (auto r = lose_tendon_force(live, k, dp, TendonForceCause::ManualLossFraction); !r) return r;
    if (dp > 0.0) live.manual_loss_credit += dp;
  }
  if (loads.empty()) return Unit{};
  auto inc = ctx_.solve_increment(st.view(), st.acc.u_full, std::move(loads));
  if (!inc) return Err{std::move(inc).error()};
  st.book(*inc, &PrestressLedgers::ledger_dp, "loss-ratio");
  return Unit{};
}

Status<PhasingError> PhasageRun::detension(const events::Detension& e) {
  PhasingState& st = state_;
  auto reject = [](std::string text) {
    return Err{PhasingError::detension_rejected(DetensionRejectKind{std::move(text)})};
  };
  if (e.bars.empty()) return reject("Detension names no bar (empty list)");
  for (int64_t b : e.bars) {
    const bool has = std::any_of(st.live_tendons.begin(), st.live_tendons.end(),
                                 [&](const LiveTendon& t) { return t.tendon.bar == b; });
    if (!has)
      return reject(format(
          "Detension: bar {} carries no live tendon to de-tension (tension one first, or it was already de-tensioned)",
          b));
  }
  const std::set<int64_t> named(e.bars.begin(), e.bars.end());
  const size_t n = st.live_tendons.size();
  const std::vector<bool> released = whole_tendons(named, [](const LiveTendon&) { return true; });
  std::vector<size_t> gone;
  std::vector<vlx_model::Load> loads;
  for (size_t k = 0; k < n; ++k) {
    const LiveTendon& live = st.live_tendons[k];
    if (!released[k]) continue;
    gone.push_back(k);
    auto it = ctx_.bar_pos().find(live.tendon.bar);
    if (it == ctx_.bar_pos().end()) continue;
    vlx_model::prestress::Tendon t = live.tendon;
    t.force = -live.tendon.force;
    std::vector<ForceKnot> removed = live.profile;
    for (auto& knot : removed) knot[1] = -knot[1];
    auto set = tendon_full_load_set(ctx_, t, live.losses.pretension, st.acc.bar_forces.length(it->second), removed,
                                    st.view().hinges);
    if (!set) return Err{std::move(set).error()};
    for (auto& x : *set) loads.push_back(std::move(x));
  }
  // A piece left after a removed one no longer goes on from the live tendon
  // that comes before it then.
  for (size_t k : gone)
    if (k + 1 < st.live_tendons.size()) st.live_tendons[k + 1].goes_on = false;
  for (auto k = gone.rbegin(); k != gone.rend(); ++k) {
    st.live_tendons.erase(st.live_tendons.begin() + static_cast<ptrdiff_t>(*k));
    if (st.hereditary && *k < st.hereditary->tendon_history.size())
      st.hereditary->tendon_history.erase(st.hereditary->tendon_history.begin() + static_cast<ptrdiff_t>(*k));
  }
  return solve_po_then_redistribute(std::move(loads), "detension");
}

Status<PhasingError> PhasageRun::grout(const events::Grout& e) {
  auto reject = [](std::string text) { return Err{PhasingError::grout_rejected(GroutRejectKind{std::move(text)})}; };
  if (e.bars.empty()) return reject("Grout names no bar (empty list)");
  // The grout fills the whole duct: every piece of a tendon drawn over
  // several bars, whichever of them is named.  Each named bar is checked
  // against the tendons as they stand before the event, so that naming
  // several bars of one tendon grouts it once.
  std::vector<bool> reached(state_.live_tendons.size(), false);
  for (int64_t b : e.bars) {
    const std::vector<bool> of_bar = whole_tendons({b}, [](const LiveTendon&) { return true; });
    bool any = false, unbonded = false;
    for (size_t k = 0; k < of_bar.size(); ++k)
      if (of_bar[k]) {
        any = true;
        unbonded = unbonded || !state_.live_tendons[k].losses.bonded;
        reached[k] = true;
      }
    if (!any) return reject(format("Grout: bar {} carries no live tendon to grout (tension it first)", b));
    if (!unbonded)
      return reject(format("Grout: every live tendon on bar {} is already bonded (double-grout: a tendon is grouted "
                           "whole, through whichever of its bars is named, and a tendon tensioned bonded is bonded "
                           "from the start)",
                           b));
  }
  for (size_t k = 0; k < state_.live_tendons.size(); ++k) {
    LiveTendon& t = state_.live_tendons[k];
    if (!reached[k] || t.losses.bonded) continue;
    t.losses.bonded = true;
    // Its creep history held the mean over its bar of the concrete's
    // stress at its level: bonded, each point where it reads its losses,
    // its middle among them, starts again from what its bar's history
    // holds there.
    if (state_.hereditary && k < state_.hereditary->tendon_history.size())
      state_.hereditary->tendon_history[k] = TendonHistory{};
  }
  return Unit{};
}

Status<PhasingError> PhasageRun::release_bench(const events::ReleaseBench& e) {
  PhasingState& st = state_;
  auto reject = [](std::string text) {
    return Err{PhasingError::release_bench_rejected(ReleaseBenchRejectKind{std::move(text)})};
  };
  if (e.bars.empty()) return reject("ReleaseBench names no bar (empty list)");
  for (int64_t b : e.bars) {
    const bool has = std::any_of(st.live_tendons.begin(), st.live_tendons.end(),
                                 [&](const LiveTendon& t) { return t.tendon.bar == b && on_bench(t); });
    if (!has)
      return reject(format(
          "ReleaseBench: bar {} carries no live on-bench pretensioned strand to release (tension a pretensioned strand on it first, or it was already released)",
          b));
  }
  const std::set<int64_t> named(e.bars.begin(), e.bars.end());
  const std::vector<bool> reached = whole_tendons(named, on_bench);
  std::vector<vlx_model::Load> loads;
  for (size_t k = 0; k < st.live_tendons.size(); ++k) {
    LiveTendon& live = st.live_tendons[k];
    if (!reached[k]) continue;
    live.losses.pretension->state = BenchState::Transferred;
    auto it = ctx_.bar_pos().find(live.tendon.bar);
    if (it == ctx_.bar_pos().end()) continue;
    auto set = tendon_full_load_set(ctx_, live.tendon, live.losses.pretension,
                                    st.acc.bar_forces.length(it->second), live.profile, st.view().hinges);
    if (!set) return Err{std::move(set).error()};
    for (auto& x : *set) loads.push_back(std::move(x));
  }
  return solve_po_then_redistribute(std::move(loads), "bench_release");
}

Status<PhasingError> PhasageRun::solve_po_then_redistribute(std::vector<vlx_model::Load> loads, const char* kind) {
  PhasingState& st = state_;
  const ActiveView view = st.view();
  const bool stamped = !loads.empty();
  auto inc = ctx_.solve_increment(view, st.acc.u_full, std::move(loads));
  if (!inc) return Err{std::move(inc).error()};
  statics::accumulate(st.acc, *inc);
  statics::accumulate(st.ledgers.ledger_po, *inc);
  if (stamped) st.regime_stamps.emplace_back(kind, st.regime);
  return apply_elastic_redistribution(ctx_, view, st.acc, st.ledgers.ledger_po, st.live_tendons, *inc,
                                      st.regime, st.regime_stamps);
}

}  // namespace vlx_analysis::phasing
