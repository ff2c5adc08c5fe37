// The path of a CABLE along its bars, read by the tendon geometry and the
// pretension transfer lengths alike: which way each bar runs along the
// cable, its plan length, where its flexible part starts and ends, and the
// trace abscissae of those ends.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "model/model.hpp"
#include "rk5/deck_records.hpp"

namespace vlx_rk5 {

struct CablePathBar {
  int64_t id = 0;
  // Null when the deck does not define the bar or one of its nodes; such a
  // bar has everything below at zero and does not join the path.
  const vlx_model::Bar* bar = nullptr;
  const vlx_model::Node* n1 = nullptr;
  const vlx_model::Node* n2 = nullptr;
  // Drawn against the cable: from its n2 to its n1.
  bool reversed = false;
  // Plan length between its nodes: |dX| in a plane deck, the horizontal
  // length in a spatial one.
  double plan = 0.0;
  // Plan distances from its origin node to the start of its flexible part
  // and from the end of that part to its extremity node, along the bar
  // (its rigid offsets; 0 without them).
  double arm_or = 0.0, arm_ex = 0.0;
  // Trace abscissae of the origin and extremity of its flexible part.
  double s_or = 0.0, s_ex = 0.0;
  // The upward normal of the vertical plane through its flexible part (the
  // plane's +Y in a plane deck, +Z in a spatial one) as a unit direction
  // (cy, cz) of its local y-z plane, from its own frame: a trace's
  // eccentricity acts along it.  A component within 1e-9 of +-1 is exactly
  // that and the other nought (a bar rolled up, or not rolled at all, has
  // its local y or z up but for the rounding of its frame).  Absent for a
  // vertical bar, through which no vertical plane runs, or one with no
  // frame.
  std::optional<std::array<double, 2>> up;
};

// The bars of `cable` in cable order.  A bar runs from the node it shares
// with the previous bar (the first one from the node it does not share with
// the next).  Trace abscissae: in a plane deck the global X of the
// flexible ends; in a spatial deck the plan length walked along the cable,
// from the plan position of its first node along its first bar (its X on a
// deck along +X, as a plane deck reads it, and its distance from the origin
// on a deck turned about it), a gap between bars counted as walked.
std::vector<CablePathBar> cable_path(const CableDef& cable,
                                     const std::unordered_map<int64_t, const vlx_model::Bar*>& bars,
                                     const std::unordered_map<int64_t, const vlx_model::Node*>& nodes,
                                     vlx_model::AnalysisOption option);

// The trace abscissa of the node the cable starts from (that of its first
// built bar; 0 when none is built).
double cable_start_abscissa(const std::vector<CablePathBar>& path, vlx_model::AnalysisOption option);

}  // namespace vlx_rk5
