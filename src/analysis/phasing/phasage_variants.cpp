/*
 * Derives several phasing results from one run, by copying it or by feeding it further events. For
 * a variant tree the prefix is run first, one fork point is taken from its state, and each pool
 * task then writes the slot of its own branch; the slots are read in order after the loop. A stage
 * chain keeps one run throughout, so each stage starts from the state the previous one reached.
 */
#include "analysis/phasing/phasage_variants.hpp"

#include <optional>

#include "pool/pool.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;

Result<PhasageRun, PhasingError> PhasageRun::fork() const { return fork_at(ctx_.fork_point(state_.view())); }

Result<PhasageRun, PhasingError> PhasageRun::fork_at(std::shared_ptr<PhasingCtx::ForkPoint> at) const {
  // A context on the same model, law, clock start and kernel; the state and
  // the save points are copied whole.
  PhasageRun branch(ctx_.branch(std::move(at)), state_);
  // The constructor takes only the context and the state, so the rest of what a run carries over
  // is copied by hand. stop_ stays at its default: a branch must not hold a pointer to the
  // StopCheck of this run's caller.
  branch.snapshots_ = snapshots_;
  branch.resumed_from_ = resumed_from_;
  // run() passes both to tendon_shares, so the branch's events are grouped against the tendons and
  // the strand left open here.
  branch.open_tendons_ = open_tendons_;
  branch.open_strand_ = open_strand_;
  return branch;
}

Result<std::vector<PhasageResult>, PhasingError> run_variants(const PhasageRun& run,
                                                              std::span<const std::vector<PhaseEvent>> branches) {
  if (branches.empty()) return Err{PhasingError::empty_variant_tree()};
  // The optional lets a slot exist before its result does. Tasks write distinct elements of a
  // vector that is never resized, so no lock is needed.
  std::vector<std::optional<Result<PhasageResult, PhasingError>>> slots(branches.size());
  // Branches whose increments start on the prefix's active set share its
  // working model, built once.
  const auto at = run.ctx().fork_point(run.state().view());
  // Every branch runs to its end, whatever its siblings do.
  vlx_pool::parallel_for(branches.size(), [&](size_t k) {
    auto branch = run.fork_at(at);
    if (!branch) {
      slots[k].emplace(Err{std::move(branch).error()});
      return;
    }
    auto r = branch->run(branches[k]);
    if (!r) slots[k].emplace(Err{std::move(r).error()});
    else slots[k].emplace(std::move(branch).value().into_result());
  });
  std::vector<PhasageResult> out;
  out.reserve(branches.size());
  // Both paths of a task fill its slot, so the optional is engaged here. If branches 1 and 3 fail,
  // the error of branch 1 is returned even when 3 finished first, and the result of branch 0 is
  // dropped.
  for (auto& s : slots) {
    if (!*s) return Err{std::move(*s).error()};
    out.push_back(std::move(*s).value());
  }
  return out;
}

Result<std::vector<PhasageResult>, PhasingError> solve_phasage_variants(
    const vlx_model::Model& model, const vlx_model::creep::TimeDependentConcrete& law, double t0,
    std::span<const PhaseEvent> prefix, std::span<const std::vector<PhaseEvent>> branches) {
  auto run = PhasageRun::make(model, law, CreepKernel::one_shot(), t0);
  if (!run) return Err{std::move(run).error()};
  auto r = run->run(prefix);
  if (!r) return Err{std::move(r).error()};
  return run_variants(*run, branches);
}

Result<PhasageResult, PhasingError> chain_phasage(const vlx_model::Model& model,
                                                  const vlx_model::creep::TimeDependentConcrete& law, double t0,
                                                  std::span<const std::vector<PhaseEvent>> stages) {
  if (stages.empty())
    return Err{PhasingError::staging(StagingRejectKind{
        "SUITE phasage chain has no stages: chain_phasage requires at least one stage timeline (an empty stage list "
        "is a caller bug, not a degenerate request)"})};
  auto run = PhasageRun::make(model, law, CreepKernel::one_shot(), t0);
  if (!run) return Err{std::move(run).error()};
  // An empty stage applies no event and passes. A failing one ends the chain, and the results of
  // the stages before it go with the local run.
  for (const auto& stage : stages) {
    auto r = run->run(stage);
    if (!r) return Err{std::move(r).error()};
  }
  return std::move(run).value().into_result();
}

}  // namespace vlx_analysis::phasing
