// The sub-steps through which one creep interval is integrated, whatever the
// number of dates a script writes.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace vlx_analysis::phasing {

// Largest change of the creep coefficient of any loading date over one
// sub-step.
inline constexpr double kMaxCreepStep = 0.02;

// Longest sub-step, as a share of the time since the oldest loading date in
// play.  The creep a step's change has within it is integrated over the step,
// whose error grows with its length against the age of the loads: at a
// quarter, two spans precast at 2 and 730 days, made continuous and crept to
// a century, came 0.12 % off the integral equation under bhp1 for some cuts
// of the century into dates; at an eighth they stay within 0.07 %, for some
// 20 % more sub-steps on a long date.
inline constexpr double kMaxGrowth = 0.125;

// The most sub-steps one interval is cut into.
inline constexpr size_t kMaxSubsteps = 100000;

// A loading date tau of concrete whose age at date d is d + shift (shift 0:
// the clock is the age).
struct LoadingDate {
  double tau = 0.0, shift = 0.0;
  auto operator<=>(const LoadingDate&) const = default;
};

// An interval the sub-steps could not cross within the bound: after
// kMaxSubsteps of them they reached `reached`, and the creep coefficient of
// loading date `key` (the one that moves most) still rises by `rest` from
// there to the interval's end, where it reads `phi_end` (ages as for `key`).
struct SubstepShortfall {
  LoadingDate key;
  double reached = 0.0, rest = 0.0, phi_end = 0.0;
};

// The sub-steps of an interval: their ends, ascending, the last one the
// interval's end; or, when kMaxSubsteps do not reach it within the bound,
// the shortfall (and `ends` the sub-steps that were cut).
struct SubstepPlan {
  std::vector<double> ends;
  std::optional<SubstepShortfall> shortfall;
};

// The sub-steps of [from, to]: every sub-step moves phi(., tau) by at most
// kMaxCreepStep for every loading date tau of `taus` (those whose change over
// the whole interval is larger decide), the steps growing geometrically with
// the time since loading, none longer than kMaxGrowth times the time since the
// oldest of those dates (the changes a step makes creep from within it, and a
// long date crossed in doubling steps dated them too coarsely).  Where every
// tau has settled (none changes by more than the bound over the interval),
// the steps still grow so, from the oldest tau before `to`.  An empty or
// backward interval, or one whose taus all come at or after its start and
// change by no more than the bound, is one step.  Depends on its arguments
// alone, so a resumed run cuts an interval exactly as the uninterrupted one.
SubstepPlan creep_substeps(double from, double to, std::vector<double> taus,
                           const std::function<double(double t, double tau)>& phi);

// The same for loading dates of concrete of several ages: phi is read at the
// ages, phi(t + shift, tau + shift).  With every shift 0 the steps are those
// of the plain dates.
SubstepPlan creep_substeps(double from, double to, std::vector<LoadingDate> taus,
                           const std::function<double(double t, double tau)>& phi);

// d + shift, and d itself when the shift is 0.
inline double aged(double d, double shift) { return shift == 0.0 ? d : d + shift; }

}  // namespace vlx_analysis::phasing
