// Drivers composing several timelines into phasing runs: the variant tree
// (one shared prefix, then each branch from its own copy of the prefix
// state, branches on the pool) and the stage chain (stages applied one after
// the other to one run).  Both run the one-shot creep kernel on a fresh run;
// each result equals, bit for bit, the run of the concatenated events.
#pragma once
#include <span>
#include <vector>

#include "analysis/phasing/phasage_run.hpp"

namespace vlx_analysis::phasing {

// Forks `run` once per branch and runs each branch to its end on the pool,
// one result slot per branch.  The branches share one fork point: the
// working model of the prefix's active set is built once, by the first
// branch that solves on that set.  The first error in branch order wins; an
// empty branch list is refused.  `run` is only read.
vlx_base::Result<std::vector<PhasageResult>, PhasingError> run_variants(
    const PhasageRun& run, std::span<const std::vector<PhaseEvent>> branches);

// The prefix run once (its error ends the call before any branch), then
// run_variants.
vlx_base::Result<std::vector<PhasageResult>, PhasingError> solve_phasage_variants(
    const vlx_model::Model& model, const vlx_model::creep::TimeDependentConcrete& law, double t0,
    std::span<const PhaseEvent> prefix, std::span<const std::vector<PhaseEvent>> branches);

// The stages applied in order to one run; an empty stage list is refused
// before any run is built.
vlx_base::Result<PhasageResult, PhasingError> chain_phasage(const vlx_model::Model& model,
                                                            const vlx_model::creep::TimeDependentConcrete& law,
                                                            double t0,
                                                            std::span<const std::vector<PhaseEvent>> stages);

}  // namespace vlx_analysis::phasing
