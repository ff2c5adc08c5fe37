// The Date arm: creep of the active bars over the interval (one_shot or
// hereditary superposition, or the Kelvin bank's rate form under second
// order), shrinkage, deferred losses of the live tendons, and the clock moved
// last.
#include "analysis/phasing/date_event.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "analysis/phasing/creep_substeps.hpp"
#include "analysis/phasing/gnl_increment.hpp"
#include "analysis/phasing/hinted_find.hpp"
#include "analysis/phasing/phasage_run.hpp"
#include "analysis/phasing/phi_memo.hpp"
#include "analysis/phasing/regime.hpp"
#include "analysis/phasing/rounding_scale.hpp"
#include "analysis/phasing/tendon_loads.hpp"
#include "analysis/statics/case_arithmetic.hpp"
#include "base/panic.hpp"
#include "pool/pool.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Status;
using vlx_base::Unit;

namespace {

// (c, k) of the EN 1992-1-1 relaxation expressions of classes 1, 2, 3.
std::array<double, 2> relaxation_coeffs(uint8_t cls) {
  switch (cls) {
    case 1: return {43.12, 6.7};
    case 2: return {1.65, 9.1};
    case 3: return {7.92, 8.0};
  }
  vlx_base::panic("relaxation class outside 1..3");
}

bool passes_material(const vlx_model::creep::TimeDependentConcrete& law, const vlx_model::Bar& bar) {
  return !law.material || *law.material == bar.material;
}

}  // namespace

// What every sub-step of a Date reads of the bars, the same for all of them
// (no other event runs inside a Date), looked up once: whether a bar creeps
// (active, and of the law's material), the positions of the active bars in
// the active set's order, and per model bar its concrete's shift (age =
// date + shift; 0 for the inactive), with the distinct shifts of the active
// bars (ascending) and each bar's place among them.
struct DateBars {
  size_t script_dates = 0;  // the dates of the timeline being run (refusals name it)
  std::vector<uint8_t> creeping;
  std::vector<size_t> active;
  std::vector<double> shift, distinct;
  std::vector<size_t> index;
};

namespace {

DateBars date_bars(const PhasingCtx& ctx, const PhasingState& st) {
  const size_t n = ctx.model().bars.size();
  DateBars b;
  b.creeping.assign(n, 0);
  b.shift.assign(n, 0.0);
  b.active.reserve(st.active_bars.size());
  // Only the active bars are looked up, their activation dates and ages
  // walked beside them in id order: the others keep the shift 0.
  auto cast = st.bar_t0.begin();
  auto aged = st.bar_age.begin();
  for (int64_t id : st.active_bars) {
    const auto pos = ctx.bar_pos().find(id);
    if (pos == ctx.bar_pos().end()) continue;
    const size_t i = pos->second;
    b.active.push_back(i);
    b.creeping[i] = passes_material(ctx.law(), ctx.model().bars[i]);
    while (cast != st.bar_t0.end() && cast->first < id) ++cast;
    while (aged != st.bar_age.end() && aged->first < id) ++aged;
    const bool has_age = aged != st.bar_age.end() && aged->first == id;
    const double sh = cast == st.bar_t0.end() || cast->first != id
                          ? 0.0
                          : PhasingState::age_shift_of(cast->second, has_age ? &aged->second : nullptr, ctx.t0_start());
    b.shift[i] = sh;
    b.distinct.push_back(sh == 0.0 ? 0.0 : sh);
  }
  std::sort(b.distinct.begin(), b.distinct.end());
  b.distinct.erase(std::unique(b.distinct.begin(), b.distinct.end()), b.distinct.end());
  const auto place = [&](double sh) {
    return static_cast<size_t>(std::lower_bound(b.distinct.begin(), b.distinct.end(), sh) - b.distinct.begin());
  };
  b.index.assign(n, place(0.0));
  for (size_t i : b.active) b.index[i] = place(b.shift[i]);
  return b;
}

// The ages of the bars' concrete over one window [clock, t]: the Date's
// shifts, and per model bar the shrinkage step of its concrete (`dsh`, the
// step at the clock's own age, for shift 0 and the inactive bars).
struct BarAges {
  const std::vector<double>& shift;
  const std::vector<double>& distinct;
  const std::vector<size_t>& index;
  std::vector<double> dsh;
};

BarAges bar_ages(const DateBars& b, const vlx_model::creep::TimeDependentConcrete& law, double clock, double t,
                 double dsh) {
  BarAges a{b.shift, b.distinct, b.index, std::vector<double>(b.shift.size(), dsh)};
  std::vector<double> step(b.distinct.size());
  for (size_t q = 0; q < step.size(); ++q) {
    const double sh = b.distinct[q];
    step[q] = sh == 0.0 ? dsh : law.shrinkage(t + sh) - law.shrinkage(clock + sh);
  }
  for (size_t i : b.active) a.dsh[i] = step[b.index[i]];
  return a;
}

// Up to this many dates a timeline is one the "volterra" kernel serves: each
// of its dates re-reads every record of the history before it (one per bar
// and sub-step), so its time per date grows with the dates before it and a
// timeline's with their cube (on a deck cast span by span, 30 bars a span, a
// date a week later: 0.27 s a stage at 40 stages, 0.93 s at 80).  A refusal
// on a longer timeline points to the kernel whose dates cost the same however
// many come before them, and says why not "volterra".
constexpr size_t kVolterraDates = 40;

std::string volterra_too_long(const char* takes, size_t dates) {
  return vlx_text::format(
      " (\"volterra\" takes {} too, but each of its dates re-reads the whole history before it, and this timeline has "
      "{} dates)",
      takes, dates);
}

// The Kelvin chain serves loads applied at the ages it follows the law at:
// a force change of concrete of another age (a NaN age included) is
// refused, naming what takes it, its age and the ages served.  The way out
// depends on the regime and on the timeline's `dates`: under the linear one
// the "volterra" kernel takes any age (on a long timeline "one_shot" serves
// its length), but no other kernel runs a date under second order.
vlx_base::Status<PhasingError> chain_serves(const CreepKernel& kernel, AnalysisRegime regime, double t,
                                            const char* what, int64_t id, double age, size_t dates) {
  if (age >= kernel.lowest_age && age <= kernel.highest_age) return Unit{};
  const bool long_run = dates > kVolterraDates;
  const std::string other = long_run ? "the \"one_shot\" kernel" + volterra_too_long("any age", dates)
                                     : std::string("the \"volterra\" kernel");
  const std::string way_out =
      regime == AnalysisRegime::Linear
          ? "use " + other
          : vlx_text::format(
                "under the {} regime no other kernel runs a date: keep that concrete's force changes within the ages "
                "served (activate(..., age=...) gives a bar its age), or run the timeline in the linear regime with "
                "{}",
                regime_word(regime), other);
  return Err{AnalysisError::invalid_input(vlx_text::format(
      "phasage Date({}): the kelvin_chain creep kernel follows the concrete law for loads applied at concrete ages "
      "from {} to {} days, but {} {} takes a force change at age {} days — the chain cannot give its creep; {}",
      t, kernel.lowest_age, kernel.highest_age, what, id, age, way_out))};
}

// The share of its scale up to which a change of a bar's actions or of a
// tendon's concrete stress is the rounding its solves leave.  Such changes
// come with every solve (a statically determinate bar's creep changes its
// forces by their last bits, a bar turning with the structure carries the
// last bits of its bending terms), and their creep is nothing whichever
// coefficient it is read with.
constexpr double kRoundingChange = 1e-9;

// The recovery of a date's losses is solved pass after pass until a pass
// would move no tendon by more than this share of the largest loss.  A
// tendon whose own loss alone unloads the concrete at its level is settled
// by the first pass; what tendons give each other through the structure
// is settled by a few more (the passes mix their steps), and is seldom
// worth a second one (a 40-span deck with a tendon on each of its 320
// bars: 3e-6 of the tendon's force).  Passes that do not settle by the cap
// are refused.
constexpr double kRecoveryRounding = 1e-4;
constexpr size_t kMaxRecoveryPasses = 200;

// Whether station actions s, with no point force, are no more than that
// rounding of the bar's action scale (its forces and the bending terms they
// are the sum of).
bool rounding_actions(const StationActions& s, bool no_points, double scale) {
  double size = 0.0;
  for (double v : s) size = std::max(size, std::abs(v));
  return size <= kRoundingChange * scale && no_points;
}

// The same for a record of a bar's force changes.
bool rounding_record(const HistoryRecord& r, double scale) {
  return rounding_actions(r.ds, r.points_begin == r.points_end, scale);
}

// The same for the records of the creeping bars of `state` the bank has
// still to fold.
vlx_base::Status<PhasingError> chain_serves_records(const PhasingCtx& ctx, const PhasingState& st,
                                                    const statics::CaseResult& state, const HereditaryState& h,
                                                    const DateBars& b, double t) {
  const auto& model = ctx.model();
  const auto& bars = state.bar_forces;
  const size_t n = std::min({h.records.size(), h.bank->folded.size(), b.creeping.size(), bars.size()});
  for (size_t i = 0; i < n; ++i) {
    if (h.bank->folded[i] == h.records[i].size() || !b.creeping[i]) continue;
    // The age first: the scale is read only for a record the chain does not
    // serve.
    std::optional<double> scale;
    for (size_t k = h.bank->folded[i]; k < h.records[i].size(); ++k) {
      const HistoryRecord& r = h.records[i][k];
      const double age = aged(r.date, b.shift[i]);
      if (age >= ctx.kernel().lowest_age && age <= ctx.kernel().highest_age) continue;
      if (!scale) scale = bar_action_scale(bars, i);
      if (rounding_record(r, *scale)) continue;
      return chain_serves(ctx.kernel(), st.regime, t, "bar", model.bars[i].id, age, b.script_dates);
    }
  }
  return Unit{};
}

// A load applied at a concrete age where the law gives no finite creep
// coefficient (the high-strength and B3 laws at age 0): its creep is not
// defined, whatever the kernel.  The text names the law, the age, the
// coefficient and what takes the load; under "one_shot", which creeps every
// force from the activation, it points to a hereditary kernel for a load
// applied later ("kelvin_chain" on a timeline of more than kVolterraDates
// `dates`).
PhasingError law_gives_no_creep(const vlx_model::creep::TimeDependentConcrete& law, CreepKernel::Kind kernel,
                                double t, const char* what, int64_t id, double age, double phi, size_t dates) {
  const bool one_shot = kernel == CreepKernel::Kind::OneShot;
  const std::string later = dates > kVolterraDates
                                ? " or, for a load applied later, use the \"kelvin_chain\" kernel" +
                                      volterra_too_long("it", dates)
                                : std::string(" or, for a load applied later, use the \"volterra\" kernel");
  return AnalysisError::invalid_input(vlx_text::format(
      "phasage Date({}): the concrete law {} gives no finite creep coefficient for a load applied at concrete age "
      "{} days (phi = {}), but {} {} {} — its creep is not defined; give that concrete an age the law serves "
      "(activate(..., age=...)){}",
      t, vlx_model::creep::printed(law.code), age, phi, what, id,
      one_shot ? "carries forces, which the \"one_shot\" kernel creeps from its activation at that age"
               : "takes a force change at that age",
      one_shot ? later : std::string()));
}

// A Date whose sub-steps ran out before its end: the creep coefficient of
// one loading date still moves by more than a sub-step's bound over the rest,
// which one step would cross as if it did not.  The text names the date, the
// concrete (a bar of it, cast or activated with that age), its loading day and
// age, how far the coefficient still rises and to what, and the ways out.
PhasingError substeps_run_out(const vlx_model::Model& model, const DateBars& b, double t,
                              const SubstepShortfall& s) {
  // A bar of that concrete: the first active one whose age shift it is, one
  // that creeps under the law first.
  std::optional<size_t> bar;
  for (size_t i : b.active)
    if (b.shift[i] == s.key.shift && (!bar || (b.creeping[i] && !b.creeping[*bar]))) bar = i;
  const double needed = std::ceil(s.rest / kMaxCreepStep);
  const std::string concrete =
      bar ? vlx_text::format("the concrete of bar {}", model.bars[*bar].id) : std::string("a concrete");
  return AnalysisError::invalid_input(vlx_text::format(
      "phasage Date({}): {} sub-steps, each moving the creep coefficient of every load by at most {}, reach only "
      "day {}: {}, loaded on day {} at age {} days, still creeps by phi = {} from there to day "
      "{} (to phi = {}) — at least {} more sub-steps, which the date does not take; give that concrete a later "
      "loading age (activate(..., age=...)){}",
      t, kMaxSubsteps, kMaxCreepStep, s.reached, concrete, s.key.tau,
      aged(s.key.tau, s.key.shift), s.rest, t, s.phi_end, needed,
      needed <= static_cast<double>(kMaxSubsteps)
          ? vlx_text::format(" or split the date (a date({}) before it)", s.reached)
          : std::string()));
}

// Runs, for every bar, per_bar(i, loads) on the pool in tasks of at least
// `min_task` bars, each task with its own per_bar = make_task() appending to
// its own list; the loads are joined in bar order.
template <class MakeTask>
std::vector<vlx_model::Load> bar_loads(size_t n, size_t min_task, MakeTask&& make_task) {
  const size_t workers = vlx_pool::num_threads();
  const size_t chunk = std::max(min_task, (n + 4 * workers - 1) / (4 * workers));
  const size_t tasks = n == 0 ? 0 : (n + chunk - 1) / chunk;
  auto parts = vlx_pool::parallel_map<std::vector<vlx_model::Load>>(tasks, [&](size_t k) {
    auto per_bar = make_task();
    std::vector<vlx_model::Load> out;
    const size_t end = std::min(n, (k + 1) * chunk);
    for (size_t i = k * chunk; i < end; ++i) per_bar(i, out);
    return out;
  });
  // The join is a gather into known slots: each task moves its loads to its
  // own offset, on the pool as well.
  std::vector<size_t> offset(tasks + 1, 0);
  for (size_t k = 0; k < tasks; ++k) offset[k + 1] = offset[k] + parts[k].size();
  std::vector<vlx_model::Load> all(offset[tasks]);
  vlx_pool::parallel_for(tasks, [&](size_t k) {
    std::move(parts[k].begin(), parts[k].end(), all.begin() + static_cast<std::ptrdiff_t>(offset[k]));
  });
  return all;
}

// The creep-coefficient steps of one Date, remembered by one task per key
// (a loading date, by its bit pattern): every bar and record of a Date with
// the same key gets the very value a fresh evaluation gives.  Bars cast
// together and records made at the same Date share their keys, so a task
// evaluates the law once per key instead of once per bar or record.  Past a
// few hundred keys it stops remembering and evaluates directly.
class StepMemo {
 public:
  template <class F>
  double get(double key, F&& evaluate) {
    const uint64_t bits = std::bit_cast<uint64_t>(key);
    // A bar's records come in date order: try the key after the last hit.
    if (next_ < keys_.size() && keys_[next_] == bits) return values_[next_++];
    auto it = std::lower_bound(keys_.begin(), keys_.end(), bits);
    const size_t k = static_cast<size_t>(it - keys_.begin());
    if (it != keys_.end() && *it == bits) {
      next_ = k + 1;
      return values_[k];
    }
    const double v = evaluate();
    if (keys_.size() < kMaxKeys) {
      keys_.insert(it, bits);
      values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(k), v);
      next_ = k + 1;
    }
    return v;
  }

 private:
  static constexpr size_t kMaxKeys = size_t{1} << 16;
  size_t next_ = 0;
  std::vector<uint64_t> keys_;
  std::vector<double> values_;
};

// The creep of one window [clock, t] of a tendon's concrete-stress history
// under the Kelvin chain: its new steps folded into the chain's units (a step
// dated before the clock enters with the creep it has had since), then every
// unit moved by its exact exponential update.  Returns the sum over the units
// of their change, the steps' creep over the window.
double kelvin_tendon_window(TendonHistory& th, const vlx_model::hereditary::KelvinChain& chain, PhiMemo& memo,
                            double clock, double t, double shift) {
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
    const double m = std::exp(-(t - clock) / chain.taus[j]);
    const double s2 = (th.unit_state[j] - th.unit_target[j]) * m + th.unit_target[j];
    sum += s2 - th.unit_state[j];
    th.unit_state[j] = s2;
  }
  return sum;
}

// The strains of station actions s creeping by c = ratio * factor, without
// shrinkage: e[k] at xi = 0.5 k; false when all are exactly zero.
bool station_strains(const StationActions& s, const std::array<double, 3>& rig, double ratio, double factor,
                     std::array<vlx_model::Strain4, 3>& e) {
  const double c = ratio * factor;
  bool any = false;
  for (size_t k = 0; k < 3; ++k) {
    const double n = s[3 * k], my = s[3 * k + 1], mz = s[3 * k + 2];
    e[k][0] = rig[0] == 0.0 ? 0.0 : n * c / rig[0];
    e[k][1] = 0.0;
    e[k][2] = rig[1] == 0.0 ? 0.0 : -my * c / rig[1];
    e[k][3] = rig[2] == 0.0 ? 0.0 : mz * c / rig[2];
    for (double x : e[k]) any = any || !(x == 0.0);
  }
  return any;
}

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
    const auto rig = effective_rig(model, ctx.index(), ctx.bar_e(), ctx.rigidities(), st.section_overrides, i);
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

}  // namespace

std::optional<vlx_model::Load> creep_strain_load(int64_t bar, const StationActions& s,
                                                 const std::array<double, 3>& rig, double ratio, double factor,
                                                 double shrinkage_step) {
  vlx_model::ImposedStrainParabolic l;
  l.bar = bar;
  std::array<vlx_model::Strain4, 3> e;
  station_strains(s, rig, ratio, factor, e);
  bool any = false;
  for (auto& x : e) {
    x[0] -= shrinkage_step;
    for (double v : x) any = any || !(v == 0.0);
  }
  if (!any) return std::nullopt;
  l.e0 = e[0];
  l.emid = e[1];
  l.e1 = e[2];
  return vlx_model::Load{l};
}

std::optional<vlx_model::Load> point_creep_load(int64_t bar, double L, const PointPart& p,
                                                const std::array<double, 3>& rig, double ratio, double factor) {
  const double c = ratio * factor;
  // N = -f[0] all along, My and Mz growing from zero at p.at.
  const double n = -p.f[0], my = -L * (1.0 - p.at) * p.f[2], mz = L * (1.0 - p.at) * p.f[1];
  vlx_model::ImposedStrainLinear l;
  l.bar = bar;
  l.x1 = p.at;
  l.x2 = 1.0;
  l.e1[0] = l.e2[0] = rig[0] == 0.0 ? 0.0 : n * c / rig[0];
  l.e2[2] = rig[1] == 0.0 ? 0.0 : -my * c / rig[1];
  l.e2[3] = rig[2] == 0.0 ? 0.0 : mz * c / rig[2];
  bool any = false;
  for (double v : l.e2) any = any || !(v == 0.0);
  if (!any) return std::nullopt;
  return vlx_model::Load{l};
}

namespace {

// The creep of a bar whose section varies: its actions times c, which the
// bar divides by its own rigidities along it, and the shrinkage apart.  A
// rigidity that is zero at mid-length leaves its strain out, as on a
// constant section.
void add_varying_creep_loads(int64_t bar, double L, const StationActions& s, const PointParts& points,
                             const std::array<double, 3>& rig, double ratio, double factor, double shrinkage_step,
                             const ShapeAmplitudes& shape, std::vector<vlx_model::Load>& out) {
  const double c = ratio * factor;
  auto actions = [&](double n, double my, double mz) {
    vlx_model::Strain4 e{};
    e[0] = rig[0] == 0.0 ? 0.0 : n * c;
    e[2] = rig[1] == 0.0 ? 0.0 : -my * c;
    e[3] = rig[2] == 0.0 ? 0.0 : mz * c;
    return e;
  };
  auto any = [](const vlx_model::Strain4& e) {
    for (double v : e)
      if (!(v == 0.0)) return true;
    return false;
  };
  vlx_model::ImposedStrainParabolic l;
  l.bar = bar;
  l.over_rigidity = true;
  l.e0 = actions(s[0], s[1], s[2]);
  l.emid = actions(s[3], s[4], s[5]);
  l.e1 = actions(s[6], s[7], s[8]);
  if (any(l.e0) || any(l.emid) || any(l.e1)) out.push_back(vlx_model::Load{l});
  {
    // The actions of such loads less their parabola, as their statics along
    // the bar give them: N = -L int q_x, My = -L^2 int (xi - s) q_z and
    // Mz = L^2 int (xi - s) q_y; strains (N, -My, Mz) times c.
    vlx_model::ImposedStrainParabolic w;
    w.bar = bar;
    w.over_rigidity = true;
    w.shape = true;
    const double on[3] = {rig[0] == 0.0 ? 0.0 : c, rig[1] == 0.0 ? 0.0 : c, rig[2] == 0.0 ? 0.0 : c};
    w.amplitudes = {-L * shape[0] * on[0],         L * L * shape[1] * on[1],       L * L * shape[2] * on[2],
                    -L * shape[3] / 3.0 * on[0], L * L * shape[4] / 6.0 * on[1], L * L * shape[5] / 6.0 * on[2]};
    bool some = false;
    for (double v : w.amplitudes) some = some || !(v == 0.0);
    if (some) out.push_back(vlx_model::Load{w});
  }
  if (!(shrinkage_step == 0.0)) {
    vlx_model::ImposedStrain sh;
    sh.bar = bar;
    sh.eps_x = -shrinkage_step;
    out.push_back(vlx_model::Load{sh});
  }
  for (const PointPart& p : points) {
    vlx_model::ImposedStrainLinear pl;
    pl.bar = bar;
    pl.over_rigidity = true;
    pl.x1 = p.at;
    pl.x2 = 1.0;
    pl.e1 = pl.e2 = actions(-p.f[0], 0.0, 0.0);
    const vlx_model::Strain4 e = actions(0.0, -L * (1.0 - p.at) * p.f[2], L * (1.0 - p.at) * p.f[1]);
    pl.e2[2] = e[2];
    pl.e2[3] = e[3];
    if (any(pl.e2)) out.push_back(vlx_model::Load{pl});
  }
}

}  // namespace

namespace {

// Whether the parabola through the stations, with the kink forces as point
// parts, holds the flow's actions all along the bar: one piece whose force
// and moment are at most quadratic.
bool parabola_holds(const vlx_model::ForceFlow& flow) {
  if (flow.pieces.size() != 1) return flow.pieces.empty();
  const auto quadratic = [](const vlx_model::FlowPoly& p) { return p[3] == 0.0 && p[4] == 0.0 && p[5] == 0.0; };
  return quadratic(flow.pieces.front().f) && quadratic(flow.pieces.front().m);
}

// The creep strains of what the parabola through the stations leaves out of
// the actions of each flow: N = -L c0 a, My = -c2 b and Mz = c1 b along the
// bar, strains (N, -My, Mz) times c over (EA, EIy, EIz); on a varying bar
// the actions times c, which the bar divides by its own rigidities.
void add_flow_creep_loads(int64_t bar, double L, std::span<const FlowPart> flows, const std::array<double, 3>& rig,
                          double ratio, double factor, bool varying, std::vector<vlx_model::Load>& out) {
  const double c = ratio * factor;
  for (const FlowPart& f : flows) {
    if (!f.flow || parabola_holds(*f.flow)) continue;
    const double actions[3] = {-L * f.c[0] * c, f.c[2] * c, f.c[1] * c};
    vlx_model::ImposedStrainParabolic l;
    l.bar = bar;
    l.over_rigidity = varying;
    l.flow = f.flow;
    l.flow_integrals = strain_integrals_of(f);
    bool any = false;
    for (size_t k = 0; k < 3; ++k) {
      l.flow_c[k] = rig[k] == 0.0 ? 0.0 : varying ? actions[k] : actions[k] / rig[k];
      any = any || !(l.flow_c[k] == 0.0);
    }
    if (any) out.push_back(vlx_model::Load{std::move(l)});
  }
}

}  // namespace

void add_creep_loads(int64_t bar, double L, const StationActions& s, const PointParts& points,
                     const std::array<double, 3>& rig, double ratio, double factor, double shrinkage_step,
                     std::vector<vlx_model::Load>& out, bool varying, const ShapeAmplitudes& shape,
                     std::span<const FlowPart> flows) {
  if (varying) {
    add_varying_creep_loads(bar, L, s, points, rig, ratio, factor, shrinkage_step, shape, out);
  } else {
    if (auto l = creep_strain_load(bar, s, rig, ratio, factor, shrinkage_step)) out.push_back(std::move(*l));
    for (const PointPart& p : points)
      if (auto l = point_creep_load(bar, L, p, rig, ratio, factor)) out.push_back(std::move(*l));
  }
  add_flow_creep_loads(bar, L, flows, rig, ratio, factor, varying, out);
}

void add_creep_loads(const statics::CaseResult& state, size_t b, const std::array<double, 3>& rig, double ratio,
                     double factor, double shrinkage_step, std::vector<vlx_model::Load>& out, bool varying) {
  const BarActions a = bar_actions(state, b);
  add_creep_loads(state.bar_forces.bar(b), state.bar_forces.length(b), a.s, a.points, rig, ratio, factor,
                  shrinkage_step, out, varying, varying ? shape_amplitudes(state, b) : ShapeAmplitudes{}, a.flows);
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

double relaxation_rho(const vlx_model::prestress::TendonLosses& l, double hours) {
  if (!l.relaxation || l.fpk <= 0.0 || l.sigma_pi <= 0.0 || hours <= 0.0) return 0.0;
  const auto [c, k] = relaxation_coeffs(*l.relaxation);
  const double mu = std::min(l.sigma_pi / l.fpk, 1.0);
  return c * std::exp(k * mu) * std::pow(hours / 1000.0, 0.75 * (1.0 - mu)) * 1e-5 * l.sigma_pi;
}

double relaxation_final(const vlx_model::prestress::TendonLosses& l) {
  if (!l.relaxation || l.sigma_pi <= 0.0 || l.fpk <= 0.0) return 0.0;
  const auto [c, k] = relaxation_coeffs(*l.relaxation);
  const double mu = std::min(l.sigma_pi / l.fpk, 1.0);
  return (5.0 / 6.0) * c * std::exp(k * mu) * std::pow(876.0, 0.75 * (1.0 - mu)) * 1e-5 * l.sigma_pi;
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
      auto rig_of = [&](size_t i) {
        return effective_rig(model, ctx_.index(), ctx_.bar_e(), ctx_.rigidities(), st.section_overrides, i);
      };
      vlx_pool::parallel_for_chunked(nb, 64, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
          if (!split[i] || !(own[i] > 0.0)) continue;
          Change& c = change[i];
          c.any = h.change_since_record(seen, i, c.ds, c.dp, c.dw, &c.df);
          if (!c.any) continue;
          // Simpson's rule over the stations of N^2 / EA + My^2 / EIy + Mz^2 / EIz.
          const auto rig = rig_of(i);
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
          "Date creep solved under the {} regime at date {} (ledger weighting is a superposition construct — "
          "linear-regime timelines only; the raw ledgers stay readable and their sum still "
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
  const auto& model = ctx_.model();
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
  const double ratio = law.creep_strain_ratio();
  auto rig_of = [&](size_t i) {
    return effective_rig(model, ctx_.index(), ctx_.bar_e(), ctx_.rigidities(), st.section_overrides, i);
  };
  auto varies = [&](size_t i) { return section_varies(model, ctx_.index(), st.section_overrides, i); };
  const BarAges ages = bar_ages(date_bars, law, clock, t, dsh);
  auto creeps = [&](size_t i) { return date_bars.creeping[i] != 0; };

  // A deferred loss applied ahead by a manual fraction is not yet due: the
  // interval creeps, and the losses accrue, on the state without the part of
  // it still credited, which ends where the Date alone would.
  std::optional<statics::CaseResult> ahead;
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
  const statics::CaseResult& seen = ahead ? *ahead : st.acc;
  const auto& bars = seen.bar_forces;

  std::vector<vlx_model::Load> loads;
  // Under the Kelvin chain, the window's creep of every bar's units: a tendon
  // starting its history reads its share at its level.
  BankStep window_creep;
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
          const BarActions a = bar_actions(seen, i);
          if (rounding_actions(a.s, a.points.empty(), bar_action_scale(bars, i))) return;
          undefined[i] = {aged(t0b, sh), law.creep_coefficient(aged(t, sh), aged(t0b, sh))};
          return;
        }
        add_creep_loads(seen, i, rig_of(i), ratio, dphi, ages.dsh[i], out, varies(i));
      };
    });
    for (size_t i = 0; i < undefined.size(); ++i)
      if (!std::isnan(undefined[i].first))
        return Err{law_gives_no_creep(law, kernel.kind, event_date, "bar", model.bars[i].id, undefined[i].first,
                                      undefined[i].second, date_bars.script_dates)};
  } else {
    if (!st.hereditary) vlx_base::panic("hereditary kernel implies HereditaryState (PhasingState::new invariant)");
    HereditaryState& h = *st.hereditary;
    // The end of the sub-step before recorded the state, and nothing moved
    // it since unless losses were solved or a credit is held back.
    // Within a date, what the losses of the sub-step before changed joins
    // the half of that sub-step's change dated at its end (a volterra bar's
    // records read into the date's sums stay as they are).
    if (!(step > 0 && recorded_at_step_end_ && !ahead))
      h.record_diffs(seen, clock,
                     step == 0 ? nullptr : kernel.kind == CreepKernel::Kind::Volterra ? &sums.counted : &h.bank->folded);
    recorded_at_step_end_ = false;
    if (kernel.kind == CreepKernel::Kind::KelvinChain) {
      // The chain's units carry the history: the window's creep is their
      // step, whatever the number of records behind it.
      if (!h.bank) vlx_base::panic("KelvinChain kernel implies the rate bank (PhasingState::new)");
      if (auto r = chain_serves_records(ctx_, st, seen, h, date_bars, event_date); !r) return r;
      window_creep =
          h.bank->advance_window(*kernel.chain, h.records, h.point_changes, clock, t, &ages.shift, &h.shape_changes,
                                 &h.flow_changes);
      const BankStep& creep = window_creep;
      h.forget_folded();
      loads = bar_loads(bars.size(), 16, [&] {
        return [&](size_t i, std::vector<vlx_model::Load>& out) {
          if (!creeps(i) || i >= creep.stations.size()) return;
          add_creep_loads(bars.bar(i), bars.length(i), creep.stations[i], creep.points[i], rig_of(i), ratio, 1.0,
                          ages.dsh[i], out, varies(i), creep.shapes[i], creep.flows[i]);
        };
      });
    } else {
      // Each record date's step of the law's creep coefficient, once for all
      // bars; phi at the clock is what the sub-step before left.  The records
      // there at the Date's start are read once, for every sub-step, at the
      // first; each sub-step then adds those made since, in record order.
      const std::vector<double>& dates = h.record_dates;
      auto find_date = [&](size_t& hint, double date) {
        // A bar's records come in date order: try after the last hit.
        if (!(hint < dates.size() && dates[hint] == date))
          hint = static_cast<size_t>(std::lower_bound(dates.begin(), dates.end(), date) - dates.begin());
        if (hint >= dates.size() || !(dates[hint] == date))
          vlx_base::panic("a hereditary record dated outside the record dates");
        return hint++;
      };
      // The age shifts in play.
      const size_t S = ages.distinct.size();
      // A record at an age where the law gives no finite creep coefficient
      // refuses the Date, unless it is the rounding of its solves: records
      // from the first[i]-th of each creeping bar, against the steps of
      // phi(k, q) (sub-step k, shift q) at their dates from `first_date` on.
      auto law_serves = [&](auto first, size_t first_date, size_t K,
                            const std::function<double(size_t, size_t, size_t)>& phi_step) -> Status<PhasingError> {
        bool any = false;
        for (size_t k = 0; k < K && !any; ++k)
          for (size_t q = 0; q < S && !any; ++q)
            for (size_t at = first_date; at < dates.size() && !any; ++at) any = !std::isfinite(phi_step(k, q, at));
        if (!any) return Unit{};
        for (size_t i = 0; i < h.records.size(); ++i) {
          if (!creeps(i)) continue;
          size_t hint = first_date;
          const double scale = bar_action_scale(bars, i);
          for (size_t n = first(i); n < h.records[i].size(); ++n) {
            const HistoryRecord& r = h.records[i][n];
            const size_t at = find_date(hint, r.date);
            for (size_t k = 0; k < K; ++k) {
              const double d = phi_step(k, ages.index[i], at);
              if (std::isfinite(d) || rounding_record(r, scale)) continue;
              const double age = aged(r.date, ages.shift[i]);
              return Err{law_gives_no_creep(law, kernel.kind, event_date, "bar", model.bars[i].id, age,
                                            law.creep_coefficient(aged(t, ages.shift[i]), age),
                                            date_bars.script_dates)};
            }
          }
        }
        return Unit{};
      };
      if (step == 0) {
        const size_t K = ends.size(), nb = h.records.size(), D = dates.size();
        // Per shift, the first record date its creeping bars read: the
        // records of a concrete start at its casting, and the steps of phi
        // are evaluated from there on only, once per date and sub-step end
        // (the clock first), each value into its own slot.
        std::vector<size_t> first(S, D);
        for (size_t i = 0; i < nb; ++i) {
          if (!creeps(i) || h.records[i].empty()) continue;
          size_t hint = D;
          first[ages.index[i]] = std::min(first[ages.index[i]], find_date(hint, h.records[i].front().date));
        }
        // table[q][(at - first[q]) * K + k]: the step of sub-step k at shift
        // q for a load dated dates[at].
        std::vector<std::vector<double>> table(S);
        bool finite = true;
        for (size_t q = 0; q < S; ++q) {
          if (first[q] >= D) continue;
          const double sh = ages.distinct[q];
          const size_t n = D - first[q];
          std::vector<double> phi(n * (K + 1));
          vlx_pool::parallel_for_chunked(n, 64, [&](size_t begin, size_t end) {
            for (size_t a = begin; a < end; ++a) {
              const double tau = aged(dates[first[q] + a], sh);
              for (size_t k = 0; k <= K; ++k)
                phi[a * (K + 1) + k] = kernel_phi(kernel, law, aged(k == 0 ? clock : ends[k - 1], sh), tau);
            }
          });
          table[q].resize(n * K);
          for (size_t a = 0; a < n; ++a)
            for (size_t k = 0; k < K; ++k) {
              const double d = phi[a * (K + 1) + k + 1] - phi[a * (K + 1) + k];
              finite = finite && std::isfinite(d);
              table[q][a * K + k] = d;
            }
        }
        if (auto r = finite ? Status<PhasingError>{Unit{}} : law_serves([](size_t) { return size_t{0}; }, 0, K,
                                [&](size_t k, size_t q, size_t at) {
                                  return at < first[q] ? 0.0 : table[q][(at - first[q]) * K + k];
                                });
            !r)
          return r;
        // A step that is zero, or not finite (rounding, which has no creep),
        // adds nothing: it becomes 0, whose product with a finite change
        // leaves a sum as it is (a sum is never -0: it starts at +0 and no
        // sum of two values rounds to -0 unless both are).
        if (!finite)
          for (auto& tq : table)
            for (double& d : tq)
              if (!std::isfinite(d)) d = 0.0;
        sums = SubstepSums{};
        sums.bars = nb;
        sums.substeps = K;
        // The records made during the date are read from the clock's date on:
        // the change of the first sub-step is half dated at the clock.
        sums.dates = D > 0 && dates[D - 1] == clock ? D - 1 : D;
        sums.counted.assign(nb, 0);
        sums.stations.assign(K * nb, StationActions{});
        sums.points.assign(K * nb, PointParts{});
        sums.shapes.assign(K * nb, ShapeAmplitudes{});
        sums.flows.assign(K * nb, FlowParts{});
        const size_t chunk = 16;
        vlx_pool::parallel_for((nb + chunk - 1) / chunk, [&](size_t c) {
          size_t hint = 0;
          // One bar's sums, component-major so that the sub-steps of a
          // component run as one loop over contiguous values.
          std::vector<double> acc(15 * K);
          for (size_t i = c * chunk; i < std::min(nb, (c + 1) * chunk); ++i) {
            if (!creeps(i)) continue;
            const size_t q = ages.index[i];
            std::fill(acc.begin(), acc.end(), 0.0);
            bool shaped = false;
            for (const auto& r : h.records[i]) {
              const double* d = &table[q][(find_date(hint, r.date) - first[q]) * K];
              const ShapeAmplitudes& dw = h.shape_of(i, r);
              bool plain = true;
              const bool shape = r.shape != kNoShape;
              for (double x : r.ds) plain = plain && std::isfinite(x);
              for (double x : dw) plain = plain && std::isfinite(x);
              shaped = shaped || shape;
              if (plain) {
                for (size_t c9 = 0; c9 < 9; ++c9) {
                  double* a = &acc[c9 * K];
                  const double x = r.ds[c9];
                  for (size_t k = 0; k < K; ++k) a[k] += d[k] * x;
                }
                // A zero change adds +0 or -0: nothing.
                if (shape)
                  for (size_t c6 = 0; c6 < 6; ++c6) {
                    double* a = &acc[(9 + c6) * K];
                    const double x = dw[c6];
                    for (size_t k = 0; k < K; ++k) a[k] += d[k] * x;
                  }
              } else {
                // A change that is not finite: each step taken or left as
                // it stands (0 times it is not nothing).
                for (size_t k = 0; k < K; ++k) {
                  if (d[k] == 0.0) continue;
                  for (size_t c9 = 0; c9 < 9; ++c9) acc[c9 * K + k] += d[k] * r.ds[c9];
                  for (size_t c6 = 0; c6 < 6; ++c6) acc[(9 + c6) * K + k] += d[k] * dw[c6];
                }
                shaped = true;
              }
              for (uint32_t p = r.points_begin; p < r.points_end; ++p) {
                const PointPart& pp = h.point_changes[i][p];
                for (size_t k = 0; k < K; ++k)
                  if (!(d[k] == 0.0)) add_point(sums.points[i * K + k], pp.at, pp.f, d[k]);
              }
              for (const FlowPart& fp : h.flows_of(i, r))
                for (size_t k = 0; k < K; ++k)
                  if (!(d[k] == 0.0)) add_flow(sums.flows[i * K + k], fp, d[k]);
            }
            for (size_t k = 0; k < K; ++k) {
              for (size_t c9 = 0; c9 < 9; ++c9) sums.stations[i * K + k][c9] = acc[c9 * K + k];
              if (shaped)
                for (size_t c6 = 0; c6 < 6; ++c6) sums.shapes[i * K + k][c6] = acc[(9 + c6) * K + k];
            }
            sums.counted[i] = h.records[i].size();
          }
        });
      }
      const std::vector<double> later(dates.begin() + static_cast<std::ptrdiff_t>(sums.dates), dates.end());
      // Their steps of phi, at each shift: phi at the clock is what the
      // sub-step before evaluated at its end (the newest date's, at the clock
      // itself, is evaluated now), each value into its own slot.
      std::vector<std::vector<double>> dphis(S);
      sums.later_phi.resize(S);
      for (size_t q = 0; q < S; ++q) {
        const double sh = ages.distinct[q];
        std::vector<double>& before = sums.later_phi[q];
        std::vector<double> now(later.size());
        vlx_pool::parallel_for_chunked(later.size(), 256, [&](size_t begin, size_t end) {
          for (size_t j = begin; j < end; ++j) now[j] = kernel_phi(kernel, law, aged(t, sh), aged(later[j], sh));
        });
        dphis[q].resize(later.size());
        for (size_t j = 0; j < later.size(); ++j)
          dphis[q][j] = now[j] - (j < before.size() ? before[j]
                                                    : kernel_phi(kernel, law, aged(clock, sh), aged(later[j], sh)));
        before = std::move(now);
      }
      if (auto r = law_serves([&](size_t i) { return sums.counted[i]; }, sums.dates, 1,
                              [&](size_t, size_t q, size_t at) { return dphis[q][at - sums.dates]; });
          !r)
        return r;
      loads = bar_loads(bars.size(), 16, [&] {
        return [&, hint = sums.dates](size_t i, std::vector<vlx_model::Load>& out) mutable {
          if (!creeps(i)) return;
          // The strains are linear in the actions: the records' changes are
          // weighted and summed first, and turned into strains once.
          StationActions sum = sums.stations[i * sums.substeps + step];
          PointParts points = sums.points[i * sums.substeps + step];
          ShapeAmplitudes w = sums.shapes[i * sums.substeps + step];
          FlowParts flows = sums.flows[i * sums.substeps + step];
          for (size_t n = sums.counted[i]; n < h.records[i].size(); ++n) {
            const auto& r = h.records[i][n];
            const double d = dphis[ages.index[i]][find_date(hint, r.date) - sums.dates];
            if (d == 0.0 || !std::isfinite(d)) continue;  // not finite: rounding, which has no creep
            for (size_t c = 0; c < 9; ++c) sum[c] += d * r.ds[c];
            // A record without a shape change adds d times zero: nothing.
            if (r.shape != kNoShape)
              for (size_t c = 0; c < 6; ++c) w[c] += d * h.shape_changes[i][r.shape][c];
            for (uint32_t q = r.points_begin; q < r.points_end; ++q) {
              const PointPart& p = h.point_changes[i][q];
              add_point(points, p.at, p.f, d);
            }
            for (const FlowPart& p : h.flows_of(i, r)) add_flow(flows, p, d);
          }
          add_creep_loads(bars.bar(i), bars.length(i), sum, points, rig_of(i), ratio, 1.0, ages.dsh[i], out,
                          varies(i), w, flows);
        };
      });
    }
  }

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
    if (auto r = hereditary_step(std::move(loads), date_bars, ages.distinct, ages.index, clock, t,
                                 kernel.kind == CreepKernel::Kind::Volterra ? sums.counted
                                                                            : st.hereditary->bank->folded,
                                 ahead ? &*ahead : nullptr, crept);
        !r)
      return r;
  }
  date_times_.creep_solve += lap(mark);

  // Deferred losses of the live tendons, on the state after the creep.
  std::vector<vlx_model::Load> losses, credited;
  double largest_loss = 0.0;  // the largest force change of a tendon, to measure the recovery by
  RecoveryPasses recovery;     // each tendon's losses, which the concrete unloads by
  recovery.applied.assign(st.live_tendons.size(), {});
  if (st.hereditary)
    while (st.hereditary->tendon_history.size() < st.live_tendons.size()) st.hereditary->tendon_history.emplace_back();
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
          b.parts.push_back(FlowPart{r.part.flow, r.part.sums, {}});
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
    const auto creep_term = [&](TendonHistory* th_point, double xi, double sig, double& out) -> Status<PhasingError> {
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
        for (size_t c = 0; c < 9; ++c) last[c] += h.last_inner[pos][c];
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
            for (size_t j = 0; j < nu; ++j) {
              PointParts ps, pt;
              for (const PointUnits& u : bank.points[pos]) {
                add_point(ps, u.at, u.state[j], 1.0);
                add_point(pt, u.at, u.target[j], 1.0);
              }
              seeded_state[j] = level_of(xi, bank.unit_state[pos * bank.units + j], ps,
                                         bank.shape_state[pos * bank.units + j], {}) +
                                flows_level(bf.state[j]);
              seeded_target[j] = level_of(xi, bank.unit_target[pos * bank.units + j], pt,
                                          bank.shape_target[pos * bank.units + j], {}) +
                                 flows_level(bf.target[j]);
            }
            if (pos < window_creep.stations.size())
              seeded_window = level_of(xi, window_creep.stations[pos], window_creep.points[pos],
                                       window_creep.shapes[pos], {}) +
                              flows_level(bf.moved);
          }
        } else {
          for (const HistoryRecord& r : h.records[pos]) {
            PointParts p(h.point_changes[pos].begin() + r.points_begin, h.point_changes[pos].begin() + r.points_end);
            const double step = level_of(xi, r.ds, p, h.shape_of(pos, r), h.flows_of(pos, r));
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
        double s = kelvin_tendon_window(th, *kernel.chain, memo, clock, t, sh);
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
      } else if (mat) {
        double s = 0.0;
        for (const auto& [d, step] : th.steps) {
          const double dphi = memo.get(aged(t, sh), aged(d, sh)) - memo.get(aged(clock, sh), aged(d, sh));
          if (std::isfinite(dphi)) {
            s += step * dphi;
          } else if (std::abs(step) > kRoundingChange * std::abs(sig)) {  // as for the bars, rounding has no creep
            return Err{law_gives_no_creep(law, kernel.kind, event_date, "the tendon on bar", live.tendon.bar,
                                          aged(d, sh), memo.get(aged(t, sh), aged(d, sh)), date_bars.script_dates)};
          }
        }
        out = -s;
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
      for (size_t j = 0; j < knots.size(); ++j)
        if (auto r = creep_term(th_mid ? &th_mid->ends[j] : nullptr, knots[j], sigma_at[j], C_end[j]); !r) return r;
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
  date_times_.losses += lap(mark);
  return Unit{};
}

}  // namespace vlx_analysis::phasing
