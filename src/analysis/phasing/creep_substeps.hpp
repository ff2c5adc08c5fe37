// The sub-steps through which one creep interval is integrated, whatever the
// number of dates a script writes.
#pragma once
#include <functional>
#include <vector>

namespace vlx_analysis::phasing {

// Largest change of the creep coefficient of any loading date over one
// sub-step.
inline constexpr double kMaxCreepStep = 0.02;

// The ends of the sub-steps of [from, to]: every sub-step moves phi(., tau)
// by at most kMaxCreepStep for every loading date tau of `taus` (those whose
// change over the whole interval is larger decide), the steps growing
// geometrically with the time since loading.  The last end is `to` itself; an
// empty or backward interval, or one no tau changes by more than the bound,
// is one step.  Depends on its arguments alone, so a resumed run cuts an
// interval exactly as the uninterrupted one.
std::vector<double> creep_substeps(double from, double to, std::vector<double> taus,
                                   const std::function<double(double t, double tau)>& phi);

}  // namespace vlx_analysis::phasing
