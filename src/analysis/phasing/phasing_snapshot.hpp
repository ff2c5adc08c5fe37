// The resumable state of a phasing run at a save point: everything a resumed
// run needs besides the model and the concrete law, which are given again and
// checked against the two fingerprints.  Every keyed list is strictly
// ascending by its key, so equal states give equal snapshots.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/phasing/phasing_error.hpp"
#include "analysis/phasing/phase_hinge.hpp"
#include "analysis/phasing/phasing_records.hpp"
#include "analysis/phasing/tendon_groups.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"
#include "model/creep.hpp"
#include "model/model.hpp"

namespace vlx_analysis::phasing {

struct PhasingSnapshot {
  std::string label;                  // the save point's label
  uint64_t model_fingerprint = 0;     // of the run's model
  uint64_t concrete_fingerprint = 0;  // of the run's concrete law
  double t0_start = 0.0;              // the run's clock start, days
  double date = 0.0;                  // the clock at the save point
  double shr_prev = 0.0;              // shrinkage strain at that clock
  std::vector<int64_t> active_bars;      // strictly ascending
  std::vector<int64_t> active_supports;  // node ids, strictly ascending
  std::vector<std::pair<int64_t, double>> bar_t0;  // (bar, activation date), ascending by bar
  // (bar, concrete age when activated) of the bars activated with an age,
  // ascending by bar; written as the "age" of their bar_t0 records.
  std::vector<std::pair<int64_t, double>> bar_age;
  std::vector<LiveTendon> live_tendons;            // in the run's order
  std::vector<PhaseHinge> hinges;                  // open and closed, ascending by (bar, end)
  statics::CaseResult acc;                                  // the accumulated state over the full model
  std::vector<std::pair<std::string, statics::CaseResult>> etats;                 // recording order
  std::vector<std::pair<int64_t, vlx_model::Support>> support_overrides;  // by node, ascending
  statics::CaseResult ledger_g, ledger_po, ledger_dp;
  std::optional<std::string> ledger_invalidated_by;
  std::vector<PlacementRecord> placements;                    // ascending by node
  std::vector<std::pair<int64_t, int64_t>> section_overrides;  // (bar, section), ascending by bar
  std::vector<SectionStage> section_stages;                    // swap order
  std::vector<std::pair<int64_t, double>> active_cables;       // (cable, l0), ascending by cable
  // The tendons over several bars and the strand drawn bar by bar whose
  // calls a later call of the same stressing operation could go on with
  // (nothing but Etat or Sauver after their last calls, or calls of other
  // tendons gathered apart from them): a run resumed from it refuses to go
  // on with them, as the one run refuses the save point then.  The strand's
  // bars are read from the model on resume (left zero here).
  std::vector<OpenTendon> open_tendons;
  std::optional<OpenStrand> open_strand;

  bool operator==(const PhasingSnapshot&) const = default;
};

// FNV-1a 64 of the law's printed form; the printed form of another build may
// differ, so a snapshot resumes under the build that saved it.
uint64_t concrete_fingerprint(const vlx_model::creep::TimeDependentConcrete& law);

// A saved accumulated state against the model it is applied to: six values
// per node in u_full and reactions (a layout mismatch names "acc.u_full",
// ...), then one bar record per model bar in model order.
vlx_base::Status<AnalysisError> check_state_fits_model(const vlx_model::Model& model, const statics::CaseResult& acc);

}  // namespace vlx_analysis::phasing
