// What holds the states of a save point together: the accumulated state is
// the sum of its three origin ledgers (every increment of a run is booked to
// both), and every bar of every state is in equilibrium with what acts along
// it (every increment's end forces are).  Numbers edited or damaged after a
// run wrote them break one or the other; the rounding of a run does not.
#pragma once
#include <string>

#include "analysis/analysis_error.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"
#include "model/model.hpp"

namespace vlx_analysis::phasing {

// Every displacement, reaction and bar end force and displacement of `acc`
// against ledger_g + ledger_po + ledger_dp, each kind of value (forces,
// moments, translations, rotations) within a rounding share of the largest
// value of its kind in the four states.  The text names the value, its node
// or bar and the two numbers.  A ledger of another length than `acc` is the
// layout refusal.
vlx_base::Status<AnalysisError> check_ledger_sum(const vlx_model::Model& model, const statics::CaseResult& acc,
                                                 const statics::CaseResult& ledger_g,
                                                 const statics::CaseResult& ledger_po,
                                                 const statics::CaseResult& ledger_dp);

// Every bar of state `name` whose loads along it the state knows (not read
// at its ends only, not on a bed, whose reaction is not kept): its internal
// forces at mid-span from the origin side and from the extremity side agree
// within a rounding share of the forces and moments the bar carries.
vlx_base::Status<AnalysisError> check_bar_balance(const vlx_model::Model& model, const std::string& name,
                                                  const statics::CaseResult& state);

}  // namespace vlx_analysis::phasing
