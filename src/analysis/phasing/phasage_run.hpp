// A phasing run: one timeline of construction events replayed on one model.
// The run owns its context and its accumulated state; events are applied in
// list order, each by the arm of its kind, and the first failure ends the run
// with nothing rolled back.
#pragma once
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/phasing/cable_phase_state.hpp"
#include "analysis/phasing/creep_substeps.hpp"
#include "analysis/phasing/phase_event.hpp"
#include "analysis/phasing/phasing_ctx.hpp"
#include "analysis/phasing/phasing_snapshot.hpp"
#include "analysis/phasing/phasing_state.hpp"
#include "analysis/phasing/tendon_groups.hpp"
#include "base/stop.hpp"
#include "elements/local_frame.hpp"
#include "model/bar_chord.hpp"

namespace vlx_analysis::phasing {

class PhiMemo;
struct SubstepSums;
struct DateBars;
struct DateSubstep;

// The Date events of a timeline.
size_t count_dates(std::span<const PhaseEvent> timeline);

struct ResumeOrigin {
  std::string label;
  double date = 0.0;
  uint64_t model_fingerprint = 0;
};

// Wall time of the stages of the Date events of a run so far, in seconds:
// building the creep loads (on the pool), solving them, the deferred losses
// of the live tendons (their loads and their solve).  Read by benchmarks;
// no result depends on it.
struct DateStageTimes {
  double creep_loads = 0.0;
  double creep_solve = 0.0;
  double losses = 0.0;
  size_t dates = 0;
  size_t substeps = 0;  // the sub-steps the dates were integrated through
  size_t recovery_passes = 0;  // the most passes the recovery of one step's losses took
};

struct PhasageResult {
  std::vector<std::pair<std::string, statics::CaseResult>> etats;  // timeline order
  statics::CaseResult final_state;
  std::vector<std::pair<std::string, PhasingSnapshot>> snapshots;
  PrestressLedgers ledgers;
  std::vector<PlacementRecord> placements;  // ascending node id
  std::vector<SectionStage> section_stages;
  std::vector<std::pair<const char*, AnalysisRegime>> regime_stamps;
  std::optional<ResumeOrigin> resumed_from;
};

class PhasageRun {
 public:
  // Refuses a model with cable elements, then builds the context (model
  // validation) and the zero state.  Model and law are borrowed for the
  // run's life.
  static vlx_base::Result<PhasageRun, PhasingError> make(const vlx_model::Model& model,
                                                         const vlx_model::creep::TimeDependentConcrete& law,
                                                         CreepKernel kernel, double t0);

  // A run continuing from a save point on the same model and law: the model
  // fingerprint, the law fingerprint, no cable elements, the context at the
  // snapshot's clock start, then the restored state.  The run keeps the
  // snapshot's etats and runs one-shot.
  static vlx_base::Result<PhasageRun, PhasingError> resume(const vlx_model::Model& model,
                                                           const vlx_model::creep::TimeDependentConcrete& law,
                                                           const PhasingSnapshot& snapshot);

  // The cable-aware run: refuses a model without cable elements (a cable
  // event refusal), then builds the context and the zero state; one-shot
  // creep.
  static vlx_base::Result<PhasageRun, PhasingError> make_with_cables(const vlx_model::Model& model,
                                                                      const vlx_model::creep::TimeDependentConcrete& law,
                                                                      double t0);
  // resume for a model with cable elements: no cable elements is refused
  // first, then the two fingerprints, the context and the state,
  // active cables and their lengths included.
  static vlx_base::Result<PhasageRun, PhasingError> resume_with_cables(
      const vlx_model::Model& model, const vlx_model::creep::TimeDependentConcrete& law,
      const PhasingSnapshot& snapshot);

  // The state of every active cable, ascending cable id, from the exact
  // catenary of its length between the accumulated anchor positions; a
  // cable that cannot be solved fails as a coupled cable element.
  vlx_base::Result<std::vector<CablePhaseState>, PhasingError> cable_states() const;

  // One event: the regime guard, then the arm of the event's kind.  A
  // PrestressLosses event takes the draw-in of the tendons its calls share
  // with the events around it from `shares` (`tendon_shares`); none: each
  // call is a tendon of its own.
  vlx_base::Status<PhasingError> apply(const PhaseEvent& event, std::span<const TendonShare> shares = {});
  // The events in order, stopping at the first failure (the state reached,
  // the failing event's partial effect included, stays).  `interrupted` is
  // asked between events; when it answers true the loop stops and reports
  // it through `was_interrupted`.  The iterative increments of a
  // non-linear regime ask it between their passes as well; an event stopped
  // that way is left half-applied, like a failing one.
  vlx_base::Status<PhasingError> run(std::span<const PhaseEvent> events, vlx_base::StopCheck& interrupted) {
    StopScope scope(*this, interrupted);
    script_dates_ = date_times_.dates + count_dates(events);
    const TendonBarLookup lookup = [this](int64_t bar) { return tendon_bar(bar); };
    // A strand open at the save point this run resumes from: its bar as the
    // model has it.
    if (open_strand_ && !(open_strand_->bar.length > 0.0)) {
      if (auto b = lookup(open_strand_->tendon.bar))
        open_strand_->bar = *b;
      else
        open_strand_.reset();
    }
    if (open_strand_ && open_strand_->first && !(open_strand_->first->bar.length > 0.0)) {
      if (auto b = lookup(open_strand_->first->tendon.bar))
        open_strand_->first->bar = *b;
      else
        open_strand_->first.reset();
    }
    const auto plan = tendon_shares(events, open_tendons_, lookup, open_strand_);
    for (size_t k = 0; k < events.size(); ++k) {
      const size_t i = plan.order.empty() ? k : plan.order[k];
      if (interrupted.requested()) {
        interrupted_ = true;
        return vlx_base::Unit{};
      }
      const double clock = state_.date;
      auto r = apply(events[i], plan.shares[i]);
      if (r) r = unilateral_held(i, events[i], clock);
      if (!r) {
        if (r.error().is_interrupted()) {
          interrupted_ = true;
          return vlx_base::Unit{};
        }
        return r;
      }
      if (std::holds_alternative<events::Sauver>(events[i])) note_open_calls(plan, i);
    }
    open_tendons_ = plan.open;
    open_strand_ = plan.open_strand;
    return vlx_base::Unit{};
  }
  vlx_base::Status<PhasingError> run(std::span<const PhaseEvent> events) {
    return run(events, vlx_base::StopCheck::never());
  }
  bool was_interrupted() const { return interrupted_; }

  PhasageResult into_result() &&;
  // A run continuing from this one's state: a fresh context on the same
  // model, law, clock start and kernel, a copy of the state and of the save
  // points.  Nothing of this run is changed.
  vlx_base::Result<PhasageRun, PhasingError> fork() const;
  // fork() on a fork point of this run's active set shared by several
  // branches (PhasingCtx::fork_point), so that they build its working model
  // once between them.
  vlx_base::Result<PhasageRun, PhasingError> fork_at(std::shared_ptr<PhasingCtx::ForkPoint> at) const;

  const PhasingCtx& ctx() const { return ctx_; }
  const PhasingState& state() const { return state_; }
  const DateStageTimes& date_stage_times() const { return date_times_; }

 private:
  PhasageRun(PhasingCtx ctx, PhasingState state) : ctx_(std::move(ctx)), state_(std::move(state)) {}

  // Installs the run loop's interruption test for the loop's duration.
  struct StopScope {
    StopScope(PhasageRun& run, vlx_base::StopCheck& stop) : run_(run) { run_.stop_ = &stop; }
    ~StopScope() { run_.stop_ = &vlx_base::StopCheck::never(); }
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;
    PhasageRun& run_;
  };

  // A bar as the grouping of tendons and strands reads it: its length, its
  // nodes, where its flexible part ends and its local axes; none for a bar
  // the model lacks.
  std::optional<TendonBar> tendon_bar(int64_t bar) const;
  // The live tendons that naming `named` bars reaches, each whole: every
  // piece of a tendon drawn over several bars, and of a pre-tensioned strand
  // drawn bar by bar the pieces it runs on through, as cutting an anchorage
  // or the bench reaches the whole tendon or strand.  `takes` says which live
  // tendons an event acts on at all (those on the bench, those bearing
  // losses, ...): a piece it does not take is neither reached nor passed
  // through.
  std::vector<bool> whole_tendons(const std::set<int64_t>& named,
                                  const std::function<bool(const LiveTendon&)>& takes) const;
  // Writes into the snapshot the Sauver at event `i` just took the tendon
  // and the strand the plan has open there.
  void note_open_calls(const TendonPlan& plan, size_t i);
  // Refuses event `i`, applied at day `clock`, when its accumulated state
  // pulls on a unilateral support standing then (unilateral_stages.hpp).
  vlx_base::Status<PhasingError> unilateral_held(size_t i, const PhaseEvent& event, double clock) const;
  // apply without naming the event in a refusal of a tendon's force.
  vlx_base::Status<PhasingError> dispatch(const PhaseEvent& event, std::span<const TendonShare> shares);
  vlx_base::Status<PhasingError> charg(const events::Charg& e);
  vlx_base::Status<PhasingError> deactivate(const events::Deactivate& e);
  vlx_base::Status<PhasingError> prestress(const events::Prestress& e);
  vlx_base::Status<PhasingError> prestress_losses(const events::PrestressLosses& e,
                                                  std::span<const TendonShare> shares);
  vlx_base::Status<PhasingError> prestress_loss_ratio(const events::PrestressLossRatio& e);
  vlx_base::Status<PhasingError> detension(const events::Detension& e);
  vlx_base::Status<PhasingError> grout(const events::Grout& e);
  vlx_base::Status<PhasingError> release_bench(const events::ReleaseBench& e);
  vlx_base::Status<PhasingError> date(const events::Date& e);
  // One sub-step of a Date from the clock to t (creep, shrinkage and the
  // deferred losses); sets `crept` / `lost` when it solved an increment.  The
  // caller moves the clock.
  // `ends` are the Date's sub-step ends, k this one's index (t = ends[k]).
  vlx_base::Status<PhasingError> date_step(const std::vector<double>& ends, size_t k, double event_date,
                                           const DateBars& bars, PhiMemo& memo, SubstepSums& sums, bool& crept,
                                           bool& lost);
  // The creep loads of a sub-step under the run's kernel (the Kelvin window's
  // creep kept in `s` for the losses); volterra_creep_loads those of the
  // volterra kernel.
  vlx_base::Status<PhasingError> date_creep_loads(DateSubstep& s, SubstepSums& sums,
                                                  std::vector<vlx_model::Load>& loads);
  vlx_base::Status<PhasingError> volterra_creep_loads(DateSubstep& s, SubstepSums& sums,
                                                      std::vector<vlx_model::Load>& loads);
  // The deferred losses of the live tendons over a sub-step, on the state
  // after its creep, with the concrete's recovery; sets `lost` when it solved
  // them.
  vlx_base::Status<PhasingError> date_losses(DateSubstep& s, PhiMemo& memo, bool& lost);
  // The creep solve of a hereditary sub-step [clock, t] under the history's
  // creep `loads`, with the step's own creep; records the change it makes
  // (the first fixed[i] records of bar i are read into sums already).
  vlx_base::Status<PhasingError> hereditary_step(std::vector<vlx_model::Load> loads, const DateBars& bars,
                                                 const std::vector<double>& distinct,
                                                 const std::vector<size_t>& index, double clock, double t,
                                                 const std::vector<size_t>& fixed, statics::CaseResult* ahead,
                                                 bool& crept);
  // The loading dates whose creep a Date advances: the active bars' casting
  // dates, the live tendons' tensioning dates and, for a hereditary kernel,
  // the dates at which other events changed the forces.
  std::vector<LoadingDate> loading_dates() const;
  vlx_base::Status<PhasingError> sauver(const events::Sauver& e);
  vlx_base::Status<PhasingError> jack(const events::Jack& e);
  vlx_base::Status<PhasingError> jack_to_zero(const events::JackToZero& e);
  vlx_base::Status<PhasingError> replace_support(const events::ReplaceSupport& e);
  vlx_base::Status<PhasingError> place_hinge(const events::PlaceHinge& e);
  vlx_base::Status<PhasingError> close_hinge(const events::CloseHinge& e);
  vlx_base::Status<PhasingError> replace_hinge(const events::ReplaceHinge& e);
  vlx_base::Status<PhasingError> modify_section(const events::ModifySection& e);
  vlx_base::Status<PhasingError> activate_placed(const events::ActivatePlaced& e);
  vlx_base::Status<PhasingError> set_regime(AnalysisRegime r);
  // Solves the loads (even none) on the active set, books them to S(Po),
  // stamps them when there are any, then redistributes onto every live
  // tendon.
  vlx_base::Status<PhasingError> solve_po_then_redistribute(std::vector<vlx_model::Load> loads, const char* kind);

  PhasingCtx ctx_;
  PhasingState state_;
  std::vector<std::pair<std::string, PhasingSnapshot>> snapshots_;
  std::optional<ResumeOrigin> resumed_from_;
  // The tendons over several bars the events run so far left open: the next
  // run's events may not go on with them.
  std::vector<OpenTendon> open_tendons_;
  // The pre-tensioned strand drawn bar by bar they left open: the next run's
  // pieces go on with it.
  std::optional<OpenStrand> open_strand_;
  bool interrupted_ = false;
  // The run loop's interruption test while `run` is on the stack, else the
  // one that never stops.
  vlx_base::StopCheck* stop_ = &vlx_base::StopCheck::never();
  DateStageTimes date_times_;
  // Whether the last sub-step of a Date recorded the accumulated state at its
  // end and nothing changed it since.
  bool recorded_at_step_end_ = false;
  // The Date events of the timeline `run` was given, those applied before it
  // included: what a refusal calls the timeline's length.
  size_t script_dates_ = 0;
};

// What is wrong with the concrete age an activation gives its bars, or
// nothing: it must be a finite number of days >= 0.
std::optional<std::string> activation_age_defect(std::optional<double> age);

// A fresh run of the events: the result, or the first error.
vlx_base::Result<PhasageResult, PhasingError> solve_phasage_with_kernel(
    const vlx_model::Model& model, const vlx_model::creep::TimeDependentConcrete& law, CreepKernel kernel, double t0,
    std::span<const PhaseEvent> events);

// A fresh cable-aware run of the events: the result and the final cable
// states, or the first error.
vlx_base::Result<std::pair<PhasageResult, std::vector<CablePhaseState>>, PhasingError> solve_phasage_cables(
    const vlx_model::Model& model, const vlx_model::creep::TimeDependentConcrete& law, double t0,
    std::span<const PhaseEvent> events);

}  // namespace vlx_analysis::phasing
