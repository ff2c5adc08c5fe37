// A live tendon's force lowered (or raised) by a loss, at one place or
// along its bar, with the loads of the change; refused where it would leave
// the tendon no prestress or take its steel beyond its strength.
#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "analysis/phasing/phase_hinge.hpp"
#include "analysis/phasing/phasing_error.hpp"
#include "analysis/phasing/phasing_reasons.hpp"
#include "analysis/phasing/phasing_records.hpp"
#include "base/result.hpp"
#include "model/model.hpp"

namespace vlx_analysis::phasing {

class PhasingCtx;

// Lowers the force of live tendon `index` by `loss` (raises it for a
// negative loss).  Refused, the tendon unchanged: a change that would leave
// it no prestress, or take its steel beyond fpk * ap when both are given,
// a tendon no later event and no resume of a save point could take.
vlx_base::Status<PhasingError> lose_tendon_force(LiveTendon& live, size_t index, double loss, TendonForceCause cause);

// Lowers a live tendon's force by a loss that varies along its bar, linear
// between the bar's ends and its middle (`loss` at xi = 0, 0.5, 1): the
// middle's loss moves `tendon.force`, the rest the tendon's profile.  The
// loads of the change (a negative force with its profile) are appended to
// `loads`.  Refused as `lose_tendon_force` refuses, and where the force
// would end without prestress anywhere along the bar.
vlx_base::Status<PhasingError> lose_tendon_force_along(const PhasingCtx& ctx, LiveTendon& live, size_t index,
                                                       const std::array<double, 3>& loss, double length,
                                                       TendonForceCause cause, std::vector<vlx_model::Load>& loads,
                                                       std::span<const PhaseHinge> hinges = {});

// The same with the loss given at knots (xi, loss) running from xi = 0 to
// xi = 1, linear between them.
vlx_base::Status<PhasingError> lose_tendon_force_along(const PhasingCtx& ctx, LiveTendon& live, size_t index,
                                                       std::span<const ForceKnot> loss, double length,
                                                       TendonForceCause cause, std::vector<vlx_model::Load>& loads,
                                                       std::span<const PhaseHinge> hinges = {});

}  // namespace vlx_analysis::phasing
