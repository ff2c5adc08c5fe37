// What solve_reglage hands to the two solution paths, and the outer loop of
// passes they share.
#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "analysis/reglage/reglage.hpp"

namespace vlx_analysis::reglage {

struct PathInput {
  const vlx_model::Model& model;
  const std::vector<RegUnknownSpec>& unknowns;  // the caller's, for constraint texts
  const std::vector<RegTarget>& targets;
  ReglageObjective objective;
  const ReglageOptions& options;
  std::vector<CompiledUnknown> compiled_unknowns;
  std::vector<CompiledTarget> compiled_targets;
  std::vector<double> weights;
  std::vector<std::pair<double, double>> bounds;  // (lower, upper) per unknown
  vlx_base::StopCheck* stop = &vlx_base::StopCheck::never();
};

// Every check of solve_reglage, in order, and the compiled problem.
vlx_base::Result<PathInput, ReglageError> compile_reglage(const vlx_model::Model& model,
                                                          const std::vector<RegUnknownSpec>& unknowns,
                                                          const std::vector<RegTarget>& targets,
                                                          ReglageObjective objective, const ReglageOptions& options);

using Rows = std::vector<std::vector<double>>;

// The linearisation of a pass: the sensitivity rows at the current state
// and, per target, the resolution of its observable there (how far the
// rounding the state is resolved to can move it).  A goal met within that
// resolution is met, and a factor moving by less than the observables can
// tell has settled.
struct Linearised {
  Rows rows;
  std::vector<double> floors;
};

// The path-specific steps of a pass: the linearisation at the current
// state, and the observables re-measured at new factors (which become the
// current state).
struct PassSteps {
  std::function<vlx_base::Result<Linearised, ReglageError>(const std::vector<double>& x)> sensitivities;
  std::function<vlx_base::Result<std::vector<double>, ReglageError>(const std::vector<double>& x)> measure;
};

// Passes until the factors settle and the goals are met; `y` holds the
// observables measured at x = 0.
vlx_base::Result<ReglageResults, ReglageError> outer_loop(const PathInput& in, std::vector<double> y,
                                                          const PassSteps& steps);

vlx_base::Result<ReglageResults, ReglageError> solve_linear_path(const PathInput& in);
vlx_base::Result<ReglageResults, ReglageError> solve_cable_path(const PathInput& in);

}  // namespace vlx_analysis::reglage
