// Values of one case read along a bar.  An ordinary case is read anywhere
// through its bar record.  The minimum and the maximum of an envelope hold,
// for every stored end value, its extreme over the enveloped states, each
// taken from whichever state gives it: their bar ends read those extremes, but
// no state's span recovery can be rebuilt from them, so a value inside the bar
// (or beyond its ends) would be neither the minimum nor the maximum there and
// is refused.  A state that does not know what acts between the ends of some
// bar (CaseResult::ends_only) is read at those bars' ends under the same rule.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"

namespace vlx_analysis::statics {

struct BarReadError {
  enum class Kind : uint8_t {
    EnvelopeInterior,  // an envelope case read at an xi other than 0 or 1
    EnvelopeEndSlope,  // the end slope of an envelope case on a shear-flexible bar
    EnvelopeMixed,     // a weighted sum of several forces of an envelope case
    StateInterior,     // an ends-only bar of a state read at an xi other than 0 or 1
    StateEndSlope,     // the end slope of an ends-only bar with shear deformation
    OutsideBar,        // an xi outside [0, 1] (or NaN): past the bar's ends
    BedUnknown,        // the bed reaction of an envelope case or of an ends-only bar
  };
  Kind kind = Kind::EnvelopeInterior;
  int64_t bar = 0;
  double xi = 0.0;
  size_t component = 0;  // EnvelopeEndSlope: 4 (ry) or 5 (rz)

  std::string message() const;
  bool operator==(const BarReadError&) const = default;
};

// Every reader refuses an xi outside [0, 1] (NaN included): the recovery
// formulas would extrapolate past the bar's ends.
//
// Internal force component (0..5 = N, Ty, Tz, Mx, My, Mz) of the bar at
// position b of case `c` at xi, and the six of them.
vlx_base::Result<double, BarReadError> case_force_at(const CaseResult& c, size_t b, size_t component, double xi);
vlx_base::Result<std::array<double, 6>, BarReadError> case_forces_at(const CaseResult& c, size_t b, double xi);

// The generalized stress (CONTRG) constant + sum of coeffs[k] * force k at
// xi.  On an envelope case each force's extreme comes from its own state, so
// a sum of more than one of them is refused.
vlx_base::Result<double, BarReadError> case_generalized_stress_at(const CaseResult& c, size_t b,
                                                                  const std::array<double, 6>& coeffs,
                                                                  double constant, double xi);

// Local displacement component (0..5 = u, v, w, thx, thy, thz) at xi, and the
// six of them.
vlx_base::Result<double, BarReadError> case_disp_at(const CaseResult& c, size_t b, size_t component, double xi);
vlx_base::Result<std::array<double, 6>, BarReadError> case_disps_at(const CaseResult& c, size_t b, double xi);

// Whether every value case `c` holds for the bar at position b is finite:
// its end forces and displacements and what acts along it.  A value read
// from such a record that is not finite overflowed in the reading (loads or
// factors near the largest double); one read from a record that holds a
// value that is not finite carries it.
bool bar_record_finite(const CaseResult& c, size_t b);

// The force the Winkler bed exerts on the bar at position b, in global axes
// (zero for a bar without a bed): with the support reactions it balances
// the loads.  Refused on an envelope case and on a bar of a state that keeps
// its ends only, where the loads along the bar are not known.
vlx_base::Result<std::array<double, 3>, BarReadError> case_bed_force(const CaseResult& c, size_t b);

}  // namespace vlx_analysis::statics
