// What the pieces of a Date share: the bars it creeps and their concrete's
// ages, one sub-step's context, the rounding below which a change has no
// creep, the refusals of a kernel that cannot give a creep, and the pool
// helpers that build per-bar loads.  Read by the Date's files only.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/phasing/creep_kernel.hpp"
#include "analysis/phasing/creep_strain.hpp"
#include "analysis/phasing/creep_substeps.hpp"
#include "analysis/phasing/hereditary_state.hpp"
#include "analysis/phasing/phasing_ctx.hpp"
#include "analysis/phasing/phasing_error.hpp"
#include "analysis/phasing/phasing_state.hpp"
#include "analysis/phasing/regime.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/stop.hpp"
#include "model/creep.hpp"
#include "pool/pool.hpp"

namespace vlx_analysis::phasing {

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
  // Per model bar, which of the twist (1), the shear along y (2) and along
  // z (4) creep in an active bar (its section does not change within a
  // Date).
  std::vector<uint8_t> shear_twist;
};

DateBars date_bars(const PhasingCtx& ctx, const PhasingState& st);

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
                 double dsh);

// The rigidities bar i's creep strains are divided by (see CreepRigidity).
CreepRigidity date_bar_rigidity(const PhasingCtx& ctx, const PhasingState& st, const DateBars& b, size_t i);

// Up to this many dates a timeline is one the "volterra" kernel serves: each
// of its dates re-reads every record of the history before it (one per bar
// and sub-step), so its time per date grows with the dates before it and a
// timeline's with their cube (on a deck cast span by span, 30 bars a span, a
// date a week later: 0.27 s a stage at 40 stages, 0.93 s at 80).  A refusal
// on a longer timeline points to the kernel whose dates cost the same however
// many come before them, and says why not "volterra".
constexpr size_t kVolterraDates = 40;

std::string volterra_too_long(const char* takes, size_t dates);

// The Kelvin chain serves loads applied at the ages it follows the law at:
// a force change of concrete of another age (a NaN age included) is
// refused, naming what takes it, its age and the ages served.  The way out
// depends on the regime and on the timeline's `dates`: under the linear one
// the "volterra" kernel takes any age (on a long timeline "one_shot" serves
// its length), but no other kernel runs a date under second order.
vlx_base::Status<PhasingError> chain_serves(const CreepKernel& kernel, AnalysisRegime regime, double t,
                                            const char* what, int64_t id, double age, size_t dates);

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
inline bool rounding_actions(const StationActions& s, bool no_points, double scale) {
  double size = 0.0;
  for (double v : s) size = std::max(size, std::abs(v));
  return size <= kRoundingChange * scale && no_points;
}

// The same for a record of a bar's force changes.
inline bool rounding_record(const HistoryRecord& r, double scale) {
  return rounding_actions(r.ds, r.points_begin == r.points_end, scale);
}

// The same for the records of the creeping bars of `state` the bank has
// still to fold.
vlx_base::Status<PhasingError> chain_serves_records(const PhasingCtx& ctx, const PhasingState& st,
                                                    const statics::CaseResult& state, const HereditaryState& h,
                                                    const DateBars& b, double t);

// A load applied at a concrete age where the law gives no finite creep
// coefficient (the high-strength and B3 laws at age 0): its creep is not
// defined, whatever the kernel.  The text names the law, the age, the
// coefficient and what takes the load; under "one_shot", which creeps every
// force from the activation, it points to a hereditary kernel for a load
// applied later ("kelvin_chain" on a timeline of more than kVolterraDates
// `dates`).
PhasingError law_gives_no_creep(const vlx_model::creep::TimeDependentConcrete& law, CreepKernel::Kind kernel,
                                double t, const char* what, int64_t id, double age, double phi, size_t dates);

// A Date whose sub-steps ran out before its end: the creep coefficient of
// one loading date still moves by more than a sub-step's bound over the rest,
// which one step would cross as if it did not.  The text names the date, the
// concrete (a bar of it, cast or activated with that age), its loading day and
// age, how far the coefficient still rises and to what, and the ways out.
PhasingError substeps_run_out(const vlx_model::Model& model, const DateBars& b, double t,
                              const SubstepShortfall& s);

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

// The creep of a kelvin_chain run under the second-order regime: the bank
// gives each bar's creep of the window in rate form, and the imposed strains
// are solved to second order about the accumulated state.  The caller moves
// the clock.
vlx_base::Status<PhasingError> date_rate_form(const PhasingCtx& ctx, PhasingState& st, const DateBars& date_bars,
                                     vlx_base::StopCheck& stop, double t, double clock, double dsh,
                                     double ratio, double event_date, bool& crept);

// One sub-step [clock, t] of a Date: its ends, the state its creep and
// losses are read on (`seen`: the accumulated state, or with the deferred
// losses a manual fraction took ahead of their date held back, `ahead`),
// the shrinkage step and the bars' ages over it, and under the Kelvin chain
// the window's creep of every bar's units (a tendon starting its history
// reads its share at its level).
struct DateSubstep {
  const std::vector<double>& ends;
  size_t step = 0;
  double t = 0.0, clock = 0.0, event_date = 0.0;
  double dsh = 0.0, ratio = 0.0;
  const DateBars& bars;
  BarAges ages;
  std::optional<statics::CaseResult> ahead;
  BankStep window_creep;
  const statics::CaseResult& seen(const PhasingState& st) const { return ahead ? *ahead : st.acc; }
};

}  // namespace vlx_analysis::phasing
