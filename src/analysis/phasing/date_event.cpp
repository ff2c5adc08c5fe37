// The Date arm: creep of the active bars over the interval (one_shot or
// hereditary superposition, or the Kelvin bank's rate form under second
// order), shrinkage, deferred losses of the live tendons, and the clock moved
// last.  Here the dispatch: the guards, the sub-steps the interval is
// integrated through and, per sub-step, its creep then its losses (the
// kernels in date_creep.cpp and date_volterra.cpp, the losses in
// date_losses.cpp).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>

#include "analysis/phasing/date_internals.hpp"
#include "analysis/phasing/phasage_run.hpp"
#include "analysis/phasing/phi_memo.hpp"
#include "analysis/phasing/tendon_loads.hpp"
#include "analysis/phasing/tendon_relaxation.hpp"
#include "analysis/statics/case_arithmetic.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Status;
using vlx_base::Unit;

Status<PhasingError> PhasageRun::date(const events::Date& e) {
  PhasingState& st = state_;
  const auto& law = ctx_.law();
  const CreepKernel& kernel = ctx_.kernel();
  const double t = e.t, clock = st.date;
  // A date must be a finite day at or after the clock: a NaN or infinite
  // clock would poison every later law evaluation.
  if (!(std::isfinite(t) && t >= clock)) return Err{PhasingError::date_backward(t, clock)};
  if (!st.active_cables.empty())
    return Err{PhasingError::cable_event_rejected(CablePhaseRejectKind{vlx_text::format(
        "Date({}) with ACTIVE cable elements: the cable-creep coupling of the interval is not implemented — advance the clock before activating cables, or keep the cable stages date-free",
        t)})};
  // Under a non-linear regime only the Kelvin chain's rate form creeps: the
  // other paths superpose linear increments.
  const bool rate_form = st.regime == AnalysisRegime::SecondOrder && kernel.kind == CreepKernel::Kind::KelvinChain;
  if (st.regime != AnalysisRegime::Linear && !rate_form)
    return Err{PhasingError::regime(regime_event_under("Date", st.regime))};
  // The rate form creeps the bars only: a live tendon that relaxes over the
  // interval would keep its force.  (Tendons that lose by elastic shortening,
  // creep or shrinkage cannot be live under it: the switch refuses them.)
  if (rate_form)
    for (const LiveTendon& live : st.live_tendons) {
      const auto& l = live.losses;
      if (0.0 >= l.ap || !l.relaxation) continue;
      const double r = relaxation_rho(l, 24.0 * (t - live.t0)) - relaxation_rho(l, 24.0 * (clock - live.t0));
      if (!(r == 0.0))
        return Err{PhasingError::regime(
            regime_date_relaxation(t, st.regime, live.tendon.bar, static_cast<int>(*l.relaxation)))};
    }
  ++date_times_.dates;
  if (st.hereditary && st.hereditary->changed_since_date) {
    // What changed since the last Date creeps from the clock on.
    st.hereditary->event_dates.push_back(clock);
    st.hereditary->changed_since_date = false;
  }

  // The interval is integrated through sub-steps that each move the creep
  // coefficient of every loading date in play by a bounded amount, so the
  // answer does not depend on how many dates the script writes.
  PhiMemo memo(kernel, law);
  DateBars bars = date_bars(ctx_, st);
  bars.script_dates = std::max(script_dates_, date_times_.dates);
  SubstepPlan plan =
      creep_substeps(clock, t, loading_dates(), [&](double a, double tau) { return memo.value(a, tau); });
  if (plan.shortfall) return Err{substeps_run_out(ctx_.model(), bars, t, *plan.shortfall)};
  const std::vector<double> ends = std::move(plan.ends);
  date_times_.substeps += ends.size();
  // A volterra history keeps every record, and each sub-step adds at most
  // one to a bar (the first up to three: what changed since the last date,
  // and the halves of its own change): room for them is made once, to the
  // size, so the lists hold no doubling slack (they are the run's memory).
  if (kernel.kind == CreepKernel::Kind::Volterra && st.hereditary)
    for (size_t i : bars.active) {
      auto& r = st.hereditary->records[i];
      if (r.capacity() < r.size() + ends.size() + 2) r.reserve(r.size() + ends.size() + 2);
    }
  SubstepSums sums;
  bool crept = false, lost = false;
  for (size_t k = 0; k < ends.size(); ++k) {
    if (k > 0 && stop_->requested()) return Err{AnalysisError::interrupted()};
    auto r = rate_form ? date_rate_form(ctx_, st, bars, *stop_, ends[k], st.date, law.shrinkage(ends[k]) - st.shr_prev,
                                        law.creep_strain_ratio(), t, crept)
                       : date_step(ends, k, t, bars, memo, sums, crept, lost);
    if (!r) return r;
    st.date = ends[k];
    st.shr_prev = law.shrinkage(ends[k]);
  }
  if (crept) {
    st.regime_stamps.emplace_back("date-creep", st.regime);
    if (rate_form)
      st.ledgers.invalidate(vlx_text::format(
          "Date creep solved under the {} regime at date {} (weighting the ledgers by origin holds for "
          "linearly solved increments only; the raw ledgers stay readable and their sum still "
          "reproduces the master state)",
          regime_word(st.regime), t));
  }
  if (lost) st.regime_stamps.emplace_back("date-losses", st.regime);
  return Unit{};
}

std::vector<LoadingDate> PhasageRun::loading_dates() const {
  const PhasingState& st = state_;
  std::vector<LoadingDate> taus;
  // Per age shift of the active bars, the earliest activation among them.
  std::map<double, double> since;
  for (int64_t id : st.active_bars) {
    auto it = st.bar_t0.find(id);
    const double cast = it == st.bar_t0.end() ? ctx_.t0_start() : it->second;
    const double sh = st.age_shift(id, ctx_.t0_start());
    auto [s, fresh] = since.emplace(sh, cast);
    if (!fresh) s->second = std::min(s->second, cast);
    taus.push_back({cast, sh});
  }
  // The force changes of other events creep in every bar, each at its own
  // age; an event before a concrete was in place changed nothing in it, and
  // read at that concrete's age it would be a load on concrete not yet cast
  // (a negative age, where a law's creep is not defined or a Kelvin chain
  // gives its youngest row's).
  if (st.hereditary)
    for (double d : st.hereditary->event_dates) {
      if (since.empty()) taus.push_back({d, 0.0});
      for (const auto& [sh, first] : since)
        if (!(d < first)) taus.push_back({d, sh});
    }
  for (const LiveTendon& live : st.live_tendons) {
    auto it = ctx_.bar_pos().find(live.tendon.bar);
    const double sh = it == ctx_.bar_pos().end() ? 0.0 : st.age_shift(live.tendon.bar, ctx_.t0_start());
    taus.push_back({live.t0, sh});
  }
  // The Kelvin chain creeps nothing the run reads from a loading age it does
  // not follow the law at: a force change there is refused at the date's
  // first sub-step, with the ages it serves and the way out, and what is left
  // there is the rounding of the solves, which has no creep.  Its chain
  // coefficient there (the youngest row's, steep, under some laws) does not
  // cut the date's sub-steps.
  const CreepKernel& kernel = ctx_.kernel();
  if (kernel.kind == CreepKernel::Kind::KelvinChain)
    std::erase_if(taus, [&](const LoadingDate& k) {
      const double age = aged(k.tau, k.shift);
      return !(age >= kernel.lowest_age && age <= kernel.highest_age);
    });
  return taus;
}

Status<PhasingError> PhasageRun::date_step(const std::vector<double>& ends, size_t step, double event_date,
                                           const DateBars& date_bars, PhiMemo& memo, SubstepSums& sums, bool& crept,
                                           bool& lost) {
  const double t = ends[step];
  PhasingState& st = state_;
  const auto& law = ctx_.law();
  const CreepKernel& kernel = ctx_.kernel();
  const double clock = st.date;

  using Clock = std::chrono::steady_clock;
  auto lap = [](Clock::time_point& since) {
    const auto now = Clock::now();
    const double s = std::chrono::duration<double>(now - since).count();
    since = now;
    return s;
  };
  auto mark = Clock::now();

  const double dsh = law.shrinkage(t) - st.shr_prev;
  DateSubstep s{ends, step, t, clock, event_date, dsh, law.creep_strain_ratio(), date_bars,
                bar_ages(date_bars, law, clock, t, dsh), std::nullopt, {}};

  // A deferred loss applied ahead by a manual fraction is not yet due: the
  // interval creeps, and the losses accrue, on the state without the part of
  // it still credited, which ends where the Date alone would.
  std::optional<statics::CaseResult>& ahead = s.ahead;
  {
    std::vector<vlx_model::Load> credited;
    for (const LiveTendon& live : st.live_tendons) {
      if (!(live.manual_loss_credit > 0.0)) continue;
      auto it = ctx_.bar_pos().find(live.tendon.bar);
      if (it == ctx_.bar_pos().end() || !st.active_bars.count(live.tendon.bar)) continue;
      vlx_model::prestress::Tendon tl = live.tendon;
      tl.force = live.manual_loss_credit;
      auto set = tendon_full_load_set(ctx_, tl, live.losses.pretension, st.acc.bar_forces.length(it->second), {},
                                      st.view().hinges);
      if (!set) return Err{std::move(set).error()};
      for (auto& x : *set) credited.push_back(std::move(x));
    }
    if (!credited.empty()) {
      auto back = ctx_.solve_increment(st.view(), st.acc.u_full, std::move(credited));
      if (!back) return Err{std::move(back).error()};
      ahead = st.acc;
      statics::accumulate(*ahead, *back);
    }
  }

  std::vector<vlx_model::Load> loads;
  if (auto r = date_creep_loads(s, sums, loads); !r) return r;

  date_times_.creep_loads += lap(mark);

  if (kernel.kind == CreepKernel::Kind::OneShot) {
    if (!loads.empty()) {
      // Nothing reads the increment itself: it goes straight into acc and S(G).
      auto r = ahead ? ctx_.add_increment(st.view(), std::move(loads), {&st.acc, &st.ledgers.ledger_g, &*ahead})
                     : ctx_.add_increment(st.view(), std::move(loads), {&st.acc, &st.ledgers.ledger_g});
      if (!r) return r;
      crept = true;
    }
  } else {
    if (auto r = hereditary_step(std::move(loads), date_bars, s.ages.distinct, s.ages.index, clock, t,
                                 kernel.kind == CreepKernel::Kind::Volterra ? sums.counted
                                                                            : st.hereditary->bank->folded,
                                 ahead ? &*ahead : nullptr, crept);
        !r)
      return r;
  }
  date_times_.creep_solve += lap(mark);
  if (auto r = date_losses(s, memo, lost); !r) return r;
  date_times_.losses += lap(mark);
  return Unit{};
}

}  // namespace vlx_analysis::phasing
