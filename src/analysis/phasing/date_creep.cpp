// A Date's creep kernels, sub-step by sub-step: the creep loads of
// "one_shot" (each bar under its current forces by the step of the creep
// coefficient counted from its casting) and of "kelvin_chain" (the window's
// step of every bar's Kelvin units), the solve of a hereditary sub-step with
// the creep of its own change, and the chain's rate form under second order.
// The volterra sums over the histories are in date_volterra.cpp.
#include <cmath>
#include <limits>
#include <utility>

#include "analysis/phasing/date_internals.hpp"
#include "analysis/phasing/gnl_increment.hpp"
#include "analysis/phasing/hinted_find.hpp"
#include "analysis/phasing/phasage_run.hpp"
#include "analysis/phasing/phi_memo.hpp"
#include "analysis/phasing/rounding_scale.hpp"
#include "analysis/phasing/tendon_loads.hpp"
#include "analysis/statics/case_arithmetic.hpp"
#include "base/panic.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Status;
using vlx_base::Unit;

// The creep of a kelvin_chain run under the second-order regime: the bank
// gives each bar's creep of the window in rate form, and the imposed strains
// are solved to second order about the accumulated state.  The caller moves
// the clock.
Status<PhasingError> date_rate_form(const PhasingCtx& ctx, PhasingState& st, const DateBars& date_bars,
                                     vlx_base::StopCheck& stop, double t, double clock, double dsh,
                                     double ratio, double event_date, bool& crept) {
  const auto& law = ctx.law();
  const auto& model = ctx.model();
  if (!st.hereditary) vlx_base::panic("hereditary kernel implies HereditaryState (PhasingState::new invariant)");
  HereditaryState& h = *st.hereditary;
  h.closed_stations = h.closed_stations || st.holds_second_order_forces();
  h.record_diffs(st.acc, clock);
  if (!h.bank) vlx_base::panic("KelvinChain kernel implies the rate bank (PhasingState::new)");
  const BarAges ages = bar_ages(date_bars, law, clock, t, dsh);
  if (auto r = chain_serves_records(ctx, st, st.acc, h, date_bars, event_date); !r) return r;
  const BankStep creep = h.bank->advance_window(*ctx.kernel().chain, h.records, h.point_changes, clock, t, &ages.shift,
                                                    &h.shape_changes, &h.flow_changes);
  h.forget_folded();
  std::vector<vlx_model::Load> loads;
  const statics::BarResults& bars = st.acc.bar_forces;
  for (size_t i = 0; i < bars.size() && i < creep.stations.size(); ++i) {
    if (!date_bars.creeping[i]) continue;
    const CreepRigidity rig = date_bar_rigidity(ctx, st, date_bars, i);
    add_creep_loads(bars.bar(i), bars.length(i), creep.stations[i], creep.points[i], rig, ratio, 1.0, ages.dsh[i],
                    loads, section_varies(model, ctx.index(), st.section_overrides, i), creep.shapes[i],
                    creep.flows[i]);
  }
  if (loads.empty()) return Unit{};
  auto inc = solve_increment_gnl(ctx, st.view(), st.acc, st.regime, std::move(loads), stop);
  if (!inc) return Err{std::move(inc).error()};
  statics::accumulate(st.acc, *inc);
  statics::accumulate(st.ledgers.ledger_g, *inc);
  crept = true;
  return Unit{};
}

Status<PhasingError> PhasageRun::date_creep_loads(DateSubstep& s, SubstepSums& sums,
                                                  std::vector<vlx_model::Load>& loads) {
  PhasingState& st = state_;
  const auto& law = ctx_.law();
  const auto& model = ctx_.model();
  const CreepKernel& kernel = ctx_.kernel();
  const double t = s.t, clock = s.clock, event_date = s.event_date, ratio = s.ratio;
  const DateBars& date_bars = s.bars;
  const BarAges& ages = s.ages;
  const statics::CaseResult& seen = s.seen(st);
  const auto& bars = seen.bar_forces;
  auto rig_of = [&](size_t i) { return date_bar_rigidity(ctx_, st, date_bars, i); };
  auto varies = [&](size_t i) { return section_varies(model, ctx_.index(), st.section_overrides, i); };
  auto creeps = [&](size_t i) { return date_bars.creeping[i] != 0; };
  const bool closed = st.holds_second_order_forces();
  if (kernel.kind == CreepKernel::Kind::OneShot) {
    // Per bar, the age of its activation where the law gives no finite
    // creep coefficient and the bar carries more than rounding (NaN: none).
    std::vector<std::pair<double, double>> undefined(bars.size(), {std::nan(""), 0.0});
    loads = bar_loads(bars.size(), 64, [&] {
      return [&, memo = StepMemo{}, cast = HintedFind(st.bar_t0)](size_t i, std::vector<vlx_model::Load>& out) mutable {
        if (!creeps(i)) return;
        auto it = cast.find(model.bars[i].id);
        const double t0b = it == cast.end() ? ctx_.t0_start() : it->second;
        const double sh = ages.shift[i];
        auto step = [&] {
          return law.creep_coefficient(aged(t, sh), aged(t0b, sh)) - law.creep_coefficient(aged(clock, sh), aged(t0b, sh));
        };
        // Without a given age the shift follows from the activation date alone.
        const double dphi = st.bar_age.count(model.bars[i].id) ? step() : memo.get(t0b, step);
        if (!std::isfinite(dphi)) {
          // What carries only the rounding of its solves has no creep.
          const BarActions a = bar_actions(seen, i, closed);
          if (rounding_actions(a.s, a.points.empty(), bar_action_scale(bars, i))) return;
          undefined[i] = {aged(t0b, sh), law.creep_coefficient(aged(t, sh), aged(t0b, sh))};
          return;
        }
        add_creep_loads(seen, i, rig_of(i), ratio, dphi, ages.dsh[i], out, varies(i), closed);
      };
    });
    for (size_t i = 0; i < undefined.size(); ++i)
      if (!std::isnan(undefined[i].first))
        return Err{law_gives_no_creep(law, kernel.kind, event_date, "bar", model.bars[i].id, undefined[i].first,
                                      undefined[i].second, date_bars.script_dates)};
  } else {
    if (!st.hereditary) vlx_base::panic("hereditary kernel implies HereditaryState (PhasingState::new invariant)");
    HereditaryState& h = *st.hereditary;
    h.closed_stations = h.closed_stations || closed;
    // The end of the sub-step before recorded the state, and nothing moved
    // it since unless losses were solved or a credit is held back.
    // Within a date, what the losses of the sub-step before changed joins
    // the half of that sub-step's change dated at its end (a volterra bar's
    // records read into the date's sums stay as they are).
    if (!(s.step > 0 && recorded_at_step_end_ && !s.ahead))
      h.record_diffs(seen, clock,
                     s.step == 0 ? nullptr : kernel.kind == CreepKernel::Kind::Volterra ? &sums.counted : &h.bank->folded);
    recorded_at_step_end_ = false;
    if (kernel.kind == CreepKernel::Kind::KelvinChain) {
      // The chain's units carry the history: the window's creep is their
      // step, whatever the number of records behind it.
      if (!h.bank) vlx_base::panic("KelvinChain kernel implies the rate bank (PhasingState::new)");
      if (auto r = chain_serves_records(ctx_, st, seen, h, date_bars, event_date); !r) return r;
      s.window_creep =
          h.bank->advance_window(*kernel.chain, h.records, h.point_changes, clock, t, &ages.shift, &h.shape_changes,
                                 &h.flow_changes);
      const BankStep& creep = s.window_creep;
      h.forget_folded();
      loads = bar_loads(bars.size(), 16, [&] {
        return [&](size_t i, std::vector<vlx_model::Load>& out) {
          if (!creeps(i) || i >= creep.stations.size()) return;
          add_creep_loads(bars.bar(i), bars.length(i), creep.stations[i], creep.points[i], rig_of(i), ratio, 1.0,
                          ages.dsh[i], out, varies(i), creep.shapes[i], creep.flows[i]);
        };
      });
    } else {
      if (auto r = volterra_creep_loads(s, sums, loads); !r) return r;
    }
  }
  return Unit{};
}

// The creep a hereditary kernel gives a sub-step [clock, t]: the change the
// step makes grows over it, and is dated half at its start and half at its
// end (the trapezoid in time of the creep integral), so it creeps within the
// step by half of phi(t, clock) of its concrete.  That own creep depends on
// the change itself: the step solves x = S(h) + S(C f x), S the elastic
// response to imposed strains, h the history's creep loads, f x the elastic
// strains of the change and C half of each bar's phi(t, clock).  For a
// self-equilibrated change of concrete all of one age S(f x) = -x, and the
// own part y = x - S(h) is -c / (1 + c) times the forces of S(h): the step
// takes that guess, about a mean of the bars' factors, and solves y from it
// once.  Explicit steps (the change creeping only from the next step, dated
// at its end) left under a law whose young creep is fast at every age
// (bhp1) answers that moved by 4 % with where the script's dates fell.
Status<PhasingError> PhasageRun::hereditary_step(std::vector<vlx_model::Load> loads, const DateBars& date_bars,
                                                 const std::vector<double>& distinct,
                                                 const std::vector<size_t>& index, double clock, double t,
                                                 const std::vector<size_t>& fixed, statics::CaseResult* ahead,
                                                 bool& crept) {
  PhasingState& st = state_;
  const auto& law = ctx_.law();
  const auto& model = ctx_.model();
  const CreepKernel& kernel = ctx_.kernel();
  const double ratio = law.creep_strain_ratio();
  const size_t nb = date_bars.creeping.size();
  // Half of phi(t, clock) per age shift; a concrete where the kernel gives no
  // finite creep there (or the chain does not follow the law) keeps the
  // change of its bars dated at the step's end, without own creep.
  std::vector<double> half(distinct.size(), std::nan(""));
  for (size_t q = 0; q < distinct.size(); ++q) {
    const double age = aged(clock, distinct[q]);
    if (!(t > clock)) continue;
    if (kernel.kind == CreepKernel::Kind::KelvinChain && !(age >= kernel.lowest_age && age <= kernel.highest_age))
      continue;
    half[q] = 0.5 * kernel_phi(kernel, law, aged(t, distinct[q]), age);
  }
  std::vector<double> own(nb, 0.0);
  std::vector<uint8_t> split(nb, 0);
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (size_t i : date_bars.active) {
    if (!date_bars.creeping[i]) continue;
    const double c = half[index[i]];
    if (!(std::isfinite(c) && c >= 0.0)) continue;
    split[i] = 1;
    own[i] = c;
    lo = std::min(lo, c);
    hi = std::max(hi, c);
  }
  if (!loads.empty()) {
    auto r = ahead ? ctx_.add_increment(st.view(), std::move(loads), {&st.acc, &st.ledgers.ledger_g, ahead})
                   : ctx_.add_increment(st.view(), std::move(loads), {&st.acc, &st.ledgers.ledger_g});
    if (!r) return r;
    crept = true;
    if (hi > 0.0) {
      // y = S(C f (S(h) + y)) from the first guess S(h) + y = S(h) / (1 + m),
      // exact for one age: the own creep loads of S(h) (each bar's change
      // since the record at the step's start) times own[i] / (1 + m), solved
      // once, m the bars' factors weighted by the strain energy of their
      // change (a bar that carries nothing of it, however young, does not
      // weigh).  Where the factors differ the guess is off by a share of
      // their spread, and y by that times the factors: on spans loaded at 2
      // and 730 days the pier moment at 100 years moves by up to 0.05 %
      // against the settled iteration.
      const statics::CaseResult& seen = ahead ? *ahead : st.acc;
      const HereditaryState& h = *st.hereditary;
      struct Change {
        StationActions ds{};
        PointParts dp;
        ShapeAmplitudes dw{};
        FlowParts df;
        double energy = 0.0;
        bool any = false;
      };
      std::vector<Change> change(nb);
      auto rig_of = [&](size_t i) { return date_bar_rigidity(ctx_, st, date_bars, i); };
      vlx_pool::parallel_for_chunked(nb, 64, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
          if (!split[i] || !(own[i] > 0.0)) continue;
          Change& c = change[i];
          c.any = h.change_since_record(seen, i, c.ds, c.dp, c.dw, &c.df);
          if (!c.any) continue;
          // Simpson's rule over the stations of N^2 / EA + My^2 / EIy + Mz^2 / EIz.
          const auto rig = rig_of(i).rig;
          double e = 0.0;
          for (size_t k = 0; k < 3; ++k)
            for (size_t a = 0; a < 3; ++a)
              if (rig[a] > 0.0) e += (k == 1 ? 4.0 : 1.0) * c.ds[3 * k + a] * c.ds[3 * k + a] / rig[a];
          c.energy = std::isfinite(e) ? e * seen.bar_forces.length(i) / 6.0 : 0.0;
        }
      });
      double num = 0.0, den = 0.0;
      for (size_t i = 0; i < nb; ++i) {
        num += own[i] * change[i].energy;
        den += change[i].energy;
      }
      const double m = den > 0.0 && std::isfinite(num / den) ? num / den : 0.5 * (lo + hi);
      const double w = 1.0 / (1.0 + m);
      std::vector<vlx_model::Load> mine = bar_loads(nb, 16, [&] {
        return [&](size_t i, std::vector<vlx_model::Load>& out) {
          const Change& c = change[i];
          if (!c.any) return;
          add_creep_loads(seen.bar_forces.bar(i), seen.bar_forces.length(i), c.ds, c.dp, rig_of(i), ratio,
                          own[i] * w, 0.0, out, section_varies(model, ctx_.index(), st.section_overrides, i), c.dw,
                          c.df);
        };
      });
      if (!mine.empty()) {
        auto r2 = ahead ? ctx_.add_increment(st.view(), std::move(mine), {&st.acc, &st.ledgers.ledger_g, ahead})
                        : ctx_.add_increment(st.view(), std::move(mine), {&st.acc, &st.ledgers.ledger_g});
        if (!r2) return r2;
      }
    }
  }
  st.hereditary->record_step(ahead ? *ahead : st.acc, clock, t, split, fixed);
  // What the next sub-step reads is the accumulated state itself when no
  // credit is held back.
  recorded_at_step_end_ = ahead == nullptr;
  return Unit{};
}

}  // namespace vlx_analysis::phasing
