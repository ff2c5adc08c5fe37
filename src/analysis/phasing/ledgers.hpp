// The origin ledgers of a phasing run: the accumulated state split into
// S(G) (permanent loads and structural effects), S(Po) (prestress at
// tensioning and its elastic redistribution) and S(DeltaP) (deferred losses),
// and the weighted state they allow without a rerun.
#pragma once
#include <optional>
#include <string>

#include "analysis/phasing/phasing_error.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"

namespace vlx_analysis::phasing {

struct PrestressLedgers {
  statics::CaseResult ledger_g;
  statics::CaseResult ledger_po;
  statics::CaseResult ledger_dp;
  // The first event after which the split no longer holds.
  std::optional<std::string> ledger_invalidated_by;

  // Sets the note unless one is already there (the first event wins).
  void invalidate(std::string note) {
    if (!ledger_invalidated_by) ledger_invalidated_by = std::move(note);
  }

  // `final` with every displacement, reaction and bar end value x replaced by
  // ((x + (w_g - 1) g) + (w_po - 1) po) + (w_dp - 1) dp, in that order.
  // Refuses a non-finite weight, invalidated ledgers, and ledgers whose
  // layout differs from `final`.
  vlx_base::Result<statics::CaseResult, PhasingError> weighted(const statics::CaseResult& final, double w_g,
                                                               double w_po, double w_dp) const;
};

}  // namespace vlx_analysis::phasing
