// The deferred losses of a Date's sub-step: every live tendon loses by
// shrinkage, by the creep of the concrete at its level under the sub-step's
// kernel and by relaxation, along its bar where it is bonded; the losses
// unload the concrete, whose elastic recovery is solved with them pass after
// pass.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>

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

namespace {

// The creep of one window [clock, t] of a tendon's concrete-stress history
// under the Kelvin chain: its new steps folded into the chain's units (a step
// dated before the clock enters with the creep it has had since), then every
// unit moved by its exact exponential update.  Returns the sum over the units
// of their change, the steps' creep over the window.
// `decay`: each unit's exp(-(t - clock) / tau), the same for every history.
double kelvin_tendon_window(TendonHistory& th, const vlx_model::hereditary::KelvinChain& chain, PhiMemo& memo,
                            double clock, double shift, const std::vector<double>& decay) {
  const size_t nu = chain.taus.size();
  if (th.unit_state.size() != nu) {
    th.unit_state.assign(nu, 0.0);
    th.unit_target.assign(nu, 0.0);
  }
  for (const auto& [d, step] : th.steps) {
    const std::vector<double>& a = memo.row(aged(d, shift));
    const size_t na = std::min(a.size(), nu);
    for (size_t j = 0; j < na; ++j) {
      th.unit_target[j] += a[j] * step;
      if (clock > d) th.unit_state[j] += a[j] * step * (1.0 - std::exp(-(clock - d) / chain.taus[j]));
    }
  }
  th.steps.clear();
  double sum = 0.0;
  for (size_t j = 0; j < nu; ++j) {
    const double m = decay[j];
    const double s2 = (th.unit_state[j] - th.unit_target[j]) * m + th.unit_target[j];
    sum += s2 - th.unit_state[j];
    th.unit_state[j] = s2;
  }
  return sum;
}

}  // namespace

Status<PhasingError> PhasageRun::date_losses(DateSubstep& s, PhiMemo& memo, bool& lost) {
  PhasingState& st = state_;
  const auto& law = ctx_.law();
  const auto& model = ctx_.model();
  const CreepKernel& kernel = ctx_.kernel();
  const double t = s.t, clock = s.clock, event_date = s.event_date, ratio = s.ratio;
  const std::vector<double>& ends = s.ends;
  const DateBars& date_bars = s.bars;
  const BarAges& ages = s.ages;
  const statics::CaseResult& seen = s.seen(st);
  const BankStep& window_creep = s.window_creep;
  auto rig_of = [&](size_t i) {
    return effective_rig(model, ctx_.index(), ctx_.bar_e(), ctx_.rigidities(), st.section_overrides, i);
  };
  // Deferred losses of the live tendons, on the state after the creep.
  std::vector<vlx_model::Load> losses, credited;
  double largest_loss = 0.0;  // the largest force change of a tendon, to measure the recovery by
  RecoveryPasses recovery;     // each tendon's losses, which the concrete unloads by
  recovery.applied.assign(st.live_tendons.size(), {});
  if (st.hereditary)
    while (st.hereditary->tendon_history.size() < st.live_tendons.size()) st.hereditary->tendon_history.emplace_back();
  std::vector<double> kelvin_decay;
  if (kernel.kind == CreepKernel::Kind::KelvinChain)
    for (double tau : kernel.chain->taus) kelvin_decay.push_back(std::exp(-(t - clock) / tau));
  // Tendon k's whole load set at `force` along its bar, pushed onto `into`.
  const auto push_load_set = [&](size_t k, double force, std::vector<vlx_model::Load>& into) -> Status<PhasingError> {
    const LiveTendon& live = st.live_tendons[k];
    vlx_model::prestress::Tendon t = live.tendon;
    t.force = force;
    const size_t pos = ctx_.bar_pos().find(live.tendon.bar)->second;
    auto set = tendon_full_load_set(ctx_, t, live.losses.pretension, st.acc.bar_forces.length(pos), {},
                                    st.view().hinges);
    if (!set) return Err{std::move(set).error()};
    for (auto& x : *set) into.push_back(std::move(x));
    return Unit{};
  };
  // The loss ahead of its date a manual fraction gave tendon k, taken from
  // its loss `dp`: the concrete's recovery from it is due now, with the rest
  // of the loss.
  const auto take_credit = [&](size_t k, double& dp) -> vlx_base::Result<double, PhasingError> {
    LiveTendon& live = st.live_tendons[k];
    if (!(live.manual_loss_credit > 0.0 && dp > 0.0)) return 0.0;
    const double m = std::min(live.manual_loss_credit, dp);
    dp -= m;
    live.manual_loss_credit -= m;
    largest_loss = std::max(largest_loss, m);
    if (auto r = push_load_set(k, -m, credited); !r) return Err{std::move(r).error()};
    return m;
  };
  // Tendon k loses `dp` all along its bar; `at_ends`, its loss at the bar's
  // ends without the creep, counts among the losses the recovery is
  // measured by.
  const auto lose_whole = [&](size_t k, double dp, std::array<double, 2> at_ends) -> Status<PhasingError> {
    auto ahead = take_credit(k, dp);
    if (!ahead) return Err{std::move(ahead).error()};
    largest_loss = std::max(largest_loss, std::abs(dp));
    for (double d : at_ends) largest_loss = std::max(largest_loss, std::abs(d - *ahead));
    recovery.applied[k] = std::vector<ForceKnot>{ForceKnot{0.5, dp + *ahead}};
    if (dp == 0.0) return Unit{};
    if (auto r = push_load_set(k, -dp, losses); !r) return r;
    return lose_tendon_force(st.live_tendons[k], k, dp, TendonForceCause::DeferredLosses);
  };
  // The pieces of an unbonded tendon over several bars lose alike, by the
  // mean over its free length of what each would lose on its own bar: each
  // piece's loss is read first, then the tendon's.
  const std::vector<size_t> heads = unbonded_tendon_heads(st.live_tendons);
  std::vector<double> shared(st.live_tendons.size(), 0.0), shared_lengths(st.live_tendons.size(), 0.0);
  std::vector<std::array<double, 2>> shared_ends(st.live_tendons.size());
  std::vector<bool> sharing(st.live_tendons.size(), false);
  // The strands bonded into the member (their losses move their forces, not
  // where they turn).
  const BondedStrands strands(st.live_tendons);
  // Bonded tendon k loses `along_bar` (its losses at its knots, less `ahead`,
  // the loss a manual fraction took ahead of its date) along its bar;
  // `halves`: linear over each half of the bar (a post-tensioned tendon read
  // at its ends and middle alone).
  const auto lose_read = [&](size_t k, const std::vector<ForceKnot>& along_bar, double ahead, double length,
                             bool halves) -> Status<PhasingError> {
    recovery.applied[k] = along_bar;
    for (ForceKnot& q : recovery.applied[k]) q[1] += ahead;
    if (std::all_of(along_bar.begin(), along_bar.end(), [](const ForceKnot& q) { return q[1] == 0.0; }))
      return Unit{};
    LiveTendon& live = st.live_tendons[k];
    if (halves && along_bar.size() == 3)
      return lose_tendon_force_along(ctx_, live, k, {along_bar[0][1], along_bar[1][1], along_bar[2][1]}, length,
                                     TendonForceCause::DeferredLosses, losses, st.view().hinges);
    return lose_tendon_force_along(ctx_, live, k, along_bar, length, TendonForceCause::DeferredLosses, losses,
                                   st.view().hinges);
  };
  std::vector<std::vector<ForceKnot>> along_read(st.live_tendons.size());
  // The volterra steps of phi this sub-step reads, per age shift of the
  // tendons' concrete (the bits of the shift): each loading date's step
  // over this sub-step (`values`, at `index` in `dates`) and, at a Date's
  // first sub-step, over each of its sub-steps (`over_substeps`).
  struct DphiSteps {
    std::vector<uint64_t> dates;
    std::vector<double> values;
    std::unordered_map<uint64_t, size_t> index;
    std::vector<double> over_substeps;
    std::vector<uint8_t> finite_over_substeps;
  };
  std::unordered_map<uint64_t, DphiSteps> dphi_steps;
  std::vector<double> along_lengths(st.live_tendons.size(), 0.0), along_ahead(st.live_tendons.size(), 0.0);
  for (size_t k = 0; k < st.live_tendons.size(); ++k) {
    LiveTendon& live = st.live_tendons[k];
    const auto& l = live.losses;
    if (0.0 >= l.ap || model.bars.empty()) continue;
    auto it = ctx_.bar_pos().find(live.tendon.bar);
    if (it == ctx_.bar_pos().end()) continue;
    if (!st.active_bars.count(live.tendon.bar))
      return Err{PhasingError::tendon_on_deactivated_bar(live.tendon.bar, event_date)};
    const size_t pos = it->second;
    const double E = ctx_.bar_e()[pos];
    const auto rig = rig_of(pos);
    const vlx_model::SectionKind* varying = varying_section(model, ctx_.index(), st.section_overrides, pos);
    // An unbonded tendon reads its bar's mean exactly, wherever friction and
    // draw-in kink the forces along it.
    const std::vector<double> breaks = unbonded_mean_along(live, heads[k])
                                           ? force_profile_breaks(st.live_tendons, live.tendon.bar)
                                           : std::vector<double>{};
    const double sigma = tendon_level_stress_coupled(seen, pos, live.tendon, l.bonded, E, rig, varying, breaks);
    const double bar_length = st.acc.bar_forces.length(pos);
    // The concrete stress at the tendon's level (at `xi`; NaN: as `sigma`
    // reads it) of actions of its bar as its creep history holds them.
    const auto level_of = [&](double xi, const StationActions& s, const PointParts& p, const ShapeAmplitudes& w,
                              std::span<const FlowPart> flows) {
      return tendon_level_stress_of_actions(live.tendon, l.bonded, xi, bar_length, s, p, w, E, rig, varying, flows,
                                            breaks);
    };
    // The flows the Kelvin units of the tendon's bar hold: each flow once,
    // with its coefficients per unit (state, target) and summed over the
    // units (their change over the window).  Read once for all the tendon's
    // points, when one starts its history; at a point each flow's stress per
    // unit coefficient is read once, whatever the number of units.
    struct BankFlows {
      FlowParts parts;
      std::vector<std::vector<std::array<double, 3>>> state, target;  // unit, flow
      std::vector<std::array<double, 3>> moved;
    };
    std::optional<BankFlows> bank_flows;
    const auto flows_in_bank = [&]() -> const BankFlows& {
      if (bank_flows) return *bank_flows;
      BankFlows& b = bank_flows.emplace();
      const KelvinBank& bank = *st.hereditary->bank;
      const auto& taus = kernel.chain->taus;
      const size_t nu = std::min(bank.units, taus.size());
      b.state.resize(nu);
      b.target.resize(nu);
      using Read = KelvinBank::FlowRead;
      for (const FlowRecord& r : bank.flows[pos]) {
        size_t f = 0;
        while (f < b.parts.size() && b.parts[f].flow != r.part.flow) ++f;
        if (f == b.parts.size()) {
          b.parts.push_back(FlowPart{r.part.flow, bank_flow_sums(r), {}});
          for (size_t j = 0; j < nu; ++j) {
            b.state[j].emplace_back();
            b.target[j].emplace_back();
          }
          b.moved.emplace_back();
        }
        for (size_t j = 0; j < nu; ++j) {
          const double end = bank.flow_weight(r, j, taus, Read::AtEnd);
          const double start = bank.flow_weight(r, j, taus, Read::AtStart);
          const double target = bank.flow_weight(r, j, taus, Read::Target);
          for (size_t c = 0; c < 3; ++c) {
            b.state[j][f][c] += end * r.part.c[c];
            b.target[j][f][c] += target * r.part.c[c];
            b.moved[f][c] += (end - start) * r.part.c[c];
          }
        }
      }
      return b;
    };
    // The point forces the Kelvin units of the tendon's bar hold, per unit
    // (state, target): read once for all the tendon's points.
    std::optional<std::vector<std::array<PointParts, 2>>> bank_points;
    const auto points_in_bank = [&]() -> const std::vector<std::array<PointParts, 2>>& {
      if (bank_points) return *bank_points;
      const KelvinBank& bank = *st.hereditary->bank;
      const size_t nu = std::min(bank.units, kernel.chain->taus.size());
      auto& out = bank_points.emplace(nu);
      for (size_t j = 0; j < nu; ++j)
        for (const PointUnits& u : bank.points[pos]) {
          add_point(out[j][0], u.at, u.state[j], 1.0);
          add_point(out[j][1], u.at, u.target[j], 1.0);
        }
      return out;
    };
    // A volterra bar's records as its points read them: their point parts,
    // copied once for all the tendon's points.
    std::optional<std::vector<PointParts>> record_points;
    const auto points_of_records = [&]() -> const std::vector<PointParts>& {
      if (record_points) return *record_points;
      const HereditaryState& h = *st.hereditary;
      auto& out = record_points.emplace();
      out.reserve(h.records[pos].size());
      for (const HistoryRecord& r : h.records[pos])
        out.emplace_back(h.point_changes[pos].begin() + r.points_begin, h.point_changes[pos].begin() + r.points_end);
      return out;
    };
    // The volterra step of phi over the sub-step of each loading date the
    // tendon's points read, formed once for all of them and for every
    // tendon in concrete of the same age shift: the points share their
    // dates, in the same order as a rule (`at` follows them).
    DphiSteps& steps_here = dphi_steps[std::bit_cast<uint64_t>(ages.shift[pos])];
    std::vector<uint64_t>& dphi_dates = steps_here.dates;
    std::vector<double>& dphi_values = steps_here.values;
    std::unordered_map<uint64_t, size_t>& dphi_index = steps_here.index;
    const auto dphi_of = [&](double d, size_t& at) {
      const uint64_t bits = std::bit_cast<uint64_t>(d);
      if (!(at < dphi_dates.size() && dphi_dates[at] == bits)) {
        const auto [it, added] = dphi_index.try_emplace(bits, dphi_dates.size());
        at = it->second;
        if (added) {
          dphi_dates.push_back(bits);
          dphi_values.push_back(memo.get(aged(t, ages.shift[pos]), aged(d, ages.shift[pos])) -
                                memo.get(aged(clock, ages.shift[pos]), aged(d, ages.shift[pos])));
        }
      }
      return dphi_values[at++];
    };
    const bool mat = passes_material(law, model.bars[pos]);
    // The concrete around the tendon creeps and shrinks at its bar's age.
    const double sh = ages.shift[pos];
    // The creep term of one stress history: `th` that of the point, `sigma`
    // the stress there now.
    // Under the one-shot kernel the step's creep coefficient is the same at
    // every point of the tendon: formed once.
    const double one_shot_dphi = kernel.kind == CreepKernel::Kind::OneShot
                                     ? law.creep_coefficient(aged(t, sh), aged(live.t0, sh)) -
                                           law.creep_coefficient(aged(clock, sh), aged(live.t0, sh))
                                     : 0.0;
    // The volterra creep term of history `th`, `sig` the stress there now.
    const auto volterra_sum = [&](const TendonHistory& th, double sig, double& out) -> Status<PhasingError> {
      double s = 0.0;
      size_t at = 0;
      for (const auto& [d, step] : th.steps) {
        const double dphi = dphi_of(d, at);
        if (std::isfinite(dphi)) {
          s += step * dphi;
        } else if (std::abs(step) > kRoundingChange * std::abs(sig)) {  // as for the bars, rounding has no creep
          return Err{law_gives_no_creep(law, kernel.kind, event_date, "the tendon on bar", live.tendon.bar,
                                        aged(d, sh), memo.get(aged(t, sh), aged(d, sh)), date_bars.script_dates)};
        }
      }
      out = -s;
      return Unit{};
    };
    // With `later`, a volterra history is brought up to date and left for
    // `volterra_sums` to sum with the others read at the same time.
    const auto creep_term = [&](TendonHistory* th_point, double xi, double sig, double& out,
                                bool later = false) -> Status<PhasingError> {
      out = 0.0;
      if (kernel.kind == CreepKernel::Kind::OneShot) {
        const double dphi = one_shot_dphi;
        if (mat && !std::isfinite(dphi)) {
          if (sig != 0.0)
            return Err{law_gives_no_creep(law, kernel.kind, event_date, "the tendon on bar", live.tendon.bar,
                                          aged(live.t0, sh), law.creep_coefficient(aged(t, sh), aged(live.t0, sh)),
                                          date_bars.script_dates)};
        } else if (mat) {
          out = dphi * -sig;
        }
        return Unit{};
      }
      TendonHistory& th = *th_point;
      // A tendon starting its history finds the concrete at its level
      // already stressed: each change its bar's history holds keeps its own
      // date (under the Kelvin chain the bar's units carry them, moved over
      // this window already); what the history does not hold yet (this
      // window's own creep) counts from the tendon's tensioning.
      const HereditaryState& h = *st.hereditary;
      const bool seeding = !th.started && pos < h.records.size();
      double seeded_window = 0.0;
      std::vector<double> seeded_state, seeded_target;
      if (seeding) {
        StationActions last = end_station_actions(h.last_forces[pos], bar_length);
        for (size_t c = 0; c < kStationEntries; ++c) last[c] += h.last_inner[pos][c];
        const double held = level_of(xi, last, h.last_points[pos], h.last_shape[pos], h.last_flows[pos]);
        if (kernel.kind == CreepKernel::Kind::KelvinChain) {
          const KelvinBank& bank = *h.bank;
          const size_t nu = std::min(bank.units, kernel.chain->taus.size());
          seeded_state.assign(kernel.chain->taus.size(), 0.0);
          seeded_target.assign(kernel.chain->taus.size(), 0.0);
          if (bank.engaged[pos]) {
            // Each flow's stress at the point per unit coefficient.
            const BankFlows& bf = flows_in_bank();
            std::vector<std::array<double, 3>> per(bf.parts.size());
            if (std::isnan(xi)) {
              for (size_t f = 0; f < bf.parts.size(); ++f)
                for (size_t c = 0; c < 3; ++c) {
                  FlowPart unit = bf.parts[f];
                  unit.c[c] = 1.0;
                  per[f][c] =
                      level_of(xi, StationActions{}, {}, ShapeAmplitudes{}, std::span<const FlowPart>(&unit, 1));
                }
            } else {
              // At a point the stress is linear in the flow's N, My and Mz there.
              const auto lambda = tendon_level_per_action(live.tendon, xi, bar_length, E, rig, varying);
              for (size_t f = 0; f < bf.parts.size(); ++f) {
                const auto u = flow_residual_unit(bf.parts[f], bar_length, xi);
                per[f] = {-bar_length * u[0] * lambda[0], u[1] * lambda[2], -u[1] * lambda[1]};
              }
            }
            const auto flows_level = [&](const std::vector<std::array<double, 3>>& coeffs) {
              double sum = 0.0;
              for (size_t f = 0; f < per.size(); ++f)
                for (size_t c = 0; c < 3; ++c)
                  if (!(coeffs[f][c] == 0.0)) sum += coeffs[f][c] * per[f][c];
              return sum;
            };
            const std::vector<std::array<PointParts, 2>>& unit_points = points_in_bank();
            for (size_t j = 0; j < nu; ++j) {
              seeded_state[j] = level_of(xi, bank.unit_state[pos * bank.units + j], unit_points[j][0],
                                         bank.shape_state[pos * bank.units + j], {}) +
                                flows_level(bf.state[j]);
              seeded_target[j] = level_of(xi, bank.unit_target[pos * bank.units + j], unit_points[j][1],
                                          bank.shape_target[pos * bank.units + j], {}) +
                                 flows_level(bf.target[j]);
            }
            if (pos < window_creep.stations.size())
              seeded_window = level_of(xi, window_creep.stations[pos], window_creep.points[pos],
                                       window_creep.shapes[pos], {}) +
                              flows_level(bf.moved);
          }
        } else {
          const std::vector<PointParts>& parts = points_of_records();
          for (size_t n = 0; n < h.records[pos].size(); ++n) {
            const HistoryRecord& r = h.records[pos][n];
            const double step = level_of(xi, r.ds, parts[n], h.shape_of(pos, r), h.flows_of(pos, r));
            if (!(step == 0.0)) th.steps.emplace_back(r.date, step);
          }
        }
        th.steps.emplace_back(live.t0, sig - held);
      } else if (!th.started) {
        th.steps.emplace_back(live.t0, sig);
      } else if (!(sig == th.last)) {
        th.steps.emplace_back(clock, sig - th.last);
      }
      th.started = true;
      th.last = sig;
      if (kernel.kind == CreepKernel::Kind::KelvinChain) {
        // As for the bars, a rounding-sized change of the stress is let through.
        if (mat)
          for (const auto& [d, step] : th.steps)
            if (std::abs(step) > kRoundingChange * std::abs(sig))
              if (auto r = chain_serves(kernel, st.regime, event_date, "the tendon on bar", live.tendon.bar,
                                        aged(d, sh), date_bars.script_dates);
                  !r)
                return r;
        double s = kelvin_tendon_window(th, *kernel.chain, memo, clock, sh, kelvin_decay);
        if (seeding) {
          // The bar's units stand at the window's end: they join the
          // tendon's after its own step.
          for (size_t j = 0; j < seeded_state.size() && j < th.unit_state.size(); ++j) {
            th.unit_state[j] += seeded_state[j];
            th.unit_target[j] += seeded_target[j];
          }
          s += seeded_window;
        }
        if (mat) out = -s;
      } else if (mat && !later) {
        return volterra_sum(th, sig, out);
      }
      return Unit{};
    };
    // The volterra creep terms of the histories `ths` (stresses `sigs`) into
    // `outs`, as volterra_sum gives each: several histories summed side by
    // side, each in its own order, so that their sums do not wait on one
    // another.  A step of phi that is not finite sends the group back to
    // volterra_sum, history by history, which refuses as it would.
    // At a Date's first sub-step, each history's running sums for every
    // sub-step of the Date are formed first (`substep_sums`): the steps are
    // then read once a Date rather than once a sub-step, and each sub-step
    // sums only the steps made since, going on from its own.
    const size_t K = ends.size();
    const std::array<double, 2> date_key{ends.front(), ends.back()};
    const bool keyed = s.step < K && ends[s.step] == t;
    // The step of phi over sub-step k of a load dated dphi_dates[i], at
    // dphi_k[i * K + k] (sub-step 0's is dphi_values[i]).
    std::vector<double>& dphi_k = steps_here.over_substeps;
    const auto dphi_over = [&](size_t i, size_t k) {
      while (dphi_k.size() < dphi_dates.size() * K) {
        const size_t j = dphi_k.size() / K, q = dphi_k.size() % K;
        const double d = std::bit_cast<double>(dphi_dates[j]);
        dphi_k.push_back(memo.get(aged(ends[q], sh), aged(d, sh)) -
                         memo.get(aged(q == 0 ? clock : ends[q - 1], sh), aged(d, sh)));
      }
      return dphi_k[i * K + k];
    };
    // Whether every step of phi of a load dated dphi_dates[i] over the
    // Date's sub-steps is finite, row by row of dphi_k.
    std::vector<uint8_t>& dphi_finite = steps_here.finite_over_substeps;
    // The running sums of the histories `ths`, each as on its own: the
    // histories whose steps fall on the same dates (as a rule, all the
    // points of a tendon) are summed side by side, each row of steps of phi
    // read once for a few of them.
    const auto form_substep_sums = [&](std::span<TendonHistory* const> ths) {
      std::vector<std::vector<size_t>> index(ths.size());
      for (size_t h = 0; h < ths.size(); ++h) {
        TendonHistory& th = *ths[h];
        th.substep_sums.clear();
        th.substep_steps = 0;
        index[h].resize(th.steps.size());
        size_t at = 0;
        for (size_t i = 0; i < th.steps.size(); ++i) {
          dphi_of(th.steps[i].first, at);
          index[h][i] = at - 1;
        }
      }
      if (!dphi_dates.empty()) dphi_over(dphi_dates.size() - 1, K - 1);
      while (dphi_finite.size() < dphi_dates.size()) {
        const double* row = &dphi_k[dphi_finite.size() * K];
        bool finite = true;
        for (size_t k = 0; k < K; ++k) finite = finite && std::isfinite(row[k]);
        dphi_finite.push_back(finite ? 1 : 0);
      }
      constexpr size_t kSide = 4;
      std::vector<double> sums(kSide * K);
      for (size_t h = 0; h < ths.size();) {
        // Read step by step, as refused or let through there, where a step
        // of phi is not finite.
        const auto summable = [&](size_t g) {
          return std::all_of(index[g].begin(), index[g].end(), [&](size_t i) { return dphi_finite[i] != 0; });
        };
        if (!summable(h)) {
          ++h;
          continue;
        }
        size_t n = 1;
        while (n < kSide && h + n < ths.size() && index[h + n] == index[h]) ++n;
        std::fill(sums.begin(), sums.end(), 0.0);
        // Each sub-step's sum in the order of the steps, the sub-steps side by side.
        for (size_t i = 0; i < index[h].size(); ++i) {
          const double* row = &dphi_k[index[h][i] * K];
          for (size_t q = 0; q < n; ++q) {
            const double step = ths[h + q]->steps[i].second;
            double* sum = &sums[q * K];
            for (size_t k = 0; k < K; ++k) sum[k] += step * row[k];
          }
        }
        for (size_t q = 0; q < n; ++q) {
          TendonHistory& th = *ths[h + q];
          th.substep_sums.assign(sums.begin() + static_cast<std::ptrdiff_t>(q * K),
                                 sums.begin() + static_cast<std::ptrdiff_t>((q + 1) * K));
          th.substep_steps = th.steps.size();
          th.substep_date = date_key;
        }
        h += n;
      }
    };
    const auto volterra_sums = [&](std::span<TendonHistory* const> ths, std::span<const double> sigs,
                                   std::span<double> outs) -> Status<PhasingError> {
      constexpr size_t kSide = 8;
      if (keyed && s.step == 0 && K > 1) form_substep_sums(ths);
      for (size_t g = 0; g < ths.size(); g += kSide) {
        const size_t n = std::min(kSide, ths.size() - g);
        double sum[kSide] = {};
        size_t at[kSide] = {}, len[kSide] = {}, from[kSide] = {};
        size_t longest = 0, earliest = std::numeric_limits<size_t>::max();
        for (size_t q = 0; q < n; ++q) {
          const TendonHistory& th = *ths[g + q];
          len[q] = th.steps.size();
          if (keyed && th.substep_date == date_key && th.substep_sums.size() == K && th.substep_steps <= len[q]) {
            sum[q] = th.substep_sums[s.step];
            from[q] = th.substep_steps;
          }
          longest = std::max(longest, len[q]);
          earliest = std::min(earliest, from[q]);
        }
        // The steps already in each history's running sums are not walked again.
        bool finite = true;
        for (size_t i = earliest; i < longest; ++i)
          for (size_t q = 0; q < n; ++q) {
            if (i >= len[q] || i < from[q]) continue;
            const auto& [d, step] = ths[g + q]->steps[i];
            // The date after the last one read, as a rule: looked up here.
            const size_t a = at[q];
            const double dphi = a < dphi_dates.size() && dphi_dates[a] == std::bit_cast<uint64_t>(d)
                                    ? (++at[q], dphi_values[a])
                                    : dphi_of(d, at[q]);
            if (std::isfinite(dphi))
              sum[q] += step * dphi;
            else
              finite = false;
          }
        for (size_t q = 0; q < n; ++q) {
          if (finite) {
            outs[g + q] = -sum[q];
          } else if (auto r = volterra_sum(*ths[g + q], sigs[g + q], outs[g + q]); !r) {
            return r;
          }
        }
      }
      return Unit{};
    };
    double C = 0.0;
    TendonHistory* th_mid = kernel.kind == CreepKernel::Kind::OneShot ? nullptr : &st.hereditary->tendon_history[k];
    if (auto r = creep_term(th_mid, std::nan(""), sigma, C); !r) return r;
    // A bonded tendon loses along its bar as the concrete around it creeps
    // there, linear between its `bonded_loss_knots`: at its ends as at its
    // middle, and along the bar (a post-tensioned tendon on a grid measured
    // along the tendon, a strand where its force varies).
    // A strand without free ends placed along the chain of its pieces is
    // read as a bonded tendon of one force.
    const bool strand = l.pretension.has_value() && !strand_along_its_chain(live);
    const bool along = l.bonded;
    const double length = st.acc.bar_forces.length(pos);
    // A strand reads it at its loss knots, where the other strands bonded
    // into its bar turn among them.  A strand still on its bench reads it at
    // the same places: the force its release lays on the bar is the profile
    // these losses leave, the same however the member is cut.
    const std::vector<double> turns = along && strand ? strands.turns_besides(live, length) : std::vector<double>{};
    std::vector<double> knots = !along  ? std::vector<double>{0.0, 0.5, 1.0}
                                : strand ? strand_loss_knots(*l.pretension, length, turns)
                                         : bonded_loss_knots(st.live_tendons, k, length);
    // A strand also reads its loss at quarters of the stretch between each
    // end of the bar that is none of its places and the nearest one (each
    // with its own history), to carry the loss on past that end; those are
    // never laid on the bar.
    const std::vector<double> reads_at =
        along && strand ? strand_cut_reads(*l.pretension, length, knots, turns) : std::vector<double>{};
    std::erase(knots, 0.5);  // the middle's is C
    const size_t laid = knots.size();
    knots.insert(knots.end(), reads_at.begin(), reads_at.end());
    std::vector<double> C_end(knots.size(), 0.0);
    if (along) {
      if (th_mid && th_mid->ends_at != knots) {
        // Each point keeps its own history; a point new to the tendon (a
        // strand since bonded into its bar) starts one.
        std::vector<TendonHistory> kept(knots.size());
        for (size_t j = 0; j < knots.size(); ++j)
          for (size_t i = 0; i < th_mid->ends_at.size() && i < th_mid->ends.size(); ++i)
            if (th_mid->ends_at[i] == knots[j]) kept[j] = std::move(th_mid->ends[i]);
        th_mid->ends = std::move(kept);
        th_mid->ends_at = knots;
      }
      const std::vector<double> sigma_at = tendon_level_stresses_at(
          seen, pos, live.tendon, knots, E, rig,
          varying_section(model, ctx_.index(), st.section_overrides, pos));
      const bool summed_later = th_mid && mat && kernel.kind == CreepKernel::Kind::Volterra;
      for (size_t j = 0; j < knots.size(); ++j)
        if (auto r = creep_term(th_mid ? &th_mid->ends[j] : nullptr, knots[j], sigma_at[j], C_end[j], summed_later);
            !r)
          return r;
      if (summed_later) {
        std::vector<TendonHistory*> ths(knots.size());
        for (size_t j = 0; j < knots.size(); ++j) ths[j] = &th_mid->ends[j];
        if (auto r = volterra_sums(ths, sigma_at, C_end); !r) return r;
      }
    }
    const double S = mat ? ages.dsh[pos] : 0.0;
    const auto relaxation_from = [&](const vlx_model::prestress::TendonLosses& from) {
      return (5.0 / 6.0) * (relaxation_rho(from, 24.0 * (t - live.t0)) - relaxation_rho(from, 24.0 * (clock - live.t0)));
    };
    // The steel relaxes from the stress it was tensioned to where it is: an
    // unbonded tendon (`unbonded_mean_along`), by the mean over its bar
    // of that relaxation (3-point Gauss between the knots of the profile as
    // tensioned, along which the stress is linear), its tendon then taking
    // the mean of its pieces'.
    const auto mean_relaxation = [&] {
      const double h = std::sqrt(15.0) / 10.0;
      double mean = 0.0;
      for (size_t j = 1; j < live.tensioned.size(); ++j) {
        const ForceKnot &a = live.tensioned[j - 1], &b = live.tensioned[j];
        const double r = b[0] - a[0];
        if (!(r > 0.0)) continue;
        // The relaxation at u of the knot interval, the force linear there.
        const auto at = [&](double u) {
          vlx_model::prestress::TendonLosses there = l;
          there.sigma_pi += (a[1] + (b[1] - a[1]) * u) / l.ap;
          return relaxation_from(there);
        };
        mean += r * (5.0 / 18.0 * at(0.5 - h) + 8.0 / 18.0 * at(0.5) + 5.0 / 18.0 * at(0.5 + h));
      }
      return mean;
    };
    const double R = !along && unbonded_mean_along(live, heads[k]) && live.tensioned.size() >= 2 && l.ap > 0.0
                         ? mean_relaxation()
                         : relaxation_from(l);
    std::array<double, 2> R_end{R, R};
    if (along && live.tensioned.size() >= 2 && l.ap > 0.0)
      for (size_t j = 0; j < 2; ++j) {
        vlx_model::prestress::TendonLosses at_end = l;
        at_end.sigma_pi += (j == 0 ? live.tensioned.front()[1] : live.tensioned.back()[1]) / l.ap;
        R_end[j] = relaxation_from(at_end);
      }
    // A bonded post-tensioned tendon that kept the profile it was tensioned
    // with relaxes at each knot, its middle among them, from the stress
    // tensioned there; else linear over each half of the bar, as the loss
    // at its ends and middle.
    const bool graded = along && !strand && live.tensioned.size() >= 2 && l.ap > 0.0;
    const auto tensioned_relaxation = [&](double xi) {
      size_t at = 0;
      vlx_model::prestress::TendonLosses there = l;
      there.sigma_pi += knot_value_at(live.tensioned, xi, at) / l.ap;
      return relaxation_from(there);
    };
    const double R_mid = graded ? tensioned_relaxation(0.5) : R;
    const auto relaxation_at = [&](double xi) {
      if (graded) return tensioned_relaxation(xi);
      if (xi == 0.0) return R_end[0];
      if (xi == 1.0) return R_end[1];
      return xi < 0.5 ? R_end[0] + (R - R_end[0]) * (2.0 * xi) : R + (R_end[1] - R) * (2.0 * xi - 1.0);
    };
    const double n = l.ep * ratio / E;
    const auto loss_of = [&](double creep, double relax) {
      return l.ap * (l.ep * S + (E / ratio > 0.0 ? n * creep : 0.0) + relax);
    };
    double dp = loss_of(C, R_mid);
    // Relaxation at the knots: from the stress tensioned there for a
    // post-tensioned tendon, the strand's own all along.
    std::vector<double> dp_end(knots.size());
    for (size_t j = 0; j < knots.size(); ++j)
      dp_end[j] = loss_of(C_end[j], strand ? R : relaxation_at(knots[j]));
    if (!along) {
      if (heads[k] == kNoUnbondedTendon) {
        if (auto r = lose_whole(k, dp, {dp_end[0], dp_end[1]}); !r) return r;
      } else {
        sharing[k] = true;
        shared[k] = dp;
        shared_ends[k] = {dp_end[0], dp_end[1]};
        shared_lengths[k] = length;
      }
      continue;
    }
    auto credit = take_credit(k, dp);
    if (!credit) return Err{std::move(credit).error()};
    const double ahead = *credit;
    for (double& d : dp_end) d -= ahead;
    std::vector<ForceKnot> reads;
    for (size_t j = laid; j < knots.size(); ++j) reads.push_back({knots[j], dp_end[j]});
    knots.resize(laid);
    dp_end.resize(laid);
    largest_loss = std::max(largest_loss, std::abs(dp));
    for (double d : dp_end) largest_loss = std::max(largest_loss, std::abs(d));
    // The loss at the knots along the bar, the middle's among them.
    std::vector<ForceKnot> along_bar;
    if (along)
      for (size_t j = 0; j < knots.size(); ++j) {
        if (knots[j] > 0.5 && (along_bar.empty() || along_bar.back()[0] < 0.5)) along_bar.push_back({0.5, dp});
        along_bar.push_back({knots[j], dp_end[j]});
      }
    if (along && strand) settle_strand_losses(*l.pretension, length, along_bar, reads, nullptr, turns);
    // A tendon of one force placed along its tendon loses once all its
    // pieces have read their losses, settled on its grid.
    if (along && !strand && settles_along_tendon(live, length)) {
      along_read[k] = std::move(along_bar);
      along_lengths[k] = length;
      along_ahead[k] = ahead;
      continue;
    }
    if (auto r = lose_read(k, along_bar, ahead, length, !strand && knots.size() == 2); !r) return r;
  }
  // A load put on a joint in the history the losses were read on marks it
  // (the loads' ledger shows it, unless a non-linear regime left it
  // unweighted).
  const JointLoads joint_loads =
      st.ledgers.ledger_invalidated_by ? JointLoads{} : JointLoads{JointLoads::Kind::Of, &st.ledgers.ledger_g};
  settle_tendon_losses(ctx_, joint_loads, st.section_overrides, st.live_tendons, {}, along_lengths, along_read);
  for (size_t k = 0; k < st.live_tendons.size(); ++k)
    if (!along_read[k].empty())
      if (auto r = lose_read(k, along_read[k], along_ahead[k], along_lengths[k], true); !r) return r;
  // The unbonded tendons over several bars, each piece by the tendon's mean.
  unbonded_tendon_means(heads, shared_lengths, sharing, shared);
  for (size_t k = 0; k < st.live_tendons.size(); ++k)
    if (sharing[k])
      if (auto r = lose_whole(k, shared[k], shared_ends[k]); !r) return r;
  if (!losses.empty() || !credited.empty()) {
    const ActiveView view = st.view();
    std::optional<statics::CaseResult> unloaded;
    if (!losses.empty()) {
      auto inc = ctx_.solve_increment(view, st.acc.u_full, std::move(losses));
      if (!inc) return Err{std::move(inc).error()};
      statics::accumulate(st.acc, *inc);
      statics::accumulate(st.ledgers.ledger_dp, *inc);
      unloaded = std::move(*inc);
    }
    if (!credited.empty()) {
      auto inc = ctx_.solve_increment(view, st.acc.u_full, std::move(credited));
      if (!inc) return Err{std::move(inc).error()};
      if (unloaded)
        statics::accumulate(*unloaded, *inc);
      else
        unloaded = std::move(*inc);
    }
    // The concrete the loss unloads springs back, and the tendons bonded to
    // it with it, as under any other load: part of the loss comes back.
    // What comes back loads the concrete again, which shortens the tendons
    // again: the recovery is solved with the loss it answers, pass after
    // pass (RecoveryPasses) until a pass would move no tendon by more than
    // rounding beside the loss.  Given once, it kept (EpAp c / E)^2 of the
    // loss too much: the century's loss of a 30 m beam came out 0.06 % short
    // of the integral equation's.  Booked with the loss (S(DeltaP)) and
    // stamped with it.
    std::vector<std::pair<const char*, AnalysisRegime>> with_the_loss;
    // The rounding beside the loss is no finer than that of the tendons'
    // forces: a date that moves the clock by nothing can leave losses of
    // that rounding alone, which no pass settles below.
    double largest_force = 0.0;
    for (const LiveTendon& t : st.live_tendons) largest_force = std::max(largest_force, std::abs(t.tendon.force));
    recovery.negligible =
        std::max(kRecoveryRounding * largest_loss, std::numeric_limits<double>::epsilon() * largest_force);
    RedistributionPass pass;
    pass.increment = std::move(*unloaded);
    bool settled = false;
    size_t passes = 0;
    for (; passes < kMaxRecoveryPasses && !settled; ++passes) {
      const statics::CaseResult cause = std::move(pass.increment);
      if (auto r = apply_elastic_redistribution(ctx_, view, st.acc, st.ledgers.ledger_dp, st.live_tendons, cause,
                                                st.regime, with_the_loss, &pass, &recovery);
          !r)
        return r;
      settled = !(pass.largest > recovery.negligible);
    }
    date_times_.recovery_passes = std::max(date_times_.recovery_passes, passes);
    if (!settled)
      return Err{AnalysisError::invalid_input(vlx_text::format(
          "phasage date {}: the concrete's elastic recovery from the tendons' deferred losses does not settle "
          "after {} passes (a pass still moves a tendon by {} against a largest loss of {}): the bonded steel is "
          "about as stiff as the concrete it is bonded to; check the tendons' ap and ep and the sections' areas",
          ends.back(), kMaxRecoveryPasses, pass.largest, largest_loss))};
    lost = true;
    recorded_at_step_end_ = false;
  }
  return Unit{};
}

}  // namespace vlx_analysis::phasing
