// The loads a tendon puts on its bar and the forces a member's own tendons
// hold at its bars' ends.  The other rules of tendons live beside them:
// their force along a bar as one record (`tendon_flow`), the concrete stress
// at their level (`tendon_level_stress`), where they read their losses
// (`strand_losses`, `tendon_loss_grid`) and the changes of their force
// (`tendon_force_change`).
#pragma once
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "analysis/phasing/phase_hinge.hpp"
#include "analysis/phasing/phasing_error.hpp"
#include "analysis/phasing/phasing_records.hpp"
#include "analysis/phasing/strand_losses.hpp"
#include "analysis/phasing/tendon_flow.hpp"
#include "analysis/phasing/tendon_force_change.hpp"
#include "analysis/phasing/tendon_level_stress.hpp"
#include "analysis/phasing/tendon_loss_grid.hpp"
#include "base/result.hpp"
#include "model/index.hpp"
#include "model/model.hpp"
#include "model/prestress_pretension_bond.hpp"
#include "model/prestress_tendon.hpp"

namespace vlx_analysis::phasing {

class PhasingCtx;

// The two anchor forces of a constant-force tendon (global axes), origin
// first; empty when the bar is not in the model.  Where the bar's end is
// released about its local z (a model release, or an open row of `hinges`),
// the couple the tendon holds off the axis there is a load on the bar at
// that end, inside the release; elsewhere it acts at the node with the force.
vlx_base::Result<std::vector<vlx_model::Load>, PhasingError> tendon_anchor_loads(
    const PhasingCtx& ctx, const vlx_model::prestress::Tendon& tendon, std::span<const PhaseHinge> hinges = {});

// The equivalent loads of a tendon at its force on a bar of the given
// length: the balancing line load and anchor forces of a post-tensioned (or
// fully bonded pre-tensioned) tendon, the bond-ramp set of a transferred
// strand with a free end, nothing for a strand still on the bench.  A
// post-tensioned tendon with a force `profile` (`LiveTendon::profile`, two
// knots or more) carries `tendon.force` + dP(xi) along the bar instead (a
// removal passes the negated knots), exactly for the piecewise linear
// profile; a strand with a profile carries f(xi) (`tendon.force` + dP(xi)),
// f its developed fraction.  An invalid bond profile is refused.  `hinges`: as for the anchor
// loads.
vlx_base::Result<std::vector<vlx_model::Load>, PhasingError> tendon_full_load_set(
    const PhasingCtx& ctx, const vlx_model::prestress::Tendon& tendon,
    const std::optional<vlx_model::prestress::PretensionBond>& pretension, double length,
    std::span<const ForceKnot> profile = {}, std::span<const PhaseHinge> hinges = {});

// The forces the nodes exert on each bar on account of its live tendons'
// own force (local axes, origin then extremity; one entry per model bar, all
// of them zero where no tendon acts; empty without any): what the tendons'
// load sets put at the bars' ends along and across each bar, the couples
// left out (no geometric stiffness reads them).  A tendon bonded to its
// member or guided in its duct bends with it, its tension at any cut
// balancing the compression it puts in the concrete there: these forces act
// on no geometric stiffness (`vlx_assembly::without_own_forces`).  A strand
// on the bench holds none.  An invalid bond profile is refused.
vlx_base::Result<std::vector<std::array<double, 12>>, PhasingError> tendon_own_end_forces(
    const vlx_model::Model& model, const vlx_model::Index& index, std::span<const LiveTendon> tendons);

}  // namespace vlx_analysis::phasing
