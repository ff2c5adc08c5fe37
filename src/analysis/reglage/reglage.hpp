// The reglage entry: validation of the caller's problem, its compiled form,
// the linearisation of one pass into an optimiser problem, the rank test of
// the equality goals, the folding of multipliers per target and unknown,
// and the readable names of constraint rows.  The passes themselves run in
// the linear path (a model without cables: superposed unit responses) or the
// cable path (each pass linearised about a re-analysed cable equilibrium).
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "analysis/reglage/optim/optim_solve.hpp"
#include "analysis/reglage/reglage_types.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::reglage {

// The model is only read.  Runs the cable path when the model has cable
// elements, else the linear path.  `stop` is asked before every pass and
// every analysis; a request ends the call with Interrupted.
vlx_base::Result<ReglageResults, ReglageError> solve_reglage(
    const vlx_model::Model& model, const std::vector<RegUnknownSpec>& unknowns, const std::vector<RegTarget>& targets,
    ReglageObjective objective, const ReglageOptions& options,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The linear problem of one pass about the factors x, where the observables
// are y and rows[i] is the sensitivity of target i to each unknown.
optim::OptimProblem compile_problem(size_t n, const std::vector<double>& weights,
                                    const std::vector<std::pair<double, double>>& bounds,
                                    const std::vector<std::vector<double>>& rows,
                                    const std::vector<CompiledTarget>& targets, const std::vector<double>& y,
                                    const std::vector<double>& x);

// One equality goal: its sensitivity row, its target index and its value.
struct EqualityEntry {
  std::vector<double> row;
  size_t target = 0;
  double value = 0.0;
};

// Refuses equality goals whose rows are (numerically) linearly dependent:
// DependentEqualities when their values agree, ContradictoryEqualities when
// they do not.
vlx_base::Status<ReglageError> check_equality_structure(const std::vector<EqualityEntry>& rows, double svd_rank_tol);

// (per target multipliers, per unknown bound multipliers) of a solution.
std::pair<std::vector<double>, std::vector<double>> net_multipliers(const optim::OptimSolution& solution,
                                                                    const optim::OptimProblem& problem,
                                                                    size_t n_targets, size_t n_unknowns);

// "target 2 upper range side on BarForce { bar: 12, end: 1, comp: 4 }", ...
std::string describe(const optim::ConstraintRef& c, const std::vector<RegTarget>& targets,
                     const std::vector<RegUnknownSpec>& unknowns);

// |v - value| for an equality, the excess outside a range otherwise.
double goal_violation(const CompiledTarget& t, double v);

// Largest violation divided by each target's scale, from 0, NaN skipped; a
// violation within the target's floor (when `floors` holds one per target)
// counts 0.
double max_scaled_violation(const std::vector<CompiledTarget>& targets, const std::vector<double>& y,
                            const std::vector<double>& floors = {});

}  // namespace vlx_analysis::reglage
