// Influence lines: the value of one effect (a support reaction, a node
// displacement or an internal force along a bar) under a unit load at each of
// a list of load nodes.  The effect is linear in the displacements, so by
// reciprocity its ordinates are the displacements of one solve whose load is
// the effect's row; the unit-load sweep (one case per load node, all solved on
// one factorisation) gives the same values and is kept as the reference and
// for the lines the one solve cannot deliver.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::statics {

// The support reaction at a node DOF, global axes.
struct ReactionEffect {
  int64_t node = 0;
  size_t component = 0;  // 0..5 = dx .. rz
};
// A node displacement component, global axes.
struct DisplacementEffect {
  int64_t node = 0;
  size_t component = 0;
};
// The internal force at relative abscissa xi of a bar, local axes, N tension-positive.
struct BarForceEffect {
  int64_t bar = 0;
  double xi = 0.0;
  size_t component = 0;  // 0..5 = N, Ty, Tz, Mx, My, Mz
};
// Alternative order: Reaction, Displacement, BarForce.
using InfluenceEffect = std::variant<ReactionEffect, DisplacementEffect, BarForceEffect>;

struct InfluenceLine {
  std::vector<int64_t> load_nodes;  // the caller's order, not sorted
  std::vector<double> x;            // global X of each load node
  std::vector<double> values;       // the effect under a unit load at each load node
  // The positions in the three lists of the points that are not load nodes
  // (a bar-force section's own point), ascending; empty for most lines.
  std::vector<size_t> section_points;
  // The line's shape inside each segment [k, k+1]: the ordinates at one and
  // two thirds of it, through which with the end ordinates the segment is
  // the cubic the line follows on a bar without span loads; NaN where the
  // segment is read straight (no bar under it, a jump, or a bar whose line
  // is straight to rounding).  Empty: every segment straight.
  std::vector<std::array<double, 2>> thirds;
};

// The effect under a unit load along (0..2) or about (3..5) global axis
// `load_comp` at each load node.  Errors: a model with cable elements, a load
// component of 6 or more, a model or load node that fails validation, an
// effect naming a node or bar the model lacks or a component of 6 or more,
// a load node the model lacks, a load component the analysis option leaves
// inactive, a reaction at a node without a support, a bar abscissa xi
// outside [0, 1], the pipeline's assembly, factorisation and residual gate,
// and a non-finite effect value; interrupted when `stop` asks (between the
// build's phases, the solves and blocks of the sweep's reading).  The
// caller's model is never changed.
vlx_base::Result<InfluenceLine, AnalysisError> influence_line(
    const vlx_model::Model& model, const InfluenceEffect& effect, const std::vector<int64_t>& load_nodes,
    size_t load_comp, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The line of influence_line with, for an internal force inside a bar
// (0 < xi < 1) under a unit force (load_comp 0..2), the section's own point:
// where the bar's two end nodes follow each other in `load_nodes`, the
// effect under the unit load standing on the section itself is inserted
// between them (as a direct solve with that load on the bar reads it), on
// both sides of the section where the force jumps there (two points at one
// abscissa, the side of the earlier load node first), each listed with the id
// of the later load node.  A bar with rigid offsets, a unit moment
// (load_comp 3..5) or end nodes apart in the list leave the line as
// influence_line gives it.  Under a unit force the line also gets its
// shape between two points a bar joins (`thirds`, see add_thirds in the
// source), read from the same solve.  Same errors.
vlx_base::Result<InfluenceLine, AnalysisError> influence_line_with_section(
    const vlx_model::Model& model, const InfluenceEffect& effect, const std::vector<int64_t>& load_nodes,
    size_t load_comp, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The same line by the unit-load sweep: one case per load node, one
// multi-column solve behind the residual gate, each case read for the effect.
// Same errors; the ordinates agree with influence_line to rounding.
vlx_base::Result<InfluenceLine, AnalysisError> influence_line_sweep(
    const vlx_model::Model& model, const InfluenceEffect& effect, const std::vector<int64_t>& load_nodes,
    size_t load_comp, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::statics
