// Where a moving convoy stands on a deck: the path's stations resolved on the
// model, the bars between them, and the placement of the axles and loaded
// segments at one position of the convoy, handed to a sink as the loads they
// are (a point or a stretch load on a bar, a force at a node, a station's
// share).  The load rows of a crossing and the end forces of a bar under it
// both read the placement from here, so both see the same loads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/convoy_pattern.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "base/result.hpp"
#include "model/model.hpp"

namespace vlx_analysis::dynamics {

// (node id, arc length s) stations, strictly ascending in s.
using DeckPath = std::vector<std::pair<int64_t, double>>;

// A path station: its arc length and the (equation, factor) shares of a unit
// load in global direction comp on its node (none when blocked; node axes at
// a turned node).
struct ConvoyStation {
  double s = 0.0;
  std::vector<std::pair<size_t, double>> shares;
};

// The stretch of the path between two stations: the bar joining their nodes,
// read in the path's direction.
struct ConvoyGap {
  size_t bar = 0;          // its record in ConvoyDeck::bars
  bool reversed = false;  // the bar runs from the later station to the earlier
  bool offset = false;    // rigid offsets move its flexible part off the nodes
  vlx_model::Vec3 a, b;   // its origin and extremity nodes
  vlx_model::Vec3 e1, e2; // the ends of its flexible part
};

// What a moving convoy needs of the model: the stations, the bars between
// them and the numbering the loads are written in.
struct ConvoyDeck {
  std::vector<ConvoyStation> stations;
  std::vector<ConvoyGap> gaps;  // stations.size() - 1 when the axles stand on bars, else empty
  std::vector<vlx_assembly::BarKinematics> bars;
  vlx_assembly::NodeRotations rotations;
  vlx_assembly::DofMap dofs;
  size_t comp = 0;
};

// The numbers of a moving convoy, refused before any work when not finite
// (dt also when not > 0).
vlx_base::Result<bool, AnalysisError> check_convoy_values(const DeckPath& path, const ConvoyPattern& pattern,
                                                          double speed, double r0, double dt);

// The path resolved on the model: its nodes looked up, its stations strictly
// ascending and stepping the lengths of the deck between them; with
// `axles_on_bars`, the one bar joining each pair of consecutive nodes
// (refused by name when none or several do).
vlx_base::Result<ConvoyDeck, AnalysisError> resolve_convoy_deck(const vlx_model::Model& model, const DeckPath& path,
                                                               size_t comp, bool axles_on_bars);

// What the placement hands over, in global axes.
class ConvoySink {
 public:
  virtual ~ConvoySink() = default;
  // A load shared onto a station's node (a deck whose axles do not stand on
  // bars: moments, or no axle nor segment).
  virtual void station(const ConvoyStation& st, double load) = 0;
  // Six components (forces, moments) at node position p: an axle right over
  // a node, or a load standing across a rigid arm, carried to its node.
  virtual void node(size_t p, const double* f) = 0;
  // A point load, or a uniform load over a stretch, on bar record `bar`.
  virtual void bar_point(size_t bar, const vlx_model::BarConcentrated& load) = 0;
  virtual void bar_stretch(size_t bar, const vlx_model::BarLinear& load) = 0;
};

// The convoy with its reference at x0 along the path: every axle and
// segment on the deck, in pattern order (axles, then segments stretch by
// stretch).  An axle between two stations stands on the bar joining their
// nodes (with rigid offsets on its flexible part across from its place, or
// on the rigid arm of the end it stands across); a segment loads each
// stretch it covers with the whole of its load there.
void place_convoy(const ConvoyDeck& deck, const ConvoyPattern& pattern, double x0, ConvoySink& sink);

// The free-DOF load row of that placement added to `row`: bar loads through
// the bar's own consistent end loads, as a load case puts them on it.
void add_convoy_row(std::vector<double>& row, const ConvoyDeck& deck, const ConvoyPattern& pattern, double x0);

}  // namespace vlx_analysis::dynamics
