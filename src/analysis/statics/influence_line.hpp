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
#include <string>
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
  // The abscissa of each load node: the distance along the load nodes from
  // the first, which stands at its global X (see load_path).
  std::vector<double> x;
  std::vector<double> values;       // the effect under a unit load at each load node
  // Why the line cannot be read along its abscissa: the load nodes turn back
  // on their path (see load_path); empty when they follow each other.
  std::string path_fault;
  // The positions in the three lists of the points that are not load nodes
  // (a bar-force section's own point, the end of a rigid offset along the
  // deck or beside a node), ascending; empty for most lines.
  std::vector<size_t> section_points;
  // The line's shape inside each segment [k, k+1]: the ordinates at one and
  // two thirds of it, through which with the end ordinates the segment is
  // the cubic the line follows on a bar without span loads; NaN where the
  // segment is read straight (no bar under it, a jump, or a bar whose line
  // is straight to rounding).  Empty: every segment straight.
  std::vector<std::array<double, 2>> thirds;
};

// A segment's shape beyond its chord, t (1 - t) (alpha + beta t) in its
// relative abscissa t: zero at both ends, so the ordinates at the ends keep
// their bits; the cubic through the end ordinates v0, v1 and the ordinates
// at the thirds (InfluenceLine::thirds, a bar's interior shape).
struct Bubble {
  bool curved = false;
  double alpha = 0.0, beta = 0.0;

  static Bubble through(double v0, double v1, double third1, double third2) {
    const double da = third1 - (v0 + (v1 - v0) / 3.0);
    const double db = third2 - (v0 + 2.0 * (v1 - v0) / 3.0);
    const double beta = 13.5 * (db - da);
    return {true, 9.0 * da - 4.5 * db, beta};
  }
  // The departure from the chord at t; 0 at and beyond the ends.
  double at(double t) const {
    if (!curved || !(t > 0.0 && t < 1.0)) return 0.0;
    return t * (1.0 - t) * (alpha + beta * t);
  }
};

// The abscissae of load nodes standing at `points`, in list order: the
// first at its global X, each next one further by its distance from the one
// before, so that a deck drawn along X keeps its X bit for bit and a deck
// turned or curved in plan is measured along itself.  `fault` names the
// first load node where the path turns back (by more than a right angle
// from the direction it came, nodes at one point skipped, and steps within
// the rounding of their coordinates with them): a list out of order, which
// no abscissa can read.  `ids` names the nodes in the text.
struct LoadPath {
  std::vector<double> x;
  std::string fault;
};
LoadPath load_path(const std::vector<vlx_model::Vec3>& points, const std::vector<int64_t>& ids);

// The effect under a unit load along (0..2) or about (3..5) global axis
// `load_comp` at each load node, with the abscissae of load_path.  Errors: a
// model with cable elements, a load component of 6 or more, a model or load
// node that fails validation, an effect naming a node or bar the model lacks
// or a component of 6 or more, a load node the model lacks, a load component
// or an effect component the analysis option leaves inactive (a node DOF, or
// an internal force whose axis has no part in the active DOFs: it reads zero
// under every load), a reaction at a node without a support, a bar abscissa
// xi outside [0, 1], the pipeline's assembly, factorisation and residual
// gate, a stiffness whose condition leaves the line in doubt (the unit loads
// at the effect's DOFs refused by the gate's accuracy steps, or the line's
// ordinates not settling on refinement to 1e-4 of the largest: named by the
// bar that stands out by stiffness), and a
// non-finite effect value; interrupted when `stop` asks (between
// the build's phases, the solves and blocks of the sweep's reading).  The
// caller's model is never changed.
vlx_base::Result<InfluenceLine, AnalysisError> influence_line(
    const vlx_model::Model& model, const InfluenceEffect& effect, const std::vector<int64_t>& load_nodes,
    size_t load_comp, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The line of influence_line with, for an internal force of a bar under a
// unit force (load_comp 0..2), the section's own point: where the bar's two
// end nodes follow each other in `load_nodes`, the effect under the unit
// load standing on the bar at the section is inserted between them (as a
// direct solve with that load on the bar reads it), on both sides of the
// section where the force jumps there (two points at one abscissa, the side
// of the earlier load node first), each listed with the id of the later load
// node.  A section at a bar end (xi 0 or 1) where the force jumps gets the
// side inside the bar only: the end node's own ordinate is the load on the
// node, on the other side of the jump.  On a bar with rigid offsets the
// section stands where the load on the bar there falls on the segment
// between the end nodes, and its point is inserted whatever the component.
// A load path that runs along the section's bar without its two end nodes
// following each other (an end node or both left out: the bar lies on the
// shortest chain of bars between two consecutive load nodes, whatever the
// deck's shape) is refused by name; a unit moment (load_comp 3..5) or a bar
// off the load path leave the line as influence_line gives it.  Under a unit
// force the line also gets a point at the end of each rigid offset that moves
// a bar's flexible part along the segment between its nodes (the load between
// the node and it stands on the rigid arm: straight there, see
// add_offset_ends in the source) or that gives the load a moment about its
// node (a jump at the node) and its shape between two points a bar's flexible
// part joins (`thirds`, see add_thirds), read from the same solve.  Same
// errors.
vlx_base::Result<InfluenceLine, AnalysisError> influence_line_with_section(
    const vlx_model::Model& model, const InfluenceEffect& effect, const std::vector<int64_t>& load_nodes,
    size_t load_comp, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The shape of an influence surface along one bar joining two of its load
// nodes, under a unit force (load_comp 0..2): the ordinates of the load
// standing on the bar, read like the line's thirds (the bar's own interior
// shape, as a direct solve with the load on the bar reads it), from the
// origin node (t = 0) to the extremity node (t = 1).  `pieces` holds one
// cubic over the flexible part, or two where the surface's section lies
// inside the bar (the section's own point read with the load on its
// extremity side, as a direct solve with the load at the section reads it),
// and before and after them a straight piece for each rigid zone along the
// segment (a pier diaphragm, read like the line's points at the ends of
// rigid zones: from the node's ordinate to the load on the flexible part's
// end); each piece is given by its ordinates at its start, thirds and end,
// and starts at its entry of `starts`, running to the next one's (the last
// to 1).  A point where two pieces meet belongs to the later one.  An end
// ordinate that is not the node's (a force jumping at a section at the
// bar's end) is the value just inside the bar.
struct BarShape {
  int64_t origin = 0, extremity = 0;  // node ids
  std::vector<double> starts;
  std::vector<std::array<double, 4>> pieces;
};

// The surface's ordinates at the load nodes (as influence_line) and the
// shape along every bar whose two end nodes are load nodes (none under a
// unit moment).  Errors: those of influence_line, and, under a unit force, a
// bar between two load nodes whose offset gives the load a moment about its
// node with no rigid zone along the segment (a girder hung beside its
// nodes), or whose offsets reach past a node or past each other (named: the
// load standing on it is no shape between the nodes).
struct SurfaceLine {
  InfluenceLine line;
  std::vector<BarShape> bars;
};
vlx_base::Result<SurfaceLine, AnalysisError> influence_surface_line(
    const vlx_model::Model& model, const InfluenceEffect& effect, const std::vector<int64_t>& load_nodes,
    size_t load_comp, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The same line by the unit-load sweep: one case per load node, one
// multi-column solve behind the residual gate, each case read for the effect.
// Same errors; the ordinates agree with influence_line to rounding.
vlx_base::Result<InfluenceLine, AnalysisError> influence_line_sweep(
    const vlx_model::Model& model, const InfluenceEffect& effect, const std::vector<int64_t>& load_nodes,
    size_t load_comp, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::statics
