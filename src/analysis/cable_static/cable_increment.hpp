// The coupled cable-frame increment about an accumulated state, as staged
// construction solves it while cables are active: the frame's base forces
// are in equilibrium and frozen; the cables are exact catenaries at the
// total displacement, and only the change of their forces from the base
// enters the increment:
//   K du = dF + (cable forces at u_base + du, current l0)
//             - (cable forces at u_base, base l0).
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/cable_static/cable_increment_error.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"
#include "cable/catenary_options.hpp"
#include "model/model.hpp"

namespace vlx_analysis::cable_static {

// One cable as the increment sees it: active after the event.
struct CableSpec {
  std::optional<double> l0_prev;  // its l0 before the increment; absent: it enters now
  int64_t id = 0;
  size_t pos1 = 0, pos2 = 0;  // anchor node positions
  double ea = 0.0;
  double w = 0.0;
  double l0 = 0.0;  // unstrained length in this increment
};

// The increment alone: du in u_full, the reaction increment (change of the
// cable pulls included) and the bar forces of the increment; case id of
// `increment`, non-superposable.  `u_base` holds 6 global values per node;
// the anchor positions are valid node positions.
vlx_base::Result<statics::CaseResult, IncrementError> solve_cable_increment(
    const vlx_model::Model& model, vlx_model::LoadCase increment, const std::vector<double>& u_base,
    const std::vector<CableSpec>& cables, const vlx_cable::kernel::CableSolveOptions& catenary);

}  // namespace vlx_analysis::cable_static
